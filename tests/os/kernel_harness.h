// kernel_harness.h - boots the kernel pieces that exist and runs test code as tasks.
//
// kernel_harness_run(fn) starts a fresh CPU in virtual time, boots the kernel as the start-up
// does (kernel_lock, the trap, the statistics names, the process table, the object pool) and
// makes fn the main task of process 1, which runs when the start-up returns. It returns when
// nothing can happen any more (every task has ended or waits for ever). Inside fn the code is
// an ordinary program task: it may make system calls, start threads and further processes
// (kernel_harness_process), and use gtest assertions.
#pragma once
#include <cstdint>
#include "kernel/task.h"

namespace korvex {

constexpr uint8_t HARNESS_PRIORITY = 10;
constexpr uint16_t HARNESS_STACK = 8192;

// The kernel's boot steps that exist, for code that runs on the start-up context.
void kernel_harness_boot();
// Runs fn as the main task of process 1 (see above). Returns that process's id (1), or a
// negative number when it could not be made.
int kernel_harness_run(void (*fn)(), uint8_t priority = HARNESS_PRIORITY);
// From a task or the start-up context: a further process running fn as its main task, with
// `parent` as its parent (0: none). Its id, or a negative number.
int kernel_harness_process(void (*fn)(), uint8_t priority = HARNESS_PRIORITY, int16_t parent = 0);
// Replaces the handler of one syscall_table row for the life of the object.
struct syscall_row_swap {
    syscall_row_swap(int number, int (*handler)(kernel_task *, int16_t, void *));
    ~syscall_row_swap();
    int number;
    int (*saved)(kernel_task *, int16_t, void *);
};

}  // namespace korvex
