// syscall_thread.cpp - the handlers that make and end the threads of a process.
//
// A thread handle is the address of the thread's task. A handle is accepted only when it is on
// the task chain of the caller's process, so a stale or foreign handle is refused (-1) and
// never dereferenced. Ending the main task ends the whole process (status 0).
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel/syscall_args.h"
#include "kernel/syscall_handlers.h"

namespace korvex {

int _syscall_pthread_create(kernel_task *t, int16_t pid, void *block) {
    args_pthread_create *a = (args_pthread_create *)block;
    kernel_task *nt = nullptr;
    int r = a->attr && a->start ? kernel_thread_create(&nt, t, a->attr, a->start, a->arg, pid) : -1;
    if (r == 0)
        a->handle = nt;
    else
        kernel_error_record(a->attr && a->start ? ERR_NOMEM : ERR_INVAL);
    a->result = r;
    syscall_done(t);
    return 0;
}

static bool in_process(const kernel_process *p, const kernel_task *h) {
    for (const kernel_task *v = p->main; v; v = v->next_in_process)
        if (v == h)
            return true;
    return false;
}

// Ends thread h of the caller's process. cancel: the result word receives 0 (or -1);
// the exit call writes nothing. Does not return when h is the caller.
static int thread_end(kernel_task *t, int16_t pid, args_thread *a, bool cancel) {
    kernel_process *p = kernel_process_get(pid);
    kernel_task *h = a->handle;
    if (p && h && h == p->main) {
        kernel_exit(t, pid, 0);  // returns only for a vfork child, whose parent then resumes
        return 0;
    }
    if (!p || !h || !in_process(p, h)) {
        kernel_error_record(ERR_NOTASK);
        if (cancel)
            a->result = -1;
        syscall_done(t);
        return -1;
    }
    if (cancel)
        a->result = 0;
    if (h != t)
        syscall_done(t);
    event_queue_destroy(&h->events);
    kernel_task_release(h, pid);  // no return when h is the caller
    return 0;
}

int _syscall_pthread_cancel(kernel_task *t, int16_t pid, void *block) {
    return thread_end(t, pid, (args_thread *)block, true);
}

int _syscall_pthread_exit(kernel_task *t, int16_t pid, void *block) {
    return thread_end(t, pid, (args_thread *)block, false);
}

}  // namespace korvex
