// rtos.h - the real-time kernel interface the firmware runs on, emulated on one host thread.
//
// Every kernel thread is a coroutine on the one host thread that runs the CPU. Exactly one runs
// at a time, in strict priority order (0 is the highest); equal priorities take turns at blocking
// points. A thread loses the CPU only inside a call of this interface or a register access
// (cpu_poll): those are the preemption points where pending interrupts are serviced, timers
// fire and a higher-priority thread that became ready takes over.
//
// Time is counted in 1 ms ticks. In virtual mode the clock jumps to the next timer whenever
// every thread is idle; in real-time mode it follows the wall clock, scaled by
// KORVEX_TIME_SCALE (0.01 = a hundred times faster).
//
// Host threads (I/O helpers of the board models) may only call cpu_raise_irq, cpu_set_irq_line
// and cpu_io_source; everything else runs on the CPU thread.
//
// Nothing here depends on the host's processor: the registers of a saved frame, the frame switch
// and the time-stamp counter stay inside the CPU emulation (frame.h, cpu_time.cpp). The firmware
// compiles against this interface and against its ARM926 stand-in (platform/arm926/rtos.h) alike.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "frame_size.h"

typedef uintptr_t cyg_addrword_t;
typedef uintptr_t cyg_handle_t;
typedef uint32_t cyg_uint32;
typedef uint64_t cyg_tick_count_t;
typedef int cyg_bool_t;
typedef uint32_t cyg_vector_t;
typedef int cyg_priority_t;
typedef int cyg_code_t;
typedef void cyg_thread_entry_t(cyg_addrword_t);
typedef cyg_uint32 cyg_ISR_t(cyg_vector_t, cyg_addrword_t);
typedef void cyg_DSR_t(cyg_vector_t, cyg_uint32 count, cyg_addrword_t);
typedef void cyg_alarm_t(cyg_handle_t alarm, cyg_addrword_t data);
typedef void cyg_exception_handler_t(cyg_addrword_t data, cyg_code_t number, cyg_addrword_t info);

constexpr cyg_uint32 CYG_ISR_HANDLED = 1;
constexpr cyg_uint32 CYG_ISR_CALL_DSR = 2;
constexpr int CPU_VECTORS = 32;           // interrupt sources of the controller
constexpr int CPU_SUB_VECTORS = 32;       // vectors from CPU_VECTORS on: see cpu_set_sub_lines
constexpr int CPU_THREAD_DATA_WORDS = 4;  // per-thread data words
constexpr int CPU_LOWEST_PRIORITY = 31;   // numerically largest priority a thread may have
constexpr cyg_code_t CPU_EXC_SWI = 2;     // the software-interrupt exception: the trap
// The least host stack a thread, or a kernel's system-call stack, needs: host library code runs
// on it. Thread stacks the firmware gives smaller are replaced by one of this size.
constexpr size_t CPU_MIN_STACK = 64 * 1024;

enum class cpu_wake { none, ok, timeout, broken };

// The register frame a trap or a thread switch saves, as plain data: the kernel keeps frames
// and copies them whole, and reaches what is inside through the frame_ calls below.
struct Frame {
    alignas(void *) unsigned char opaque[CPU_FRAME_SIZE];
};

struct cyg_thread;
struct cyg_mutex_t;
struct cpu_waitq {
    cyg_thread *head = nullptr;
    cyg_mutex_t *mutex = nullptr;  // the mutex this queue belongs to (priority inheritance)
};

// The thread object. The words the kernel reads come first: the real host stack the thread
// runs on, the saved frame of a switched-out thread, and the per-thread data words.
struct cyg_thread {
    void *stack_base = nullptr;
    size_t stack_size = 0;
    Frame *saved_frame = nullptr;  // &ctx while switched out, else NULL
    cyg_addrword_t data[CPU_THREAD_DATA_WORDS] = {};
    // --- owned by the CPU emulation
    Frame ctx{};
    const char *name = "";
    cyg_thread_entry_t *entry = nullptr;
    cyg_addrword_t arg = 0;
    int base_prio = 0, prio = 0;
    unsigned suspend = 1;  // created suspended; counting
    bool sleeping = false, exited = false, deleted = false, host_stack = false;
    bool startup = false;  // the start-up context that runs cyg_user_start
    cpu_waitq *waitq = nullptr;
    cyg_thread *wq_next = nullptr;
    uint64_t timeout = 0;  // absolute tick, 0 = none
    cpu_wake wake = cpu_wake::none;
    uint64_t ready_seq = 0;
    int saved_sched_lock = 0, saved_irq_off = 0;
    cyg_mutex_t *held = nullptr;  // mutexes owned, for priority inheritance
    cyg_thread *all_next = nullptr;
    cyg_thread *zombie_next = nullptr;
};

struct cyg_mutex_t {
    cyg_thread *owner = nullptr;
    cpu_waitq q;
    cyg_mutex_t *held_next = nullptr;
};
struct cyg_sem_t {
    uint32_t count = 0;
    cpu_waitq q;
};
struct cyg_alarm {
    cyg_alarm_t *fn = nullptr;
    cyg_addrword_t data = 0;
    uint64_t trigger = 0, interval = 0;
    bool enabled = false;
    cyg_alarm *next = nullptr;
};
struct cyg_interrupt {
    cyg_vector_t vec;
    cyg_priority_t pri;
    cyg_addrword_t data;
    cyg_ISR_t *isr;
    cyg_DSR_t *dsr;
    uint32_t dsr_count;
};
struct cyg_counter {
    int unused;
};
struct cyg_clock {
    cyg_counter counter;
};

// The functions below are linked into the program itself, never taken from a shared library:
// declared so, they are called directly, without first loading the global offset table's
// address (which costs a call of its own on i386).
#pragma GCC visibility push(hidden)

// ---- threads
void cyg_thread_create(cyg_addrword_t prio, cyg_thread_entry_t *entry, cyg_addrword_t data,
                       const char *name, void *stack, cyg_uint32 size, cyg_handle_t *handle,
                       cyg_thread *thread);
void cyg_thread_resume(cyg_handle_t);
void cyg_thread_suspend(cyg_handle_t);
cyg_bool_t cyg_thread_delete(cyg_handle_t);
inline cyg_handle_t cyg_thread_self();  // 0 on the start-up context and on the host
void cyg_thread_delay(cyg_tick_count_t ticks);
void cyg_thread_release(cyg_handle_t);
void cyg_thread_yield();
[[noreturn]] void cyg_thread_exit();
cyg_priority_t cyg_thread_get_priority(cyg_handle_t);
void cyg_thread_set_priority(cyg_handle_t, cyg_priority_t);
cyg_addrword_t cyg_thread_get_data(int index);
void cyg_thread_set_data(int index, cyg_addrword_t value);

// ---- scheduler lock and interrupts
void cyg_scheduler_lock();
void cyg_scheduler_unlock();
int cyg_scheduler_read_lock();
inline void cyg_interrupt_disable();
inline void cyg_interrupt_enable();  // a preemption point when it enables
void cyg_interrupt_create(cyg_vector_t, cyg_priority_t, cyg_addrword_t, cyg_ISR_t *, cyg_DSR_t *,
                          cyg_handle_t *, cyg_interrupt *);
void cyg_interrupt_delete(cyg_handle_t);
void cyg_interrupt_attach(cyg_handle_t);
void cyg_interrupt_detach(cyg_handle_t);
void cyg_interrupt_configure(cyg_vector_t, cyg_bool_t level, cyg_bool_t up);
void cyg_interrupt_mask(cyg_vector_t);
void cyg_interrupt_unmask(cyg_vector_t);
void cyg_interrupt_acknowledge(cyg_vector_t);

// ---- mutexes (priority inheritance) and counting semaphores
void cyg_mutex_init(cyg_mutex_t *);
inline cyg_bool_t cyg_mutex_lock(cyg_mutex_t *);  // false when the wait was broken
cyg_bool_t cyg_mutex_trylock(cyg_mutex_t *);
inline void cyg_mutex_unlock(cyg_mutex_t *);
void cyg_mutex_release(cyg_mutex_t *);        // every waiter's wait fails
void cyg_mutex_destroy(cyg_mutex_t *);
void cyg_semaphore_init(cyg_sem_t *, cyg_uint32 count);
void cyg_semaphore_post(cyg_sem_t *);
cyg_bool_t cyg_semaphore_wait(cyg_sem_t *);
cyg_bool_t cyg_semaphore_trywait(cyg_sem_t *);
cyg_bool_t cyg_semaphore_timed_wait(cyg_sem_t *, cyg_tick_count_t abstime);  // 0 or past: poll
void cyg_semaphore_peek(cyg_sem_t *, int *count);
void cyg_semaphore_destroy(cyg_sem_t *);

// ---- clock, counters, alarms
cyg_handle_t cyg_real_time_clock();
void cyg_clock_to_counter(cyg_handle_t clock, cyg_handle_t *counter);
cyg_tick_count_t cyg_current_time();
cyg_tick_count_t cyg_counter_current_value(cyg_handle_t counter);
void cyg_alarm_create(cyg_handle_t counter, cyg_alarm_t *, cyg_addrword_t, cyg_handle_t *,
                      cyg_alarm *);
void cyg_alarm_delete(cyg_handle_t);
void cyg_alarm_initialize(cyg_handle_t, cyg_tick_count_t trigger, cyg_tick_count_t interval);
void cyg_alarm_enable(cyg_handle_t);
void cyg_alarm_disable(cyg_handle_t);

// ---- exceptions: the trap
void cyg_exception_set_handler(cyg_code_t, cyg_exception_handler_t *, cyg_addrword_t,
                               cyg_exception_handler_t **, cyg_addrword_t *);
// The trap instruction: saves the caller's frame and calls the exception-2 handler on this
// thread with a pointer to it; the thread resumes from the frame as the handler left it.
void hal_svc();
// Rewrites f so that resuming it calls fn(arg) on the stack [lo, lo + size) from `top` down,
// with a clean floating-point state (what a trap handler does when it sets pc, lr and sp of
// the live frame); a NULL lo keeps the stack the frame runs on. The entry's arguments and a
// null return address are written just below `top`.
void frame_set_call(Frame *f, void (*fn)(void *), void *arg, void *top, void *lo, size_t size);
uintptr_t frame_sp(const Frame *f);  // the stack pointer the frame resumes with
void stack_unregister(void *lo);     // a stack frame_set_call was given is freed
// Copies of a live thread stack (vfork): kernel code uses these, never a plain memcpy, since
// the sanitizer build marks parts of a live stack as unreadable.
void hal_stack_save(void *dst, const void *stack_src, size_t n);
void hal_stack_restore(void *stack_dst, const void *src, size_t n);

// ---- the heap: a fixed arena; exhaustion returns NULL
void *cyg_heap_alloc(size_t size);
void *cyg_heap_realloc(void *p, size_t size);
void cyg_heap_free(void *p);
size_t cyg_heap_free_bytes();

// ---- host side
// Sets the arena size (bytes) of the heap; only before the first allocation. Default 4 MiB.
void cpu_heap_configure(size_t bytes);
// Every block of the heap free again, as a new power-on finds it: for tests that power the
// board on again and again in one process. Only while the CPU is stopped.
void cpu_heap_reset();
// Real time (ticks follow the wall clock, scaled by KORVEX_TIME_SCALE) or virtual time.
void cpu_set_realtime(bool on);
bool cpu_is_realtime();
// Starts the CPU: runs `user_start` on the start-up context (no kernel thread; delays and
// interrupts work there, but no kernel thread runs before it returns), then schedules the
// threads. Returns when nothing can happen any more or cpu_stop was called.
void cpu_start(void (*user_start)());
void cpu_run();        // cpu_start without a start-up hook; resumes a stopped CPU
void cpu_stop();       // from a kernel thread: cpu_run/cpu_start returns to the host
void cpu_reset();      // forget every thread, alarm and interrupt (between tests only)
// Interrupt requests from the models. An edge is latched until serviced; a level line stays
// asserted until the model lowers it. Thread-safe.
void cpu_raise_irq(cyg_vector_t);
void cpu_set_irq_line(cyg_vector_t, bool asserted);
// Sub-vectors: the units behind one shared source of the controller (its system interrupt)
// have vectors of their own, CPU_VECTORS + n for unit n, as the kernel interface numbers
// them. The interrupt controller's model reports which units assert their (level) outputs;
// while the shared vector is pending and not masked, and no object is attached to it, it is
// serviced by calling the service routine of each asserting, unmasked sub-vector (an
// asserting sub-vector without an object is masked). An object attached to the shared vector
// itself takes the whole source instead. Unmasking a sub-vector unmasks the shared vector
// too; masking one masks it alone; acknowledging or configuring one does nothing. CPU thread
// only.
void cpu_set_sub_lines(cyg_vector_t shared, uint32_t asserted);
// cyg_interrupt_configure reaches the interrupt controller's model through this hook (the
// source's level or edge and its polarity); without one it does nothing.
void cpu_set_configure_hook(void (*hook)(cyg_vector_t, bool level, bool up));
uint32_t cpu_irq_mask_bits();     // vectors masked (AIC interrupt mask register reflects these)
uint32_t cpu_irq_pending_bits();  // latched edges | asserted lines
// A host I/O helper that may still raise interrupts: while any is registered an idle CPU
// waits for them instead of returning.
void cpu_io_source(int delta);
// A one-shot timer on the CPU's clock at ns resolution, for models whose events fall between
// ticks (a byte leaving a serial line): `fn` runs in alarm context (scheduler locked) once the
// clock has reached the time set. In virtual time the idle CPU jumps to it exactly and busy
// threads reach it through the time their preemption points cost; in real-time mode the idle
// CPU wakes at its time, and busy threads reach it as their time follows the wall clock.
// cpu_reset forgets every timer.
struct __attribute__((visibility("default"))) cpu_timer {  // held inside the models' records
    void (*fn)(void *ctx) = nullptr;
    void *ctx = nullptr;
    uint64_t at_ns = 0;
    bool armed = false;
    cpu_timer *next = nullptr;
    // Set while the model runs an operation a driver waits for with a deadline (a card
    // command): in real time the time then makes no jump after a long stop of the host.
    bool holds = false;
};
void cpu_timer_init(cpu_timer *t, void (*fn)(void *ctx), void *ctx);  // disarmed; again is fine
void cpu_timer_at(cpu_timer *t, uint64_t ns);  // replaces an earlier setting
void cpu_timer_stop(cpu_timer *t);
// Preemption point for register accesses: costs `cost_ns` of virtual time.
void cpu_poll(uint32_t cost_ns);
// The same for an access that polls: the register read just before read again, with nothing
// in between. The driver waits for the part, so in real time the time goes on there to the
// part's next event or the wall clock, whichever comes first, and the part moves at its own
// pace however slowly the CPU runs, even after the host held the CPU thread. With may_sleep
// (nothing polled changes but at a timer event) the host thread sleeps until the next timer or
// host I/O, at most a tick, rather than spin.
void cpu_poll_again(uint32_t cost_ns, bool may_sleep);
uint64_t cpu_now_ns();            // current virtual (or scaled real) time in ns since start
uint64_t cpu_switch_count();
int cpu_irq_disable_depth();      // nesting of cyg_interrupt_disable on the running thread

// ---- the calls every system call makes several times, inline over the CPU's state (their
// common case; the rest is a call)
#include "cpu_state.h"

inline cyg_handle_t cyg_thread_self() {
    cyg_thread *c = g_cpu.cur;
    if (!c || c == &g_cpu.host || c == g_cpu.startup)
        return 0;
    return (cyg_handle_t)c;
}

inline void cyg_interrupt_disable() { g_cpu.irq_off++; }

inline void cyg_interrupt_enable() {
    if (g_cpu.irq_off > 0 && --g_cpu.irq_off == 0)
        cpu_point();
}

// The rest of cyg_mutex_lock after its preemption point, and of cyg_mutex_unlock (cpu_sync.cpp).
cyg_bool_t cpu_mutex_lock_slow(cyg_mutex_t *m);
void cpu_mutex_unlock_slow(cyg_mutex_t *m);

// A free mutex nobody waits for is simply taken: the owner's priority cannot change.
inline cyg_bool_t cyg_mutex_lock(cyg_mutex_t *m) {
    cpu_point();
    if (m->owner || m->q.head)
        return cpu_mutex_lock_slow(m);
    cyg_thread *self = g_cpu.cur;
    m->owner = self;
    m->held_next = self->held;
    self->held = m;
    return true;
}

// The latest mutex taken, nobody waiting, is simply given back.
inline void cyg_mutex_unlock(cyg_mutex_t *m) {
    cyg_thread *o = m->owner;
    if (!o || o->held != m || m->q.head) {
        cpu_mutex_unlock_slow(m);
        return;
    }
    o->held = m->held_next;
    m->owner = nullptr;
    cpu_point();
}

#pragma GCC visibility pop
