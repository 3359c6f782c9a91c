// cpu_bench - what a thread switch and a trap round trip cost on the emulated CPU, printed
// beside a host mutex lock/unlock pair measured in the same run (the machine's yardstick).
// Run: build/bench/cpu_bench [rounds]
#include <cstdio>
#include <cstdlib>
#include "bench_timer.h"
#include "rtos.h"

// Total rounds per test, split over BENCH_BATCHES batches; a command-line argument replaces it.
static int s_rounds = 200000;
// Best per-switch and per-round-trip times; they start high so the first batch always replaces
// them.
static double s_switch_ns = 1e30, s_trap_ns = 1e30;
static bench_reference s_mutex;

// Rounds per batch, at least 1. The default 200000 gives 4000 per batch, while 30, or a non-number
// (atoi gives 0), gives 1.
static int batch_rounds() { return s_rounds / BENCH_BATCHES > 0 ? s_rounds / BENCH_BATCHES : 1; }

// ---------------------------------------------------------------- thread switch: ping-pong
static cyg_sem_t s_ping, s_pong;
static void ping(cyg_addrword_t) {
    for (int b = 0; b < BENCH_BATCHES; b++) {
        // The batch is divided by the switches the CPU counted, not by the rounds, so the figure
        // is one switch whatever number each post/wait round takes.
        uint64_t s0 = cpu_switch_count(), t0 = bench_now_ns();
        for (int i = 0; i < batch_rounds(); i++) {
            cyg_semaphore_post(&s_pong);
            cyg_semaphore_wait(&s_ping);
        }
        bench_keep_best(&s_switch_ns,
                        (double)(bench_now_ns() - t0) / (double)(cpu_switch_count() - s0));
        bench_reference_batch(&s_mutex, batch_rounds());
    }
    // Called once, after the last batch; pong is left waiting on s_pong, which nobody posts again.
    cpu_stop();
}
static void pong(cyg_addrword_t) {
    for (;;) {
        cyg_semaphore_wait(&s_pong);
        cyg_semaphore_post(&s_ping);
    }
}

// ---------------------------------------------------------------- trap: call and return trap
static Frame s_saved;
// True between the call trap and its return trap; the handler tells the two apart by it.
static bool s_in_call;
static char s_kstack[64 * 1024];
static void entry(void *) {
    cyg_interrupt_disable();
    // On this trap the handler puts back the saved frame, so abort runs only if control comes back
    // here.
    hal_svc();  // the return trap
    abort();
}
// First trap: saves the interrupted frame and turns it into a call of entry on s_kstack, 128 bytes
// below its top. Second trap, raised by entry: restores that frame, so trapper resumes after its
// hal_svc.
static void handler(cyg_addrword_t, cyg_code_t, cyg_addrword_t info) {
    Frame *live = (Frame *)info;
    if (s_in_call) {
        s_in_call = false;
        *live = s_saved;
        return;
    }
    s_in_call = true;
    s_saved = *live;
    frame_set_call(live, entry, nullptr, s_kstack + sizeof s_kstack - 128, s_kstack,
                   sizeof s_kstack);
}
static void trapper(cyg_addrword_t) {
    cyg_exception_set_handler(CPU_EXC_SWI, handler, 0, nullptr, nullptr);
    for (int b = 0; b < BENCH_BATCHES; b++) {
        uint64_t t0 = bench_now_ns();
        for (int i = 0; i < batch_rounds(); i++) {
            cyg_interrupt_disable();
            // Each round is two traps, the call and entry's return, so the per-round time is one
            // full round trip.
            hal_svc();
            cyg_interrupt_enable();
        }
        bench_keep_best(&s_trap_ns, (double)(bench_now_ns() - t0) / batch_rounds());
        bench_reference_batch(&s_mutex, batch_rounds());
    }
}

int main(int argc, char **argv) {
    if (argc > 1)
        s_rounds = atoi(argv[1]);
    static cyg_thread t1, t2, t3;
    cyg_handle_t h;
    cyg_semaphore_init(&s_ping, 0);
    cyg_semaphore_init(&s_pong, 0);
    cyg_thread_create(10, ping, 0, "ping", nullptr, 0, &h, &t1);
    cyg_thread_resume(h);
    cyg_thread_create(10, pong, 0, "pong", nullptr, 0, &h, &t2);
    cyg_thread_resume(h);
    cpu_run();
    cyg_thread_create(5, trapper, 0, "trapper", nullptr, 0, &h, &t3);
    cyg_thread_resume(h);
    cpu_run();
    // This best covers the reference batches of both tests, since they share s_mutex.
    double mutex_ns = s_mutex.best_ns;
    // Each figure is also printed as a multiple of the mutex pair: 300 ns against 20 ns prints
    // 15.0.
    printf("thread switch         %8.1f ns  (%.1f host mutex pairs)\n", s_switch_ns,
           s_switch_ns / mutex_ns);
    printf("trap round trip       %8.1f ns  (%.1f host mutex pairs)\n", s_trap_ns,
           s_trap_ns / mutex_ns);
    printf("host mutex lock+unlock %7.1f ns  (best of %d batches each)\n", mutex_ns,
           BENCH_BATCHES);
    return 0;
}
