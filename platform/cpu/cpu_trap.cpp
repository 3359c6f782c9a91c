// cpu_trap.cpp - the software-interrupt trap and the exception handler slot.
//
// hal_svc saves the caller's live frame (registers, stack pointer, resume address, interrupt
// nesting) as plain data and calls the exception-2 handler on the same thread with its address.
// The handler may rewrite the frame (continue in another function on another stack) or copy a
// saved one over it; the thread then resumes from the frame as changed, with the interrupt
// state the frame carries.
#include "cpu_internal.h"

void cyg_exception_set_handler(cyg_code_t, cyg_exception_handler_t *h, cyg_addrword_t d,
                               cyg_exception_handler_t **old_h, cyg_addrword_t *old_d) {
    if (old_h)
        *old_h = g_cpu.exc_handler;
    if (old_d)
        *old_d = g_cpu.exc_data;
    g_cpu.exc_handler = h;
    g_cpu.exc_data = d;
}

void hal_svc() {
    Frame live;
    frame_regs *regs = frame_regs_of(&live);
    volatile int flag = 0;
    (void)flag;
    regs->irq_off = (uint32_t)g_cpu.irq_off;
    if (FRAME_SAVE(regs, flag) == 0) {
        if (!g_cpu.exc_handler)
            cpu_fatal("trap without a handler");
        g_cpu.exc_handler(g_cpu.exc_data, CPU_EXC_SWI, (cyg_addrword_t)&live);
        g_cpu.irq_off = (int)regs->irq_off;
        frame_resume(&live);
    }
    frame_landed();
}
