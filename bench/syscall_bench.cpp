// syscall_bench - what one system call costs from the user side and back (request, call trap,
// kernel_lock, dispatch, a handler that only fills its result slot, return trap), printed
// beside a host mutex lock/unlock pair measured in the same run. Goal: under 10 pairs.
// Run: build/bench/syscall_bench [rounds]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include "kernel_harness.h"
#include "ulib/syscalls.h"

static int s_rounds = 200000;
static double s_call_ns;

static uint64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

static double host_mutex_pair_ns() {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    uint64_t t0 = now_ns();
    for (int i = 0; i < s_rounds; i++) {
        pthread_mutex_lock(&m);
        pthread_mutex_unlock(&m);
    }
    return (double)(now_ns() - t0) / s_rounds;
}

// gettimeofday without records: its handler does nothing but write the result slot.
static void calls() {
    for (int i = 0; i < 1000; i++)  // warm up
        korvex::gettimeofday(nullptr, nullptr);
    uint64_t t0 = now_ns();
    for (int i = 0; i < s_rounds; i++)
        korvex::gettimeofday(nullptr, nullptr);
    s_call_ns = (double)(now_ns() - t0) / s_rounds;
}

int main(int argc, char **argv) {
    if (argc > 1)
        s_rounds = atoi(argv[1]);
    korvex::kernel_harness_run(calls);
    double mutex_ns = host_mutex_pair_ns();
    printf("system call round trip %8.1f ns  (%.1f host mutex pairs; goal: under 10)\n", s_call_ns,
           s_call_ns / mutex_ns);
    printf("host mutex lock+unlock %8.1f ns\n", mutex_ns);
    return 0;
}
