// vfs_syscall_file.cpp - the system calls on files, descriptors and names.
//
// open takes the lowest free descriptor for the entry it opens and reports the entry's node
// kind, from which the user side decides between the direct device path and the fifo
// rendezvous. close gives the descriptor back and, when the calling process held the file's
// record lock, frees it and lets one waiting locker retry.
#include "fs/vfs.h"
#include "fs/vfs_syscall.h"
#include "kernel/errors.h"
#include "kernel/fd.h"
#include "kernel/process.h"
#include "kernel/syscall_args.h"

namespace korvex {

// The entry of an open descriptor of pid, or -1 with error 8 recorded.
static int16_t fd_entry(int16_t pid, int fd) {
    int16_t e = kernel_fd_entry(pid, fd);
    if (e < 0)
        kernel_error_record(ERR_BADF);
    return e;
}

static int done(kernel_task *t) {
    syscall_done(t);
    return 0;
}

// The descriptor is taken before the path is opened: an open that cannot get one fails with
// nothing done, where a create would otherwise leave its new file behind.
int _syscall_open(kernel_task *t, int16_t pid, void *block) {
    args_open *a = (args_open *)block;
    a->fd = -1;
    a->kind = 0;
    int fd = kernel_fd_alloc(pid, 0);
    if (fd < 0) {
        kernel_error_record(ERR_NOSLOT);
        return done(t);
    }
    kernel_process *p = kernel_process_get(pid);
    p->fd[fd] = -1;  // taken, but names no entry while the open runs (it may block)
    int16_t e = vfs_open(a->path, (uint32_t)a->flags, (int16_t)a->mode);
    if (e < 0) {
        kernel_fd_free(pid, fd);
        return done(t);
    }
    p->fd[fd] = e;
    a->fd = fd;
    a->kind = (int32_t)open_file_table[e].kind;
    return done(t);
}

int _syscall_creat(kernel_task *t, int16_t pid, void *block) {
    ((args_open *)block)->flags |= (int32_t)OPEN_CREATE;
    return _syscall_open(t, pid, block);
}

int _syscall_close(kernel_task *t, int16_t pid, void *block) {
    args_fd *a = (args_fd *)block;
    kernel_process *p = kernel_process_get(pid);
    int16_t e = kernel_fd_entry(pid, a->fd);
    open_file *f = vfs_entry(e);
    int32_t key = f ? (int32_t)f->inode : -1;
    if (f)
        vfs_close(e);
    a->result = kernel_fd_free(pid, a->fd);
    if (p && a->fd >= 0 && a->fd < FD_MAX) {
        kernel_fd_clear_cloexec(pid, a->fd);
        p->fd[a->fd] = -1;
    }
    if (a->result < 0)
        kernel_error_record(ERR_BADF);
    if (f) {
        cyg_scheduler_lock();
        int slot = vfs_lock_find(key);
        if (slot >= 0 && lock_table[slot].owner == pid) {
            vfs_lock_free(key);
            vfs_lock_wake();
        }
        cyg_scheduler_unlock();
    }
    return done(t);
}

int _syscall_read(kernel_task *t, int16_t pid, void *block) {
    args_rw *a = (args_rw *)block;
    int16_t e = fd_entry(pid, a->fd);
    a->count = e < 0 ? -1 : vfs_read(e, a->buffer, (uint32_t)a->count);
    return done(t);
}

int _syscall_write(kernel_task *t, int16_t pid, void *block) {
    args_rw *a = (args_rw *)block;
    int16_t e = fd_entry(pid, a->fd);
    a->count = e < 0 ? -1 : vfs_write(e, a->buffer, (uint32_t)a->count);
    return done(t);
}

int _syscall_lseek(kernel_task *t, int16_t pid, void *block) {
    args_lseek *a = (args_lseek *)block;
    int16_t e = fd_entry(pid, a->fd);
    a->offset = e < 0 ? -1 : vfs_lseek(e, a->offset, a->whence);
    return done(t);
}

int _syscall_stat(kernel_task *t, int16_t, void *block) {
    args_path_buf *a = (args_path_buf *)block;
    a->result = a->buf ? vfs_stat(a->path, (stat_record *)a->buf) : -1;
    return done(t);
}

int _syscall_fstat(kernel_task *t, int16_t pid, void *block) {
    args_fd_buf *a = (args_fd_buf *)block;
    int16_t e = fd_entry(pid, a->fd);
    a->result = e >= 0 && a->buf ? vfs_fstat(e, (stat_record *)a->buf) : -1;
    return done(t);
}

int _syscall_mkdir(kernel_task *t, int16_t, void *block) {
    args_mkdir *a = (args_mkdir *)block;
    a->result = vfs_mkdir(a->path, (int16_t)a->mode);
    return done(t);
}

int _syscall_rmdir(kernel_task *t, int16_t, void *block) {
    args_path *a = (args_path *)block;
    a->result = vfs_rmdir(a->path);
    return done(t);
}

int _syscall_chdir(kernel_task *t, int16_t, void *block) {
    args_path *a = (args_path *)block;
    a->result = vfs_chdir(a->path);
    return done(t);
}

int _syscall_rm(kernel_task *t, int16_t, void *block) {
    args_path *a = (args_path *)block;
    a->result = vfs_rm(a->path);
    return done(t);
}

int _syscall_remove(kernel_task *t, int16_t, void *block) {
    args_path *a = (args_path *)block;
    a->result = vfs_remove(a->path);
    return done(t);
}

int _syscall_rename(kernel_task *t, int16_t, void *block) {
    args_rename *a = (args_rename *)block;
    a->result = vfs_rename(a->oldpath, a->newpath);
    return done(t);
}

// mknod: the fifo bit is looked at first, as a mode handed on with it may carry other kind
// bits; the node is made with its kind bit alone.
int _syscall_mknod(kernel_task *t, int16_t, void *block) {
    args_mknod *a = (args_mknod *)block;
    uint32_t kind = a->kind;
    if (kind & NODE_FIFO) {
        a->device = -1;  // the fifo itself is made at the first open
        a->result = vfs_mknod(a->path, NODE_FIFO, -1);
    } else if (kind & NODE_DEVICE) {
        a->result = vfs_mknod(a->path, kind & NODE_DEVICE, a->device);
    } else if (kind & NODE_FILE) {
        int16_t e = vfs_open(a->path, OPEN_WRITE | OPEN_CREATE, (int16_t)kind);
        a->result = e < 0 ? -1 : vfs_close(e);
    } else if (kind & NODE_DIR) {
        a->result = vfs_mkdir(a->path, (int16_t)kind);
    } else {
        kernel_error_record(ERR_INVAL);
        a->result = -1;
    }
    return done(t);
}

int _syscall_ftruncate(kernel_task *t, int16_t pid, void *block) {
    args_truncate *a = (args_truncate *)block;
    a->result = -1;
    int16_t e = fd_entry(pid, (int)a->target);
    if (e >= 0)
        a->result = vfs_ftruncate(e, (uint32_t)a->length);
    return done(t);
}

int _syscall_truncate(kernel_task *t, int16_t, void *block) {
    args_truncate *a = (args_truncate *)block;
    a->result = vfs_truncate((const char *)a->target, (uint32_t)a->length);
    return done(t);
}

int _syscall_getcwd(kernel_task *t, int16_t, void *block) {
    args_getcwd *a = (args_getcwd *)block;
    a->result = vfs_getcwd(a->buf, a->size);
    return done(t);
}

int _syscall_fattach(kernel_task *t, int16_t pid, void *block) {
    args_fattach *a = (args_fattach *)block;
    a->result = 0;
    if (a->fd < 0 || !a->path) {
        a->result = -1;
    } else {
        int16_t e = fd_entry(pid, a->fd);
        a->result = e < 0 ? -1 : vfs_fattach(e, a->path);
    }
    return done(t);
}

int _syscall_fdetach(kernel_task *t, int16_t, void *block) {
    args_path *a = (args_path *)block;
    a->result = a->path ? vfs_fdetach(a->path) : -1;
    return done(t);
}

}  // namespace korvex
