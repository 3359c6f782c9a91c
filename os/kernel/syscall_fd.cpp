// syscall_fd.cpp - the system calls dup, dup2, pipe, fcntl and ioctl.
//
// A blocking lock request (fcntl 128) that meets another process's lock stops the calling
// task at the end of the call; an unlock, close or exit that frees the lock resumes it with
// its request retried. A request that fails for any other reason (a descriptor that is not
// open, an unlock of a lock it does not hold, a full lock table) fails at once: no release
// could ever make it succeed.
#include "drivers/device.h"
#include "fs/vfs.h"
#include "fs/vfs_syscall.h"
#include "kernel/errors.h"
#include "kernel/fd.h"
#include "kernel/process.h"
#include "kernel/syscall_args.h"

namespace korvex {

static constexpr char FIFO_PATH[] = "/dev/fifo";

static int done(kernel_task *t) {
    syscall_done(t);
    return 0;
}

// Records error 8 for a descriptor that is not open, or a new number outside 0..FD_MAX-1.
static void check_descriptors(int16_t pid, int fd, int newfd) {
    if (!kernel_fd_is_open(kernel_process_get(pid), fd) || newfd < 0 || newfd >= FD_MAX)
        kernel_error_record(ERR_BADF);
}

int _syscall_dup(kernel_task *t, int16_t pid, void *block) {
    args_dup *a = (args_dup *)block;
    check_descriptors(pid, a->fd, 0);
    a->fd = kernel_fd_dup(pid, a->fd, 0);
    return done(t);
}

int _syscall_dup2(kernel_task *t, int16_t pid, void *block) {
    args_dup2 *a = (args_dup2 *)block;
    check_descriptors(pid, a->fd, a->newfd);
    a->fd = kernel_fd_dup2(pid, a->fd, a->newfd);
    return done(t);
}

// Opens /dev/fifo through the open call: the descriptor, or -1.
static int32_t fifo_descriptor(kernel_task *t, int16_t pid, uint32_t flags) {
    args_open o{FIFO_PATH, (int32_t)flags, 0, 0, 0, -1};
    _syscall_open(t, pid, &o);
    return o.fd;
}

int _syscall_pipe(kernel_task *t, int16_t pid, void *block) {
    args_pipe *a = (args_pipe *)block;
    a->result = 0;
    a->rfd = fifo_descriptor(t, pid, OPEN_READ);
    a->wfd = fifo_descriptor(t, pid, OPEN_WRITE);
    if (a->rfd < 0 || a->wfd < 0)
        a->result = -1;  // a side that opened stays open
    return done(t);
}

static int lock_request(kernel_task *t, int16_t pid, args_fcntl *a) {
    flock_record *r = (flock_record *)(intptr_t)a->word1;
    if (a->nwords < 0 || !r)
        return -1;
    r->owner = pid;
    int result = vfs_lock_fcntl(t, a->fd, a->cmd, r);
    if (a->cmd != LOCK_GET && result == 0 && r->type == LOCK_UNLOCK)
        vfs_lock_wake();
    if (a->cmd == LOCK_SET_WAIT && result < 0 && vfs_lock_is_conflict(t, a->fd, r))
        t->flags |= TASK_STOPPED;  // until a release lets the retry succeed
    return result;
}

int _syscall_fcntl(kernel_task *t, int16_t pid, void *block) {
    args_fcntl *a = (args_fcntl *)block;
    switch (a->cmd) {
    case FCNTL_DUP: case FCNTL_GET_FD: case FCNTL_SET_CLOEXEC: case FCNTL_GET_FLAGS:
    case FCNTL_SET_FLAGS:
        a->result = kernel_fcntl(pid, a->fd, a->cmd, a->nwords, &a->word1);
        break;
    case LOCK_GET: case LOCK_SET: case LOCK_SET_WAIT:
        a->result = lock_request(t, pid, a);
        break;
    default:
        break;  // the block stays as it is
    }
    return done(t);
}

int _syscall_ioctl(kernel_task *t, int16_t pid, void *block) {
    args_ioctl *a = (args_ioctl *)block;
    int16_t e = kernel_fd_entry(pid, a->fd);
    if (e < 0) {
        kernel_error_record(ERR_BADF);
        a->result = -1;
        return done(t);
    }
    if (a->request != (int32_t)DEV_LINK) {
        a->result = vfs_vioctl(e, (uint32_t)a->request, (intptr_t *)a->argp);
        return done(t);
    }
    int32_t lower_fd = a->argp ? *(const int32_t *)a->argp : -1;
    int16_t lower = lower_fd >= 0 ? kernel_fd_entry(pid, lower_fd) : -1;
    if (lower < 0) {  // the lower device is not open: the driver never hears of it
        kernel_error_record(ERR_BADF);
        done(t);
        return -1;
    }
    intptr_t words[2] = {lower, (intptr_t)a->argp};
    a->result = vfs_vioctl(e, DEV_LINK, words);
    return done(t);
}

}  // namespace korvex
