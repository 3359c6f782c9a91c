// dispatch.cpp - running the handler of a task's request.
#include "kernel/errors.h"
#include "kernel/syscall.h"

namespace korvex {

kernel_task *syscall_current_task;
int16_t syscall_current_pid;

int kernel_syscall_dispatch(kernel_task *t) {
    syscall_current_pid = t->pid;
    syscall_current_task = t;
    t->error = 0;  // every call starts without an error
    uint8_t n = t->request.number;
    syscall_handler *h = n < SYSCALL_COUNT ? syscall_table[n].handler : nullptr;
    if (!h) {  // not served in this build: no result is written, the request stays pending
        kernel_error_record(ERR_NOTSUP);
        return -1;
    }
    return h(t, t->pid, t->request.args) < 0 ? -1 : 0;
}

}  // namespace korvex
