// signal_syscall.cpp - kill, the signal mask, pending signals and actions, pause and the
// return from a handler.
//
// kill: a process id 1..8 signals that process's main task (queued signals go to every task
// of it); -1 every process but process 1 and the caller; -2 and below the process group -pid
// (every process whose group it is), -1 when the group has no member.
#include <cstring>
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel/signal.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"

namespace korvex {

// Signals process pid: its main task (or its saved vfork parent), and for a queued signal every
// further task of it. The last delivery's result; -1 for an ended process.
static int signal_process(int pid, int n, int interrupt_flag) {
    kernel_task *t = kernel_signal_target(pid);
    if (!t)
        return -1;
    int r = kernel_signal_deliver(t, n, interrupt_flag);
    if (n > SIG_CLASSIC_LAST)
        for (kernel_task *v = t->next_in_process; v; v = v->next_in_process)
            r = kernel_signal_deliver(v, n, interrupt_flag);
    return r;
}

int kernel_kill(int16_t caller, int16_t target, int n, int interrupt_flag) {
    if (target >= 1 && target <= PROCESS_MAX)
        return kernel_process_get(target) ? signal_process(target, n, interrupt_flag) : -1;
    if (target == -1) {
        for (int pid = PROCESS_MAX; pid >= 2; pid--)
            if (pid != caller && kernel_process_get(pid))
                signal_process(pid, n, interrupt_flag);
        return 0;
    }
    if (target > -2)
        return -1;
    int r = -1;
    for (int pid = 1; pid <= PROCESS_MAX; pid++) {
        kernel_process *p = kernel_process_get(pid);
        if (p && p->group == -target && !kernel_process_has_ended(p))
            r = signal_process(pid, n, interrupt_flag);
    }
    return r;
}

int kernel_sigprocmask(kernel_task *t, int how, const uint32_t *set, uint32_t *old) {
    if ((!set && !old) || how < SIGMASK_SET || how > SIGMASK_UNBLOCK)
        return -ERR_INVAL;
    if (old)
        memcpy(old, t->sig_mask, sizeof t->sig_mask);
    for (int w = 0; set && w < 2; w++) {
        if (how == SIGMASK_BLOCK)
            t->sig_mask[w] |= set[w];
        else if (how == SIGMASK_UNBLOCK)
            t->sig_mask[w] &= ~set[w];
        else
            t->sig_mask[w] = set[w];
    }
    return 0;
}

int kernel_sigpending(kernel_task *t, uint32_t *set) {
    if (!set)
        return -ERR_INVAL;
    for (int w = 0; w < 2; w++)
        set[w] = t->sig_mask[w] & t->sig_pending[w];
    return 0;
}

int kernel_sigaction(kernel_task *t, int n, const signal_action *act, signal_action *old) {
    bool ok = (n >= 1 && n <= 15) || (n >= SIG_QUEUED_FIRST && n < SIGNAL_ACTIONS);
    if (!ok)
        return -ERR_INVAL;
    if (old)
        *old = t->actions[n];
    if (act)
        t->actions[n] = *act;
    return 0;
}

// The error of a kill that signalled nothing: a number that is never delivered, no such
// process, or no memory for the delivery.
static int kill_error(int n, int r) {
    bool deliverable = (n >= 0 && n <= SIG_CLASSIC_LAST) || (n >= SIG_QUEUED_FIRST && n <= SIG_QUEUED_LAST);
    if (!deliverable)
        return ERR_INVAL;
    return r == -ERR_NOMEM ? ERR_NOMEM : ERR_NOTASK;
}

int _syscall_kill(kernel_task *t, int16_t pid, void *block) {
    args_kill *a = (args_kill *)block;
    int r = kernel_kill(pid, a->pid, a->signal, a->interrupt);
    if (r < 0)
        kernel_error_record(kill_error(a->signal, r));
    a->result = r;
    syscall_done(t);
    return 0;
}

// The mask, pending and action calls give -28 in their result for bad arguments and record
// nothing.
int _syscall_sigprocmask(kernel_task *t, int16_t, void *block) {
    args_sigprocmask *a = (args_sigprocmask *)block;
    a->result = kernel_sigprocmask(t, a->how, a->set, a->old);
    syscall_done(t);
    return 0;
}

int _syscall_sigpending(kernel_task *t, int16_t, void *block) {
    args_sigpending *a = (args_sigpending *)block;
    a->result = kernel_sigpending(t, a->set);
    syscall_done(t);
    return 0;
}

int _syscall_sigaction(kernel_task *t, int16_t, void *block) {
    args_sigaction *a = (args_sigaction *)block;
    a->result = kernel_sigaction(t, a->signal, a->act, a->old);
    syscall_done(t);
    return 0;
}

int _syscall_pause(kernel_task *t, int16_t, void *) {
    t->flags |= TASK_STOPPED;  // the entry stops the task until a signal wakes it
    syscall_done(t);
    return 0;
}

int _syscall_sigexit(kernel_task *t, int16_t, void *) {
    cyg_scheduler_lock();
    // a handler that is running ends; a due one not yet started starts at this call's return
    if ((t->flags & TASK_IN_SIGNAL) && !(t->flags & TASK_SIGNAL_DUE))
        kernel_signal_return(t);
    syscall_done(t);
    cyg_scheduler_unlock();
    return 0;
}

}  // namespace korvex
