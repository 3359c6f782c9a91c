// syscall_time.cpp - the handlers of gettimeofday and settimeofday.
#include "kernel/ktime.h"
#include "kernel/syscall_args.h"
#include "kernel/syscall_handlers.h"

namespace korvex {

// The result is kernel_gettimeofday's return value; tv and tz go to it as the caller gave them.
int _syscall_gettimeofday(kernel_task *t, int16_t, void *block) {
    args_time *a = (args_time *)block;
    a->result = kernel_gettimeofday(a->tv, a->tz);
    syscall_done(t);
    return 0;
}

// Uses the same args_time layout as gettimeofday.
int _syscall_settimeofday(kernel_task *t, int16_t, void *block) {
    args_time *a = (args_time *)block;
    a->result = kernel_settimeofday(a->tv, a->tz);
    syscall_done(t);
    return 0;
}

}  // namespace korvex
