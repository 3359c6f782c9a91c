// signal.h - signals: numbers, actions, masks, delivery and the signal system calls.
//
// kill marks a signal for a task; the task ignores it, ends, or runs a handler on its own
// stack and then goes on where it was. Delivery happens in two steps. The sender (kill, exit's
// CHLD) decides and records: the task's current signal, flags TASK_IN_SIGNAL | TASK_SIGNAL_DUE
// and a signal frame; then it wakes the task, which breaks a mutex or semaphore wait (-1, error
// 27) and ends a stop in waitpid, pause or a record-lock wait (the call returns -1, error 27,
// and the task's stop flag is cleared). The handler starts when the task next leaves the kernel:
// at the return trap of its system call (kernel_signal_at_return), or, outside a system call, at
// the kernel's next wait point (kernel_signal_point). The frame that return would have resumed,
// the request words and the error word are kept in the signal frame; the trampoline runs the
// handler below the interrupted stack pointer and returns through system call 30, whose return
// trap puts them back. Nothing on the stack is patched.
//
// Signals 1..14 are masked from delivery until their handler returns; one arriving while a
// handler runs waits as a pending bit (repeats merge) and is delivered when it returns, lowest
// first; one arriving masked outside a handler is dropped. Queued signals 32..62 that arrive
// masked are posted to the task's event queue when their action asks for it (flag 0x40).
//
// Locking: delivery runs in the sender's thread inside a system call (kernel_lock) and changes
// the receiver's record under the scheduler lock; the receiver is not running then.
#pragma once
#include <cstdint>
#include "kernel/task.h"
#include "rtos.h"

namespace korvex {

constexpr int SIG_ABRT = 1, SIG_ALRM = 2, SIG_FPE = 3, SIG_HUP = 4, SIG_ILL = 5, SIG_INT = 6,
              SIG_QUIT = 7, SIG_PIPE = 8, SIG_KILL = 9, SIG_SEGV = 10, SIG_TERM = 11,
              SIG_USR1 = 12, SIG_USR2 = 13, SIG_CHLD = 14;
constexpr int SIG_CLASSIC_LAST = 14;   // 1..14: one pending bit each
constexpr int SIG_QUEUED_FIRST = 32;   // 32..62: queued signals
constexpr int SIG_QUEUED_LAST = 62;

constexpr intptr_t SIG_ACTION_DEFAULT = -1;  // handler words
constexpr intptr_t SIG_ACTION_IGNORE = 0;
constexpr uint32_t SIG_FLAG_EVENT = 0x40;    // a queued signal arriving masked becomes an event

constexpr int SIGMASK_SET = 0, SIGMASK_BLOCK = 1, SIGMASK_UNBLOCK = 2;  // sigprocmask: how (not the host macros)

// What a handler interrupted, put back when it returns.
struct signal_frame {
    Frame frame;              // the frame the return trap would have resumed
    syscall_request request;  // the request words at that return
    int32_t error;            // the error word at that return
    bool done;                // the handler has returned: restore at the next return trap
};

// The default actions of a new program: ALRM, PIPE, KILL and TERM end it (status 0), the rest
// are ignored.
void kernel_signal_defaults(signal_action *actions);
// True for the signals whose default action ends the process.
bool kernel_signal_ends_process(int n);

// Delivers signal n to task t; with interrupt_flag set, interrupts are off for the delivery.
// 0 (delivered, made pending, ignored or dropped); -1 when t is exiting or n is out of range;
// -48 when the signal frame cannot be allocated (nothing changed).
int kernel_signal_deliver(kernel_task *t, int n, int interrupt_flag);
// Ends the handler of running task t (system call 30): its state is put back at the return
// trap; the lowest pending signal is delivered next. 0. Interrupts are disabled here.
int kernel_signal_return(kernel_task *t);
// Wakes t for a delivery: ends a stop (waitpid and record-lock waits then report -1, error 27),
// breaks a mutex or semaphore wait and resumes a suspension. A saved vfork parent, which has no
// thread of its own, is left as it is: it takes the signal when it gets its thread back. 0.
int kernel_signal_wake(kernel_task *t);
// The task a signal for process p goes to: its main task, or the saved parent while p's thread
// is lent to a vfork child; NULL for an ended process.
kernel_task *kernel_signal_target(int pid);
// Signals process `target` (1..8), every process but 1 and the caller (-1), or process group
// -target (-2 and below) for the calling process `caller`. The last delivery's result, 0 for
// the broadcast, -1 when nothing was signalled.
int kernel_kill(int16_t caller, int16_t target, int n, int interrupt_flag);

// These return the negated error (-28) as their result; nothing is recorded.
int kernel_sigprocmask(kernel_task *t, int how, const uint32_t *set, uint32_t *old);
int kernel_sigpending(kernel_task *t, uint32_t *set);
int kernel_sigaction(kernel_task *t, int n, const signal_action *act, signal_action *old);

// The return trap of t's system call: *live := the frame to resume, or the trampoline running
// a due handler on t's stack. Runs on t's thread in the trap handler.
void kernel_signal_at_return(kernel_task *t, Frame *live);
// Wait points of the kernel's mutex and semaphore waits, for the calling task. Before a wait:
// a signal due while the caller is outside a system call runs now; -1 when it cannot run
// because the caller holds a lock of a device entry (the wait must then fail, error 27, or it
// would hold the signal up), else 0. After a broken wait: kernel_signal_point.
int kernel_signal_wait_point();
// Runs the handler of a signal due to the calling task now, when the task is outside a system
// call and holds no lock; else does nothing. The error word is kept.
void kernel_signal_point();

// The trampoline (user side): runs the current signal's handler or default action on the
// receiving task's stack, then returns through system call 30. Entered only from delivery.
[[noreturn]] void kernel_signal_trampoline(void *task);

// The system calls.
int _syscall_kill(kernel_task *t, int16_t pid, void *block);
int _syscall_sigprocmask(kernel_task *t, int16_t pid, void *block);
int _syscall_sigpending(kernel_task *t, int16_t pid, void *block);
int _syscall_sigaction(kernel_task *t, int16_t pid, void *block);
int _syscall_pause(kernel_task *t, int16_t pid, void *block);
int _syscall_sigexit(kernel_task *t, int16_t pid, void *block);

}  // namespace korvex
