// cpu_state.h - the state record of the emulated CPU.
//
// It belongs to the CPU emulation; it is in a header of its own only so that the calls the
// firmware makes most often (cyg_thread_self, cyg_interrupt_disable/enable, the common case of
// cyg_mutex_lock/unlock: several of them in every system call) can be inline in rtos.h, which
// includes it after the types it uses. Firmware code never touches it.
//
// Locking: all of cpu_state belongs to the CPU thread, except irq_latched, irq_lines and
// io_sources, which host I/O threads change atomically (and signal through the idle wait).
#pragma once

constexpr uint64_t CPU_NO_EVENT = ~0ull;
constexpr uint64_t CPU_NS_PER_TICK = 1000000;
// In real time, the least time-stamp counter advance between two reads of the wall clock at
// preemption points, at time scale 1: about 10 us (1% of a tick) at 2 GHz; a faster time scale
// shortens it in proportion. A read is a system call, some hundreds of ns under an emulator;
// the counter costs a few.
constexpr uint64_t CPU_CLOCK_READ_CYCLES = 20000;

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
    uint64_t clock_read_tsc = 0;     // time-stamp counter at the last wall-clock read
    uint64_t clock_read_cycles = 0;  // counter advance after which a point reads it again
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

void cpu_service_point();  // what a preemption point does when it has work (cpu_sched.cpp)

// In real time: whether the wall clock is due to be read again, by the host's time-stamp
// counter (cpu_time.cpp).
bool cpu_clock_is_due();

// Whether a preemption point may have work: an unmasked interrupt request, a deferred routine,
// a thread made ready, the wall clock to read (real time), a whole tick paid by busy threads or
// an ns timer due by now (what cpu_service_time acts on: timed work added there must be added
// here too).
// Most points have none: they cost these loads and no call (in real time, the counter's read).
inline bool cpu_point_has_work() {
    uint32_t requests = g_cpu.irq_latched.load(std::memory_order_relaxed) |
                        g_cpu.irq_lines.load(std::memory_order_relaxed);
    return ((requests & ~g_cpu.irq_masked) | g_cpu.dsr_pending) != 0 || g_cpu.need_resched ||
           (g_cpu.realtime && cpu_clock_is_due()) || g_cpu.sub_ns >= CPU_NS_PER_TICK ||
           g_cpu.timer_due <= g_cpu.tick * CPU_NS_PER_TICK + g_cpu.sub_ns;
}

// The preemption point: every kernel-interface call passes here; nothing else switches threads.
inline void cpu_point() {
    if (g_cpu.started && cpu_point_has_work())
        cpu_service_point();
}
