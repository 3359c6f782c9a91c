// errno.cpp - the calling task's error number.
#include "kernel/task.h"
#include "ulib/errno.h"

namespace korvex {

int errno_get() {
    kernel_task *t = kernel_current_task();
    return t ? -t->error : 0;
}

void errno_set(int number) {
    if (kernel_task *t = kernel_current_task())
        t->error = -number;
}

}  // namespace korvex
