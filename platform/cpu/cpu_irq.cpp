// cpu_irq.cpp - interrupt objects, service and deferred routines, and the host I/O wake-up.
//
// A vector is pending when its edge was latched or its level line is asserted, and not masked.
// Service routines run at a preemption point with interrupts enabled, in whatever thread's
// context; deferred routines run once the scheduler is unlocked, with the scheduler locked.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include "cpu_internal.h"

static std::mutex s_io_m;  // only for the idle wait and the host I/O wake-up
static std::condition_variable s_io_cv;

uint64_t cpu_tick_deadline_ns(uint64_t tick);

uint32_t cpu_irq_pending_bits() { return g_cpu.irq_latched.load() | g_cpu.irq_lines.load(); }
uint32_t cpu_irq_mask_bits() { return g_cpu.irq_masked; }

bool cpu_irq_is_due() { return (cpu_irq_pending_bits() & ~g_cpu.irq_masked) != 0; }

// Each pending vector is serviced once per pass: a level source whose routine leaves it
// asserted and unmasked comes back at the next preemption point, as on the real controller.
void cpu_service_irqs() {
    uint32_t p = cpu_irq_pending_bits() & ~g_cpu.irq_masked;
    while (p) {
        unsigned v = (unsigned)__builtin_ctz(p);
        p &= ~(1u << v);
        g_cpu.irq_latched.fetch_and(~(1u << v));
        cyg_interrupt *in = g_cpu.vec[v];
        if (!in) {  // nobody attached: keep it masked so a level line cannot spin
            g_cpu.irq_masked |= 1u << v;
            continue;
        }
        g_cpu.irq_off++;
        uint32_t r = in->isr(v, in->data);
        g_cpu.irq_off--;
        if (r & CYG_ISR_CALL_DSR) {
            in->dsr_count++;
            g_cpu.dsr_pending |= 1u << v;
        }
    }
}

void cpu_run_dsrs() {
    int keep = g_cpu.sched_lock;
    g_cpu.sched_lock = 1;
    while (g_cpu.dsr_pending) {
        unsigned v = (unsigned)__builtin_ctz(g_cpu.dsr_pending);
        g_cpu.dsr_pending &= ~(1u << v);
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

void cpu_io_wait(uint64_t until_tick) {
    std::unique_lock<std::mutex> lk(s_io_m);
    auto pred = [until_tick] {
        return cpu_irq_is_due() || (until_tick == CPU_NO_EVENT && g_cpu.io_sources.load() == 0);
    };
    if (until_tick == CPU_NO_EVENT) {
        s_io_cv.wait(lk, pred);
        return;
    }
    auto deadline = std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(cpu_tick_deadline_ns(until_tick)));
    s_io_cv.wait_until(lk, deadline, pred);
}

static void io_notify() {
    { std::lock_guard<std::mutex> lk(s_io_m); }
    s_io_cv.notify_all();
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
    {
        std::lock_guard<std::mutex> lk(s_io_m);
        g_cpu.io_sources += delta;
    }
    s_io_cv.notify_all();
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
    if (in->vec < (cyg_vector_t)CPU_VECTORS)
        g_cpu.vec[in->vec] = in;
}

void cyg_interrupt_detach(cyg_handle_t h) {
    cyg_interrupt *in = (cyg_interrupt *)h;
    if (in->vec < (cyg_vector_t)CPU_VECTORS && g_cpu.vec[in->vec] == in)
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
}

void cyg_interrupt_unmask(cyg_vector_t v) {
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
