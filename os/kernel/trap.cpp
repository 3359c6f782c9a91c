// trap.cpp - the two traps of a system call.
//
// Call trap: the caller's live frame is saved in its task (and, as on the board, at the top of
// the kernel stack) and rewritten so the thread resumes in kernel_syscall_entry on the kernel
// stack. The entry (dispatch.cpp) runs the handler under the kernel_lock, then makes the
// return trap, which copies the saved frame over the live one: the caller continues after its
// own trap with its registers, stack and interrupt state (disabled) as they were. vfork and
// execve may change the task record during the call; the return trap resumes whatever frame
// it then holds. A signal delivered meanwhile starts its handler there instead
// (kernel/signal.h).
#include <cstring>
#include "kernel/errors.h"
#include "kernel/signal.h"
#include "kernel/syscall.h"

namespace korvex {

void kernel_trap_install() {
    cyg_exception_set_handler(CPU_EXC_SWI, kernel_trap_handler, 0, nullptr, nullptr);
}

void kernel_trap_handler(cyg_addrword_t, cyg_code_t, cyg_addrword_t frame) {
    Frame *live = (Frame *)frame;
    kernel_task *t = kernel_current_task();
    if (!t)
        return;  // no task: the request stays pending
    if (t->flags & TASK_IN_CALL) {  // the return trap: the saved frame, or a due signal's handler
        t->flags &= (uint8_t)~TASK_IN_CALL;
        if (t->sig_frame)
            kernel_signal_at_return(t, live);
        else  // no signal frame: no handler is due or returning
            *live = t->saved_frame;
        return;
    }
    if (t->flags != 0 && !(t->flags & TASK_IN_SIGNAL))
        return;  // a vfork copy, stopped or exiting: no call, the request stays pending
    t->flags |= TASK_IN_CALL;
    t->saved_frame = *live;
    char *copy = t->kstack + KERNEL_STACK_SIZE - TASK_FRAME_SIZE;
    memcpy(copy, live, TASK_FRAME_SIZE);
    frame_set_call(live, kernel_syscall_entry, t, copy, t->kstack, KERNEL_STACK_SIZE);
}

}  // namespace korvex
