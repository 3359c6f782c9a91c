// bench_timer.h - timing for the benchmark programs on a machine shared with other work.
//
// Times are the CPU time of the calling host thread (every emulated thread runs on it), so the
// time the program waits for a processor while the machine is busy does not count. A figure
// is taken in batches, and each batch of the measured operation is followed by a batch of the
// reference (a host mutex lock/unlock pair), so both see the same conditions; the fastest batch
// of each is kept.
#pragma once
#include <cstdint>
#include <ctime>
#include <pthread.h>

constexpr int BENCH_BATCHES = 50;

inline uint64_t bench_now_ns() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

// The best time of one host mutex lock/unlock pair so far, in ns.
struct bench_reference {
    double best_ns = 1e30;
};

// One batch of `rounds` host mutex pairs; keeps the best per-pair time in r.
inline void bench_reference_batch(bench_reference *r, int rounds) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    uint64_t t0 = bench_now_ns();
    for (int i = 0; i < rounds; i++) {
        pthread_mutex_lock(&m);
        pthread_mutex_unlock(&m);
    }
    double ns = (double)(bench_now_ns() - t0) / rounds;
    if (ns < r->best_ns)
        r->best_ns = ns;
}

// Keeps the smaller of best and ns.
inline void bench_keep_best(double *best, double ns) {
    if (ns < *best)
        *best = ns;
}
