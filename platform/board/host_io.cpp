// host_io.cpp - the host I/O doorbell: one interrupt object on the reserved source
// PID_HOST_IO whose deferred routine runs the registered handlers (host_io.h).
#include "host_io.h"
#include "rtos.h"

// Handlers in registration order; only the first s_handler_count entries are valid, and
// host_io_attach empties the table by resetting that count.
static struct {
    host_io_fn *fn;
    void *ctx;
} s_handlers[HOST_IO_HANDLERS_MAX];
static int s_handler_count;
static cyg_interrupt s_interrupt;
static cyg_handle_t s_handle;

static cyg_uint32 host_io_isr(cyg_vector_t v, cyg_addrword_t) {
    cyg_interrupt_acknowledge(v);
    return CYG_ISR_HANDLED | CYG_ISR_CALL_DSR;
}

// Calls every handler in registration order, on each ring serviced.
static void host_io_dsr(cyg_vector_t, cyg_uint32, cyg_addrword_t) {
    for (int i = 0; i < s_handler_count; i++)
        s_handlers[i].fn(s_handlers[i].ctx);
}

int host_io_attach() {
    s_handler_count = 0;
    cyg_interrupt_create(PID_HOST_IO, 0, 0, host_io_isr, host_io_dsr, &s_handle, &s_interrupt);
    cyg_interrupt_attach(s_handle);
    cyg_interrupt_unmask(PID_HOST_IO);
    return 0;
}

// A repeated function-and-context pair returns 0 without a second entry; once four pairs are held,
// a new one gets -1.
int host_io_register(host_io_fn *fn, void *ctx) {
    for (int i = 0; i < s_handler_count; i++)
        if (s_handlers[i].fn == fn && s_handlers[i].ctx == ctx)
            return 0;
    if (s_handler_count == HOST_IO_HANDLERS_MAX)
        return -1;
    s_handlers[s_handler_count++] = {fn, ctx};
    return 0;
}

// Only raises the source.
void host_io_ring() { cpu_raise_irq(PID_HOST_IO); }
