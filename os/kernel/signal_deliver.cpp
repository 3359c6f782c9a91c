// signal_deliver.cpp - delivering a signal, waking its receiver, and starting and ending its
// handler at the receiver's return from the kernel.
//
// States of a task: normal; due (TASK_IN_SIGNAL | TASK_SIGNAL_DUE, a signal frame allocated,
// the current signal set); running a handler (TASK_IN_SIGNAL, the frame holding what the
// handler interrupted); returned (the frame marked done, put back at the next return trap).
// The frame is allocated when the signal is accepted, so that a delivery that cannot have one
// fails at once (-48) and changes nothing -- not even the signal's mask bit, which would
// otherwise keep the signal blocked for good.
#include <cstring>
#include <initializer_list>
#include "kernel/errors.h"
#include "kernel/process.h"
#include "kernel/signal.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "ulib/syscalls.h"

namespace korvex {

// Bytes left free between the interrupted stack pointer and the handler's frame.
constexpr uintptr_t SIGNAL_STACK_GAP = 256;

bool kernel_signal_ends_process(int n) {
    return n == SIG_ALRM || n == SIG_PIPE || n == SIG_KILL || n == SIG_TERM;
}

void kernel_signal_defaults(signal_action *actions) {
    memset(actions, 0, sizeof(signal_action) * SIGNAL_ACTIONS);
    for (int n : {SIG_ALRM, SIG_PIPE, SIG_KILL, SIG_TERM})
        actions[n].handler = SIG_ACTION_DEFAULT;
}

// Word and bit of signal n in the pending and mask pairs.
static int sig_word(int n) { return n <= SIG_CLASSIC_LAST ? 0 : 1; }
static uint32_t sig_bit(int n) { return 1u << (n <= SIG_CLASSIC_LAST ? n - 1 : n - SIG_QUEUED_FIRST); }
static bool sig_masked(const kernel_task *t, int n) { return t->sig_mask[sig_word(n)] & sig_bit(n); }

// Records n as pending for delivery when the running handler returns.
static int sig_make_pending(kernel_task *t, int n) {
    t->sig_pending[sig_word(n)] |= sig_bit(n);
    return 0;
}

// A masked queued signal whose action asks for it becomes an event in t's queue; a task
// waiting in pause is woken for it. Other waits are not broken: the signal is masked.
static int sig_post_event(kernel_task *t, int n) {
    if (!(t->actions[n].flags & SIG_FLAG_EVENT))
        return 0;
    task_event ev{};
    ev.number = (uint32_t)n;
    ev.type = EVENT_SIGNAL;
    if (t->events.post)
        t->events.post(t, &ev);
    if ((t->flags & TASK_STOPPED) && t->request.number == SYS_PAUSE)
        kernel_signal_wake(t);
    return 0;
}

int kernel_signal_deliver(kernel_task *t, int n, int interrupt_flag) {
    if (!t || (t->flags & TASK_EXITING) || n < 0 || n >= SIGNAL_ACTIONS)
        return -1;
    bool classic = n <= SIG_CLASSIC_LAST;
    if (!classic && (n < SIG_QUEUED_FIRST || n > SIG_QUEUED_LAST))
        return -1;
    if (n == 0 || t->actions[n].handler == SIG_ACTION_IGNORE)
        return 0;
    if (classic && (t->flags & TASK_IN_SIGNAL))
        return sig_make_pending(t, n);
    if (sig_masked(t, n))
        return classic ? 0 : sig_post_event(t, n);
    if (t->flags & TASK_IN_SIGNAL)
        return sig_make_pending(t, n);
    if (!t->sig_frame && !(t->sig_frame = (signal_frame *)kernel_calloc(1, sizeof(signal_frame))))
        return -ERR_NOMEM;
    if (interrupt_flag)
        cyg_interrupt_disable();
    cyg_scheduler_lock();
    if (classic)
        t->sig_mask[0] |= sig_bit(n);  // masked until its handler returns
    t->current_signal = {n, 0, 1, 0, 0};
    t->flags |= TASK_IN_SIGNAL | TASK_SIGNAL_DUE;
    kernel_signal_wake(t);
    cyg_scheduler_unlock();
    if (interrupt_flag)
        cyg_interrupt_enable();
    return 0;
}

// The interrupted call of stopped task t fails: -1 in its block's result, error 27.
static void stop_break(kernel_task *t) {
    switch (t->request.number) {
    case SYS_WAITPID:
        cyg_semaphore_trywait(&t->handshake);  // its post for a completer that never came
        ((args_waitpid *)t->request.args)->result = -1;
        break;
    case SYS_FCNTL:  // a record-lock wait
        ((args_fcntl *)t->request.args)->result = -1;
        break;
    default:  // pause: nothing to report
        return;
    }
    t->error = -ERR_INTR;
}

int kernel_signal_wake(kernel_task *t) {
    if (t->flags & TASK_VFORK_COPY)
        return 0;
    if (t->flags & TASK_STOPPED) {
        // cleared, or every later call of t would be refused and a later completer of its
        // waitpid would wait for a handshake that never comes
        t->flags &= (uint8_t)~TASK_STOPPED;
        stop_break(t);
    }
    if (t->handle) {
        cyg_thread_release(t->handle);
        cyg_thread_resume(t->handle);
    }
    return 0;
}

// The lowest signal pending in word w (0: 1..14, 1: 32..62), its bit cleared; 0 when none.
static int sig_take_pending(kernel_task *t, int w) {
    uint32_t bits = t->sig_pending[w];
    if (!bits)
        return 0;
    int b = __builtin_ctz(bits);
    t->sig_pending[w] &= ~(1u << b);
    return w == 0 ? b + 1 : b + SIG_QUEUED_FIRST;
}

int kernel_signal_return(kernel_task *t) {
    cyg_interrupt_disable();
    if (t->sig_frame)
        t->sig_frame->done = true;
    t->flags &= (uint8_t)~(TASK_IN_SIGNAL | TASK_SIGNAL_DUE);
    int n = (int)t->current_signal.handler;
    t->current_signal = {};
    int w = n <= SIG_CLASSIC_LAST ? 0 : 1;
    if (w == 0)
        t->sig_mask[0] &= ~sig_bit(n);
    if (int next = sig_take_pending(t, w))
        kernel_signal_deliver(t, next, 0);
    cyg_interrupt_enable();
    return 0;
}

kernel_task *kernel_signal_target(int pid) {
    if (kernel_process *p = kernel_process_get(pid)) {
        if (p->main)
            return p->main;
        for (kernel_process *q : process_table.slot)  // lent to a vfork child
            if (q && q->main && q->main->vfork_parent && q->main->vfork_parent->pid == pid)
                return q->main->vfork_parent;
    }
    return nullptr;
}

void kernel_signal_at_return(kernel_task *t, Frame *live) {
    signal_frame *sf = t->sig_frame;
    if (sf && sf->done) {  // a handler has returned: its interrupted state comes back
        t->saved_frame = sf->frame;
        t->request = sf->request;
        t->error = sf->error;
        sf->done = false;
    }
    if (sf && (t->flags & TASK_SIGNAL_DUE)) {
        sf->frame = t->saved_frame;
        sf->request = t->request;
        sf->error = t->error;
        t->flags &= (uint8_t)~TASK_SIGNAL_DUE;
        *live = t->saved_frame;
        uintptr_t top = frame_sp(live) - SIGNAL_STACK_GAP;
        frame_set_call(live, kernel_signal_trampoline, t, (void *)top, nullptr, 0);  // same stack
        return;
    }
    if (sf && !(t->flags & TASK_IN_SIGNAL)) {
        kernel_free(sf);
        t->sig_frame = nullptr;
    }
    *live = t->saved_frame;
}

// Whether the calling task t, outside a system call, may run a handler here: it holds no
// device entry, no kernel_lock, no scheduler lock and has interrupts on.
static bool point_is_free(const kernel_task *t) {
    return t->held_entry == -1 && kernel_lock.owner != t->thread && cyg_scheduler_read_lock() == 0 &&
           cpu_irq_disable_depth() == 0;
}

static kernel_task *point_task() {
    kernel_task *t = kernel_current_task();
    if (!t || t->pid < 1 || (t->flags & TASK_IN_CALL) || !(t->flags & TASK_SIGNAL_DUE))
        return nullptr;
    return t;
}

void kernel_signal_point() {
    kernel_task *t = point_task();
    if (!t || !point_is_free(t))
        return;
    int32_t error = t->error;
    syscall_trap(SYS_SIGEXIT, nullptr);  // with nothing running, its return starts the handler
    t->error = error;
}

int kernel_signal_wait_point() {
    kernel_task *t = point_task();
    if (!t)
        return 0;
    if (point_is_free(t)) {
        kernel_signal_point();
        return 0;
    }
    return t->held_entry != -1 || kernel_lock.owner == t->thread ? -1 : 0;
}

}  // namespace korvex
