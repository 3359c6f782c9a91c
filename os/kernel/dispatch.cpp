// dispatch.cpp - the entry of a system call on the kernel stack, and running the handler of the
// task's request there. The call trap (trap.cpp) resumes the task in kernel_syscall_entry; the
// entry makes the return trap when the handler is done.
#include "kernel/errors.h"
#include "kernel/syscall.h"

namespace korvex {

kernel_task *syscall_current_task;
int16_t syscall_current_pid;

// Runs the handler of the request of t, the calling task, under the kernel_lock. 0; -1 when the
// handler returned a negative value or the row has no handler.
static int dispatch(kernel_task *t) {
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

// Stops the calling task after its handler asked for it (waitpid, pause), outside the lock.
// The post of the handshake and the suspension are one step for the task that completes the
// wait: it takes the handshake and resumes this task only once it is suspended.
static void entry_stop(kernel_task *t) {
    cyg_scheduler_lock();
    kernel_mutex_unlock(&kernel_lock);
    if (t->request.number == SYS_WAITPID)
        kernel_sem_post(&t->handshake);
    cyg_thread_suspend(t->handle);
    cyg_scheduler_unlock();  // the task stops here until it is resumed
}

void kernel_syscall_entry(void *task) {
    cyg_interrupt_enable();
    kernel_task *t = (kernel_task *)task;
    bool served = false;
    // the platform's lock calls: on a broken wait the kernel's wrappers would add the error
    // word, which is set here anyway, and a signal point, which a task inside a call never takes
    if (!cyg_mutex_lock(&kernel_lock)) {
        t->error = -ERR_INTR;  // broken by a signal: the handler must not run without the lock
    } else {
        uint8_t n = t->request.number;
        served = n < SYSCALL_COUNT && syscall_table[n].handler;
        dispatch(t);
        t = syscall_current_task;
        if (t->flags & TASK_STOPPED)
            entry_stop(t);
        else
            cyg_mutex_unlock(&kernel_lock);
    }
    cyg_interrupt_disable();
    if (served)  // an unserved request stays pending: the user side fails the call
        t->request.pending = 0;
    if (!(t->flags & TASK_IN_CALL))
        kernel_panic("system call entry without a call");
    hal_svc();  // the return trap: never comes back here
    kernel_panic("return trap came back");
}

}  // namespace korvex
