// kernel_error.cpp - recording the error of a system call, and the kernel's stop.
//
// The error goes to the task the dispatcher marked as the current system-call task when the
// recording thread is that task's own (the usual case: a handler, the VFS or a driver under
// it). A wait outside any call (a direct device read, pthread_mutex_lock) records in the
// calling thread's own task instead, so an error never lands in an unrelated task.
#include "kernel/errors.h"
#include "kernel/syscall.h"
#include "kernel/task.h"

namespace korvex {

int kernel_booting;
const char *kernel_panic_reason;  // for a debugger

void kernel_error_record(int number) {
    if (kernel_booting)
        return;
    kernel_task *t = syscall_current_task;
    if (!t || t->handle != cyg_thread_self())
        t = kernel_current_task();
    if (t && t->error == 0)
        t->error = -number;
}

void kernel_panic(const char *what) {
    kernel_panic_reason = what;
    cyg_interrupt_disable();
    __builtin_trap();
}

}  // namespace korvex
