// syscall_file.cpp - the user side of open, close, read, write, lseek and ioctl.
//
// They are the direct device path's (ulib/devpath.h): files and directories trap, device
// transfers call the driver in the caller's thread.
#include <cstdarg>
#include <type_traits>
#include "ulib/devpath.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int OPEN_WRITE_CREATE = 0x06;

int open(const char *path, int flags, int mode) { return devpath_open(path, flags, mode); }

int creat(const char *path, int mode) { return open(path, OPEN_WRITE_CREATE, mode); }

int close(int fd) { return devpath_close(fd); }

int read(int fd, void *buf, int count) { return devpath_read(fd, buf, count); }

int write(int fd, const void *buf, int count) { return devpath_write(fd, buf, count); }

int lseek(int fd, int offset, int whence) { return devpath_lseek(fd, offset, whence); }

// The request's argument words are passed by address: on this target the variable arguments
// lie in order on the caller's stack, and va_list is the address of the first.
static_assert(std::is_pointer<va_list>::value, "va_list addresses the argument words");

int ioctl(int fd, int request, ...) {
    va_list ap;
    va_start(ap, request);
    int r = devpath_ioctl(fd, request, (void *)ap);
    va_end(ap);
    return r;
}

}  // namespace korvex
