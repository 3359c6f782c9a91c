// devpath.h - the descriptor functions open, close, read, write, lseek and ioctl, with the
// direct device path.
//
// Files and directories go through their system calls. Devices (character and block devices,
// pipes and named FIFOs through the fifo device, attached stacks) are served in the caller's
// thread: read, write, lseek and ioctl call the driver without a trap and without the
// kernel_lock, so a task sleeping in a device read holds up no system call. Two semaphores in
// the entry that holds the driver's state (the entry's "self") serialise its readers and its
// writers; a claim of the entry chain makes the drivers wake the calling task through its wait
// semaphore. open and close always trap; after its trap a blocking open of a FIFO waits for
// the other side.
//
// The user-side open, close, read, write, lseek and ioctl (ulib/syscalls.h) are these.
// Refusals before any trap or driver call return -1 without touching the error word.
#pragma once
#include <cstdint>

namespace korvex {

int devpath_open(const char *path, int flags, int mode);
int devpath_close(int fd);
int devpath_read(int fd, void *buf, int count);
int devpath_write(int fd, const void *buf, int count);
int devpath_lseek(int fd, int offset, int whence);
// argp: the address of the request's argument words.
int devpath_ioctl(int fd, int request, void *argp);

}  // namespace korvex
