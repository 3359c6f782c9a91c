// cpu_internal.h - what the files of the CPU emulation share (not for the firmware); the
// state record itself is in cpu_state.h.
#pragma once
#include <atomic>
#include <cstdint>
#include "frame.h"
#include "rtos.h"

[[noreturn]] void cpu_fatal(const char *what);
uint64_t cpu_wall_ns();

// scheduler (cpu_sched.cpp)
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
uint64_t cpu_idle_deadline_ns();     // real time, all idle: when the next event is due (wall)
// The clock at a preemption point, or after the idle thread waited (real time: the time goes
// on to the next event or the wall clock).
void cpu_service_time(bool waited);
void cpu_time_init();

// interrupts (cpu_irq.cpp)
bool cpu_irq_is_due();
void cpu_service_irqs();
void cpu_run_dsrs();
// Idle: sleeps until an interrupt request or the monotonic wall clock's until_wall_ns
// (CPU_NO_EVENT: until a request, or until no host I/O helper is left).
void cpu_io_wait(uint64_t until_wall_ns);
