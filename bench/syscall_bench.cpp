// syscall_bench - what one system call costs from the user side and back (request, call trap,
// kernel_lock, dispatch, a handler that only fills its result slot, return trap), printed
// beside a host mutex lock/unlock pair measured in the same run. Goal: under 10 pairs. The
// same calls again in real time (as korvex-sim runs), where preemption points watch the wall
// clock.
// Run: build/bench/syscall_bench [rounds]
#include <cstdio>
#include <cstdlib>
#include "bench_timer.h"
#include "kernel_harness.h"
#include "ulib/syscalls.h"

static int s_rounds = 200000;
static double s_call_ns = 1e30, s_realtime_call_ns = 1e30;
static bench_reference s_mutex;

// gettimeofday without records: its handler does nothing but write the result slot.
static void measure(double *best_ns) {
    for (int i = 0; i < 1000; i++)  // warm up
        korvex::gettimeofday(nullptr, nullptr);
    int batch = s_rounds / BENCH_BATCHES > 0 ? s_rounds / BENCH_BATCHES : 1;
    for (int b = 0; b < BENCH_BATCHES; b++) {
        uint64_t t0 = bench_now_ns();
        for (int i = 0; i < batch; i++)
            korvex::gettimeofday(nullptr, nullptr);
        bench_keep_best(best_ns, (double)(bench_now_ns() - t0) / batch);
        bench_reference_batch(&s_mutex, batch);
    }
}

static void calls() {
    measure(&s_call_ns);
    cpu_set_realtime(true);
    measure(&s_realtime_call_ns);
}

int main(int argc, char **argv) {
    if (argc > 1)
        s_rounds = atoi(argv[1]);
    korvex::kernel_harness_run(calls);
    printf("system call round trip %8.1f ns  (%.1f host mutex pairs; goal: under 10)\n", s_call_ns,
           s_call_ns / s_mutex.best_ns);
    printf("  the same in real time %7.1f ns  (%.1f host mutex pairs)\n", s_realtime_call_ns,
           s_realtime_call_ns / s_mutex.best_ns);
    printf("host mutex lock+unlock %8.1f ns  (best of %d batches each)\n", s_mutex.best_ns,
           BENCH_BATCHES);
    return 0;
}
