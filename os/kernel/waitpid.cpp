// waitpid.cpp - collecting ended children.
//
// A waitpid that finds an ended child reports it at once; one that finds only running
// children returns 0 with option 1, or stops the caller (TASK_STOPPED; the system-call entry
// suspends it outside the lock after posting its handshake semaphore). Every exit of a child
// re-runs the waitpid of each stopped task of the parent; the run that collects resumes the
// task after taking its handshake (so the resume cannot come before the suspension), writes
// the status and pid into its block and releases the child. A stopped task whose re-run finds
// nothing left to wait for is resumed with -1 rather than left suspended for good.
//
// The report always goes to the task the waitpid is run for, whose block is live while it
// waits; another task's block may be long gone.
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"

namespace korvex {

// Resumes collector t, stopped in waitpid, once it has let go of the kernel_lock.
static void waitpid_resume(kernel_task *t) {
    kernel_sem_wait(&t->handshake);
    t->flags &= (uint8_t)~TASK_STOPPED;
    cyg_thread_resume(t->handle);
}

int kernel_waitpid_complete(kernel_task *collector, int16_t child, int16_t) {
    kernel_process *q = kernel_process_get(child);
    args_waitpid *a = (args_waitpid *)collector->request.args;
    a->status = q->exit_status & 0xFF;
    a->result = child;
    if (collector->flags & TASK_STOPPED)
        waitpid_resume(collector);
    if (q->main)
        kernel_process_release_tasks(child, nullptr);  // frees the record with its last task
    else
        kernel_process_free(child);
    return 0;
}

// Whether process q is one that a waitpid(w) of process me looks at.
static bool wait_matches(const kernel_process *q, const kernel_process *me, int16_t w) {
    if (!q || q->parent != me->pid)
        return false;
    return w != 0 || q->group == me->group;
}

int kernel_waitpid(kernel_task *collector, int16_t caller, int16_t w, uint32_t) {
    kernel_process *me = kernel_process_get(caller);
    args_waitpid *a = (args_waitpid *)collector->request.args;
    a->status = 0;
    if (!me)
        return -1;
    int result = -1;
    int first = w > 0 ? w : 1, last = w > 0 ? w : PROCESS_MAX;
    for (int pid = first; pid <= last; pid++) {
        kernel_process *q = kernel_process_get(pid);
        if (!wait_matches(q, me, w))
            continue;
        if (!kernel_process_has_ended(q)) {
            result = 0;
            continue;
        }
        kernel_waitpid_complete(collector, (int16_t)pid, caller);
        return pid;
    }
    return result;
}

int _syscall_waitpid(kernel_task *t, int16_t pid, void *block) {
    args_waitpid *a = (args_waitpid *)block;
    int r = (int16_t)kernel_waitpid(t, pid, a->pid, a->options);
    a->result = r;
    if (r == 0 && a->options == 0) {
        t->flags |= TASK_STOPPED;
    } else if (t->flags & TASK_STOPPED) {  // a re-run with nothing left to wait for
        waitpid_resume(t);
    }
    if (r < 0 && t->error == 0)
        t->error = -ERR_NOTASK;  // no such child (t need not be the task of this call)
    syscall_done(t);
    return 0;
}

}  // namespace korvex
