// syscall_signal.cpp - the user side of kill and sigaction, signal, and the trampoline that
// runs a delivered signal's handler.
//
// A signal number outside the 64 of the action table is refused before the trap.
#include "kernel/errors.h"
#include "kernel/signal.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "ulib/syscalls.h"

namespace korvex {

static bool signal_in_range(int n) { return n >= 0 && n < SIGNAL_ACTIONS; }

int kill(int pid, int n) {
    if (!signal_in_range(n))
        return -1;
    args_kill a{(int16_t)pid, 0, n, 1, -1};
    if (syscall_trap(SYS_KILL, &a) < 0)
        return -1;
    return a.result;
}

int sigaction(int n, const signal_action *act, signal_action *old) {
    if (!signal_in_range(n))
        return -1;
    args_sigaction a{n, act, old, -1};
    if (syscall_trap(SYS_SIGACTION, &a) < 0)
        return -1;
    return a.result;
}

signal_handler signal(int n, signal_handler handler) {
    signal_action act{(intptr_t)handler, 0, 0, 0, 0};
    signal_action old{};
    if (sigaction(n, &act, &old) < 0)
        return nullptr;
    return (signal_handler)old.handler;
}

// Entered from the return trap on the receiving task's stack, below what the signal
// interrupted, with interrupts disabled as at that trap.
void kernel_signal_trampoline(void *task) {
    cyg_interrupt_enable();
    kernel_task *t = (kernel_task *)task;
    int n = (int)t->current_signal.handler;
    intptr_t h = t->actions[n].handler;
    if (h != SIG_ACTION_DEFAULT && h != SIG_ACTION_IGNORE)
        ((signal_handler)h)(n);
    else if (h == SIG_ACTION_DEFAULT && kernel_signal_ends_process(n))
        exit(0);
    syscall_trap(SYS_SIGEXIT, nullptr);  // its return trap resumes what the signal interrupted
    kernel_panic("return from a signal handler refused");
}

}  // namespace korvex
