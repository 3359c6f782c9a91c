// syscall_file.cpp - the user side of open, close, read, write, lseek and ioctl: the trapping
// path that files and directories take.
//
// The descriptor checks made here before the trap are those that need no descriptor table:
// a negative descriptor, a transfer of less than one byte, a caller that is no program task.
#include <cstdarg>
#include <type_traits>
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int OPEN_WRITE_CREATE = 0x06;

// A descriptor call needs a program task (a process id of 1 or more).
static bool caller_is_program() {
    kernel_task *t = kernel_current_task();
    return t && t->pid >= 1;
}

int open(const char *path, int flags, int mode) {
    args_open a{path, flags, 0, (uint16_t)mode, 0, -1};
    if (syscall_trap(SYS_OPEN, &a) < 0)
        return -1;
    return a.fd;
}

int creat(const char *path, int mode) { return open(path, OPEN_WRITE_CREATE, mode); }

int close(int fd) {
    args_fd a{fd, -1};
    if (syscall_trap(SYS_CLOSE, &a) < 0)
        return -1;
    return a.result;
}

static int transfer(int number, int fd, void *buf, int count) {
    if (fd < 0 || count < 1 || !caller_is_program())
        return -1;
    args_rw a{fd, buf, count};
    if (syscall_trap(number, &a) < 0)
        return -1;
    return a.count;
}

int read(int fd, void *buf, int count) { return transfer(SYS_READ, fd, buf, count); }

int write(int fd, const void *buf, int count) { return transfer(SYS_WRITE, fd, (void *)buf, count); }

int lseek(int fd, int offset, int whence) {
    if (fd < 0 || !caller_is_program())
        return -1;
    args_lseek a{fd, offset, whence};
    if (syscall_trap(SYS_LSEEK, &a) < 0)
        return -1;
    return a.offset;
}

// The request's argument words are passed by address: on this target the variable arguments
// lie in order on the caller's stack, and va_list is the address of the first.
static_assert(std::is_pointer<va_list>::value, "va_list addresses the argument words");

int ioctl(int fd, int request, ...) {
    if (fd < 0 || !caller_is_program())
        return -1;
    va_list ap;
    va_start(ap, request);
    args_ioctl a{fd, request, (void *)ap, -1};
    int served = syscall_trap(SYS_IOCTL, &a);
    va_end(ap);
    return served < 0 ? -1 : a.result;
}

}  // namespace korvex
