// syscall_trap.cpp - the trap protocol every trapping function uses.
//
// The request is written in a fixed order (self, number, block, pending, marker); interrupts
// are disabled from the pending test until the trap has returned, so nothing can change the
// pending byte in between. The kernel clears the pending byte when a handler has completed
// the block; a request still pending after the trap was not served.
#include "kernel/syscall.h"
#include "ulib/syscalls.h"

namespace korvex {

int syscall_trap(int number, void *block) {
    kernel_task *t = kernel_current_task();
    if (!t)
        return -1;
    syscall_request &r = t->request;
    r.self = t;
    r.number = (uint8_t)number;
    r.args = block;
    r.pending = SYSCALL_PENDING;
    r.marker = SYSCALL_MARKER;
    cyg_interrupt_disable();
    if (r.pending == SYSCALL_PENDING)
        hal_svc();
    cyg_interrupt_enable();
    return r.pending == 0 ? 0 : -1;
}

}  // namespace korvex
