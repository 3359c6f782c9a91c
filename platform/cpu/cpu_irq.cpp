// cpu_irq.cpp - interrupt objects, service and deferred routines, and the host I/O wake-up.
//
// A vector is pending when its edge was latched or its level line is asserted, and not masked.
// Service routines run at a preemption point with interrupts enabled, in whatever thread's
// context; deferred routines run once the scheduler is unlocked, with the scheduler locked.
// The shared vector without an object of its own is due only while one of its sub-vectors
// asserts unmasked, so a unit whose routine masked its sub-vector cannot keep it spinning.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <ctime>
#include "cpu_internal.h"

uint32_t cpu_irq_pending_bits() { return g_cpu.irq_latched.load() | g_cpu.irq_lines.load(); }
uint32_t cpu_irq_mask_bits() { return g_cpu.irq_masked; }

static bool is_sub(cyg_vector_t v) {
    return v >= (cyg_vector_t)CPU_VECTORS && v < (cyg_vector_t)(CPU_VECTORS + CPU_SUB_VECTORS);
}

// The shared vector dispatched to its sub-vectors: it has sub-vectors and no object.
static bool is_dispatched(unsigned v) {
    return (int)v == g_cpu.sub_shared && !g_cpu.vec[v];
}

static uint32_t sub_asking() { return g_cpu.sub_lines & ~g_cpu.sub_masked; }

static uint32_t due_bits() {
    uint32_t p = cpu_irq_pending_bits() & ~g_cpu.irq_masked;
    if (g_cpu.sub_shared >= 0 && is_dispatched((unsigned)g_cpu.sub_shared) && !sub_asking())
        p &= ~(1u << g_cpu.sub_shared);
    return p;
}

bool cpu_irq_is_due() { return due_bits() != 0; }

// Calls the service routine of vector v (attached); false when nobody is attached.
static bool call_isr(unsigned v) {
    cyg_interrupt *in = g_cpu.vec[v];
    if (!in)
        return false;
    g_cpu.irq_off++;
    uint32_t r = in->isr(v, in->data);
    g_cpu.irq_off--;
    if (r & CYG_ISR_CALL_DSR) {
        in->dsr_count++;
        g_cpu.dsr_pending |= 1ull << v;
    }
    return true;
}

static void service_subs() {
    uint32_t s = sub_asking();
    while (s) {
        unsigned n = (unsigned)__builtin_ctz(s);
        s &= s - 1;
        if (!call_isr(CPU_VECTORS + n))  // nobody attached: masked, as a vector would be
            g_cpu.sub_masked |= 1u << n;
    }
}

// Each pending vector is serviced once per pass: a level source whose routine leaves it
// asserted and unmasked comes back at the next preemption point, as on the real controller.
void cpu_service_irqs() {
    uint32_t p = due_bits();
    while (p) {
        unsigned v = (unsigned)__builtin_ctz(p);
        p &= ~(1u << v);
        g_cpu.irq_latched.fetch_and(~(1u << v));
        if (is_dispatched(v))
            service_subs();
        else if (!call_isr(v))  // nobody attached: keep it masked so a level line cannot spin
            g_cpu.irq_masked |= 1u << v;
    }
}

void cpu_set_sub_lines(cyg_vector_t shared, uint32_t asserted) {
    if (shared < (cyg_vector_t)CPU_VECTORS)
        g_cpu.sub_shared = (int)shared;
    g_cpu.sub_lines = asserted;
}

void cpu_run_dsrs() {
    int keep = g_cpu.sched_lock;
    g_cpu.sched_lock = 1;
    while (g_cpu.dsr_pending) {
        unsigned v = (unsigned)__builtin_ctzll(g_cpu.dsr_pending);
        g_cpu.dsr_pending &= ~(1ull << v);
        cyg_interrupt *in = g_cpu.vec[v];
        if (!in)
            continue;
        uint32_t c = in->dsr_count;
        in->dsr_count = 0;
        if (in->dsr)
            in->dsr(v, c, in->data);
    }
    g_cpu.sched_lock = keep;
}

// An event this close is waited for by spinning: sleeping and waking a host thread costs more
// (tens of microseconds on a loaded host), and a line at 512000 bit/s moves a byte every 20 us.
constexpr uint64_t CPU_IDLE_SPIN_NS = 50000;

// The idle wait sleeps on a futex word that every host I/O event bumps; the event's side wakes
// it (a system call) only while the CPU thread is waiting. One system call per sleep, and none
// for a model on the CPU thread that asserts a line.
static std::atomic<uint32_t> s_io_events{0};
static std::atomic<bool> s_io_waiting{false};

// Sleeps while the futex word still holds `seen`, until the monotonic clock's `until_wall_ns`
// (CPU_NO_EVENT: no time limit). False when the time has come.
static bool io_sleep(uint32_t seen, uint64_t until_wall_ns) {
    timespec at{}, *limit = nullptr;
    if (until_wall_ns != CPU_NO_EVENT) {
        at.tv_sec = (time_t)(until_wall_ns / 1000000000ull);
        at.tv_nsec = (long)(until_wall_ns % 1000000000ull);
        limit = &at;
    }
    // With a 64-bit time_t on a 32-bit host the futex call taking it has a name of its own.
#if defined(SYS_futex_time64)
    long call = sizeof(time_t) == 8 ? SYS_futex_time64 : SYS_futex;
#else
    long call = SYS_futex;
#endif
    long r = syscall(call, &s_io_events, FUTEX_WAIT_BITSET_PRIVATE, seen, limit, nullptr,
                     FUTEX_BITSET_MATCH_ANY);
    return !(r < 0 && errno == ETIMEDOUT);
}

void cpu_io_wait(uint64_t until_wall_ns) {
    if (until_wall_ns != CPU_NO_EVENT) {
        int64_t left = (int64_t)(until_wall_ns - cpu_wall_ns());
        if (left <= 0)
            return;
        if (left < (int64_t)CPU_IDLE_SPIN_NS) {
            while (!cpu_irq_is_due() && (int64_t)(until_wall_ns - cpu_wall_ns()) > 0) {
            }
            return;
        }
    }
    // The word is read before the waiting flag is raised and the requests are looked at: an
    // event after that read changes the word, and the sleep does not begin.
    for (;;) {
        uint32_t seen = s_io_events.load();
        s_io_waiting.store(true);
        if (cpu_irq_is_due() ||
            (until_wall_ns == CPU_NO_EVENT && g_cpu.io_sources.load() == 0) ||
            !io_sleep(seen, until_wall_ns))
            break;
    }
    s_io_waiting.store(false);
}

static void io_notify() {
    s_io_events.fetch_add(1);
    if (s_io_waiting.load())
        syscall(SYS_futex, &s_io_events, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void cpu_raise_irq(cyg_vector_t v) {
    g_cpu.irq_latched.fetch_or(1u << v);
    io_notify();
}

void cpu_set_irq_line(cyg_vector_t v, bool asserted) {
    if (asserted)
        g_cpu.irq_lines.fetch_or(1u << v);
    else
        g_cpu.irq_lines.fetch_and(~(1u << v));
    if (asserted)
        io_notify();
}

void cpu_io_source(int delta) {
    g_cpu.io_sources += delta;
    io_notify();
}

// ---------------------------------------------------------------- the kernel interface
int cpu_irq_disable_depth() { return g_cpu.irq_off; }

void cyg_interrupt_create(cyg_vector_t v, cyg_priority_t pri, cyg_addrword_t data, cyg_ISR_t *isr,
                          cyg_DSR_t *dsr, cyg_handle_t *h, cyg_interrupt *in) {
    *in = cyg_interrupt{v, pri, data, isr, dsr, 0};
    *h = (cyg_handle_t)in;
}

void cyg_interrupt_delete(cyg_handle_t h) { cyg_interrupt_detach(h); }

void cyg_interrupt_attach(cyg_handle_t h) {
    cyg_interrupt *in = (cyg_interrupt *)h;
    if (in->vec < (cyg_vector_t)(CPU_VECTORS + CPU_SUB_VECTORS))
        g_cpu.vec[in->vec] = in;
}

void cyg_interrupt_detach(cyg_handle_t h) {
    cyg_interrupt *in = (cyg_interrupt *)h;
    if (in->vec < (cyg_vector_t)(CPU_VECTORS + CPU_SUB_VECTORS) && g_cpu.vec[in->vec] == in)
        g_cpu.vec[in->vec] = nullptr;
}

// Whether a source is level or edge is the model's side: it drives a line
// (cpu_set_irq_line) or latches an edge (cpu_raise_irq); the interrupt controller's model
// takes the setting through the hook.
static void (*s_configure_hook)(cyg_vector_t, bool, bool);

void cpu_set_configure_hook(void (*hook)(cyg_vector_t, bool, bool)) { s_configure_hook = hook; }

void cyg_interrupt_configure(cyg_vector_t v, cyg_bool_t level, cyg_bool_t up) {
    if (s_configure_hook && v < (cyg_vector_t)CPU_VECTORS)
        s_configure_hook(v, level != 0, up != 0);
}

void cyg_interrupt_mask(cyg_vector_t v) {
    if (v < (cyg_vector_t)CPU_VECTORS)
        g_cpu.irq_masked |= 1u << v;
    else if (is_sub(v))
        g_cpu.sub_masked |= 1u << (v - CPU_VECTORS);
}

void cyg_interrupt_unmask(cyg_vector_t v) {
    if (is_sub(v)) {
        g_cpu.sub_masked &= ~(1u << (v - CPU_VECTORS));
        if (g_cpu.sub_shared < 0)
            return;  // no unit has reported yet: nothing to unmask behind it
        v = (cyg_vector_t)g_cpu.sub_shared;
    }
    if (v >= (cyg_vector_t)CPU_VECTORS)
        return;
    g_cpu.irq_masked &= ~(1u << v);
    cpu_point();  // a source that stayed pending fires now
}

// Clears a latched edge; a level source stays pending while its line is asserted.
void cyg_interrupt_acknowledge(cyg_vector_t v) {
    if (v < (cyg_vector_t)CPU_VECTORS)
        g_cpu.irq_latched.fetch_and(~(1u << v));
}
