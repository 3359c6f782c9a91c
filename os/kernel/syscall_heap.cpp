// syscall_heap.cpp - the handlers of the heap calls. Blocks from these calls are not tracked
// per process: a process that ends does not give them back.
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/syscall_args.h"
#include "kernel/syscall_handlers.h"

namespace korvex {

int _syscall_malloc(kernel_task *t, int16_t, void *block) {
    args_malloc *a = (args_malloc *)block;
    a->result = kernel_malloc(a->size);
    if (!a->result)
        kernel_error_record(ERR_NOMEM);
    syscall_done(t);
    return 0;
}

int _syscall_calloc(kernel_task *t, int16_t, void *block) {
    args_calloc *a = (args_calloc *)block;
    a->result = kernel_calloc(a->count, a->size);
    if (!a->result)
        kernel_error_record(ERR_NOMEM);
    syscall_done(t);
    return 0;
}

int _syscall_realloc(kernel_task *t, int16_t, void *block) {
    args_realloc *a = (args_realloc *)block;
    void *p = kernel_realloc(a->pointer, a->size);
    if (!p)
        kernel_error_record(ERR_NOMEM);
    a->pointer = p;
    syscall_done(t);
    return 0;
}

int _syscall_free(kernel_task *t, int16_t, void *block) {
    kernel_free(((args_free *)block)->pointer);
    syscall_done(t);
    return 0;
}

}  // namespace korvex
