// syscall_file.cpp - the user side of open, close, read, write, lseek and ioctl.
//
// They are the direct device path's (ulib/devpath.h): files and directories trap, device
// transfers call the driver in the caller's thread.
#include <cstdarg>
#include "drivers/device.h"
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

// The request's argument words are passed by address, as a block of their own.
int ioctl(int fd, int request, ...) {
    intptr_t words[DEV_IOCTL_WORDS];
    va_list ap;
    va_start(ap, request);
    dev_ioctl_words(words, ap);
    va_end(ap);
    return devpath_ioctl(fd, request, words);
}

}  // namespace korvex
