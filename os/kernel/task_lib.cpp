// task_lib.cpp - the per-task library area at the bottom of each task's stack.
//
// Library facilities that keep data per task (the standard streams) reserve it here when a
// program task or thread is made. Every task reserves in the same order from its stack base,
// so the offset of a facility's data, noted at its first reservation, serves every task.
#include <cstring>
#include "kernel/task.h"
#include "ulib/stdio.h"

namespace korvex {

struct task_lib_hook {
    void (*hook)(kernel_task *t);
    int32_t *offset;  // -1 until the first task has reserved
};

static const task_lib_hook task_lib_hooks[] = {
    {stdio_task_setup, &stdio_task_offset},
};

void *kernel_task_reserve(kernel_task *t, size_t size) {
    char *r = t->reserve;
    size_t pad = 4 - ((uintptr_t)r + size) % 4;  // 1..4: a full 4 when already aligned
    if (size + pad > (size_t)(t->stack + t->stack_size - r))
        return nullptr;
    memset(r, 0, size + pad);
    t->reserve = r + size + pad;
    return r;
}

int kernel_task_lib_init(kernel_task *t) {
    for (const task_lib_hook &h : task_lib_hooks) {
        if (*h.offset == -1)
            *h.offset = (int32_t)(t->reserve - t->stack);
        h.hook(t);
    }
    return 0;
}

void *kernel_task_lib_data(const kernel_task *t, int32_t offset) {
    if (!t || offset < 0 || offset >= (int32_t)t->stack_size)
        return nullptr;
    return t->stack + offset;
}

}  // namespace korvex
