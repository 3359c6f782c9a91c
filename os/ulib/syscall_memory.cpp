// syscall_memory.cpp - the user side of malloc and free: the kernel heap through calls 39
// and 42.
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "ulib/syscalls.h"

namespace korvex {

void *malloc(size_t size) {
    args_malloc a{(uint32_t)size, nullptr};
    if (syscall_trap(SYS_MALLOC, &a) < 0)
        return nullptr;
    return a.result;
}

void free(void *p) {
    args_free a{p};
    syscall_trap(SYS_FREE, &a);
}

}  // namespace korvex
