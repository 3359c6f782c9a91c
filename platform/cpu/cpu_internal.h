// cpu_internal.h - state shared by the files of the CPU emulation (not for the firmware).
//
// Locking: all of cpu_state belongs to the CPU thread, except irq_latched, irq_lines and
// io_sources, which host I/O threads change atomically (and signal through cpu_io_wake).
#pragma once
#include <atomic>
#include <cstdint>
#include "rtos.h"

constexpr uint64_t CPU_NO_EVENT = ~0ull;
constexpr uint64_t CPU_NS_PER_TICK = 1000000;

struct cpu_state {
    cyg_thread *cur = nullptr;
    cyg_thread *threads = nullptr;  // every live thread, creation order
    cyg_thread host;                // the host thread that called cpu_run
    cyg_thread *idle = nullptr;
    cyg_thread *startup = nullptr;  // set while cyg_user_start runs
    cyg_thread *zombies = nullptr;
    bool started = false, need_resched = false, realtime = false;
    int sched_lock = 0, irq_off = 0;
    uint64_t tick = 0, sub_ns = 0, seq = 0, switches = 0;
    uint64_t wall_base_ns = 0, tick_base = 0;
    double time_scale = 1.0;  // wall ns per emulated ns in real-time mode
    std::atomic<uint32_t> irq_latched{0};
    std::atomic<uint32_t> irq_lines{0};
    uint32_t irq_masked = 0, dsr_pending = 0;
    cyg_interrupt *vec[CPU_VECTORS] = {};
    cyg_alarm *alarms = nullptr;
    cyg_exception_handler_t *exc_handler = nullptr;
    cyg_addrword_t exc_data = 0;
    std::atomic<int> io_sources{0};
    bool trace_threads = false;  // KORVEX_TRACE holds "threads": each thread's start on stderr
};
extern cpu_state g_cpu;

[[noreturn]] void cpu_fatal(const char *what);
uint64_t cpu_wall_ns();

// scheduler (cpu_sched.cpp)
void cpu_service_point();                // what a preemption point does when it has work
void cpu_reschedule(bool cur_wins_ties);
cpu_wake cpu_block_on(cpu_waitq *q, uint64_t abs_timeout);
void cpu_wake_thread(cyg_thread *t, cpu_wake reason);
void cpu_pi_recompute(cyg_thread *t);
void cpu_switch_to(cyg_thread *next);
bool cpu_is_ready(const cyg_thread *t);

// time (cpu_time.cpp)
uint64_t cpu_next_event();
void cpu_advance_to(uint64_t tick);
void cpu_service_time();
void cpu_time_init();

// interrupts (cpu_irq.cpp)
bool cpu_irq_is_due();
void cpu_service_irqs();
void cpu_run_dsrs();
void cpu_io_wait(uint64_t until_tick);   // idle: sleep until an interrupt request or the tick

// Whether a preemption point may have work: an unmasked interrupt request, a deferred routine,
// a thread made ready, the wall clock to read (real time), or a whole tick paid by busy
// threads. Most points have none: they cost these loads and no call.
inline bool cpu_point_has_work() {
    uint32_t requests = g_cpu.irq_latched.load(std::memory_order_relaxed) |
                        g_cpu.irq_lines.load(std::memory_order_relaxed);
    return ((requests & ~g_cpu.irq_masked) | g_cpu.dsr_pending) != 0 || g_cpu.need_resched ||
           g_cpu.realtime || g_cpu.sub_ns >= CPU_NS_PER_TICK;
}

// The preemption point: every kernel-interface call passes here; nothing else switches threads.
inline void cpu_point() {
    if (g_cpu.started && cpu_point_has_work())
        cpu_service_point();
}
