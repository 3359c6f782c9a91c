// cpu_internal.h - state shared by the files of the CPU emulation (not for the firmware).
//
// Locking: all of cpu_state belongs to the CPU thread, except irq_latched, irq_lines and
// io_sources, which host I/O threads change atomically (and signal through cpu_io_wake).
#pragma once
#include <atomic>
#include <cstdint>
#include "rtos.h"

constexpr uint64_t CPU_NO_EVENT = ~0ull;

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
    uint32_t irq_masked = 0;
    uint64_t dsr_pending = 0;  // by vector, sub-vectors included
    cyg_interrupt *vec[CPU_VECTORS + CPU_SUB_VECTORS] = {};
    // sub-vectors: the vector they share (-1: none reported), their asserted lines and masks,
    // bit n for vector CPU_VECTORS + n
    int sub_shared = -1;
    uint32_t sub_lines = 0, sub_masked = 0;
    cyg_alarm *alarms = nullptr;
    cpu_timer *timers = nullptr;        // every initialised ns timer
    uint64_t timer_due = CPU_NO_EVENT;  // the earliest armed one's time (ns)
    cyg_exception_handler_t *exc_handler = nullptr;
    cyg_addrword_t exc_data = 0;
    std::atomic<int> io_sources{0};
    bool trace_threads = false;  // KORVEX_TRACE holds "threads": each thread's start on stderr
};
extern cpu_state g_cpu;

[[noreturn]] void cpu_fatal(const char *what);
uint64_t cpu_wall_ns();

// scheduler (cpu_sched.cpp)
void cpu_point();                        // the preemption point
void cpu_reschedule(bool cur_wins_ties);
cpu_wake cpu_block_on(cpu_waitq *q, uint64_t abs_timeout);
void cpu_wake_thread(cyg_thread *t, cpu_wake reason);
void cpu_pi_recompute(cyg_thread *t);
void cpu_switch_to(cyg_thread *next);
bool cpu_is_ready(const cyg_thread *t);

// time (cpu_time.cpp)
uint64_t cpu_next_event();
void cpu_advance_to(uint64_t tick);
void cpu_jump(uint64_t next_tick);  // virtual time, all idle: to the next event
void cpu_service_time();
void cpu_time_init();

// interrupts (cpu_irq.cpp)
bool cpu_irq_is_due();
void cpu_service_irqs();
void cpu_run_dsrs();
void cpu_io_wait(uint64_t until_tick);   // idle: sleep until an interrupt request or the tick
