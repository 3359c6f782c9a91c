// exit.cpp - ending a process.
//
// exit closes the process's descriptors (and with them its record locks), releases its kernel
// objects and every other task, flags the ending task exiting and hands the children on. A
// process with a parent then stays in its slot as an ended process: a parent stopped in
// waitpid for it collects it at once (the ending task is released there and the call ends,
// with no CHLD); otherwise the parent gets CHLD and collects it later. A process without
// parent is freed at once.
//
// A vfork child that exits without a new program gives the thread back to its parent, which
// resumes from its vfork with the child's pid; no CHLD, as the parent was not running.
//
// Children of an ending process: the running ones go to its parent; the ended ones are freed,
// because no process could collect them any more and their slots would be lost for good.
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/fd.h"
#include "kernel/process.h"
#include "kernel/signal.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"

namespace korvex {

// An ended child's record without a main task; one that still names its exiting main task is
// in the middle of its own exit (which frees or keeps it) and is left alone.
static void release_ended_child(kernel_process *q) {
    if (!q->main)
        kernel_process_free(q->pid);
}

int kernel_reparent(int16_t pid) {
    kernel_process *p = kernel_process_get(pid);
    if (!p)
        return 0;
    for (kernel_process *q : process_table.slot) {
        if (!q || q == p || q->parent != pid)
            continue;
        if (kernel_process_has_ended(q)) {
            release_ended_child(q);
            continue;
        }
        q->parent = p->parent;
        if (q->main && q->main->vfork_parent && q->main->vfork_parent->pid == pid) {
            // the ending process's own thread runs this child: the saved parent will never
            // resume, so the child keeps the thread for good
            kernel_free(q->main->vfork_parent->saved_stack);
            kernel_free(q->main->vfork_parent);
            q->main->vfork_parent = nullptr;
        }
        if (p->group == pid)
            q->group = q->pid;
    }
    return 0;
}

int kernel_process_exit(int16_t pid, int32_t status, kernel_task *keep) {
    kernel_process *p = kernel_process_get(pid);
    if (!p)
        return -1;
    p->exit_status = status;
    kernel_objects_release(&p->objects);
    kernel_process_release_tasks(pid, keep);
    keep->flags |= TASK_EXITING;
    kernel_reparent(pid);
    return 0;
}

// Re-runs the waitpid of every task of process ppid stopped in one, now that a child ended.
// A run that collects the caller's own process does not return.
static void waiters_rerun(int16_t ppid) {
    kernel_process *pp = kernel_process_get(ppid);
    for (kernel_task *s = pp ? pp->main : nullptr; s;) {
        kernel_task *next = s->next_in_process;
        if ((s->flags & TASK_STOPPED) && s->request.number == SYS_WAITPID)
            _syscall_waitpid(s, ppid, s->request.args);
        s = next;
    }
}

void kernel_exit(kernel_task *t, int16_t pid, int32_t status) {
    kernel_process *p = kernel_process_get(pid);
    if (!p || t->pid != pid) {  // no process of its own: the task just ends
        syscall_done(t);
        kernel_task_destroy(t);
        kernel_panic("exit came back");
    }
    if (p->main && kernel_task_is_vfork_child(p->main) && p->main != t) {
        kernel_task_release(t, pid);  // a thread of a vfork child: the borrowed thread stays
        kernel_panic("exit came back");
    }
    kernel_fd_close_all(pid);
    cyg_scheduler_lock();
    vfs_lock_wake();
    if (kernel_task_is_vfork_child(t)) {
        args_vfork *parent_block = (args_vfork *)t->vfork_parent->request.args;
        kernel_vfork_return(t, status);
        parent_block->result = pid;  // the parent resumes from its vfork with this
        syscall_done(t);
        cyg_scheduler_unlock();
        return;
    }
    kernel_process_exit(pid, status, t);
    syscall_done(t);
    cyg_scheduler_unlock();
    int16_t parent = p->parent;
    if (kernel_process_get(parent)) {
        waiters_rerun(parent);
        kernel_signal_deliver(kernel_signal_target(parent), SIG_CHLD, 0);
        kernel_task_detach(t, pid);  // an ended process until the parent collects it
    } else {
        kernel_task_release(t, pid);  // frees the record with its last task
    }
    kernel_panic("exit came back");
}

int _syscall_exit(kernel_task *t, int16_t pid, void *block) {
    kernel_exit(t, pid, ((args_exit *)block)->status);
    return 0;  // a vfork child's exit: the return resumes its parent
}

}  // namespace korvex
