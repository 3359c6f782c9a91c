// devpath.cpp - the direct device path of read, write, lseek and ioctl, and the trapping
// paths of files, directories, open and close.
//
// A device transfer: take the self entry's read (write) lock, claim the entry chain for the
// calling task (so the drivers wake it), transfer by the device's kind, account the transfer
// in io_stats, give the lock back. A character device opened without the non-blocking flag
// waits on the task's wait semaphore while the driver reports nothing to read, and after a
// write until the driver has posted the writing task (at least once) and has no output
// pending. A block device, or a non-blocking descriptor, calls the driver once.
//
// The descriptor table is read without a lock; a descriptor counts as open by its in-use bit
// (its word may still hold the entry of a closed descriptor). A descriptor that is not open
// goes to the system call like a file's, and the kernel refuses it with error 8.
#include "drivers/device.h"
#include "drivers/fifo/dev_fifo.h"
#include "fs/vfs.h"
#include "kernel/fd.h"
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"
#include "ulib/devpath.h"
#include "ulib/io_stats.h"
#include "ulib/syscalls.h"

namespace korvex {

// Looks descriptor fd up for the calling program task: -1 when fd is negative or the caller
// is no program task; else 0 with *entry the descriptor's entry, null when it is not open
// (such a descriptor goes to the system call, whose handler refuses it with error 8).
static int descriptor_lookup(int fd, kernel_task **task, open_file **entry) {
    kernel_task *t = kernel_current_task();
    if (fd < 0 || !t || t->pid < 1)
        return -1;
    kernel_process *p = kernel_process_get(t->pid);
    open_file *e = kernel_fd_is_open(p, fd) ? vfs_entry(p->fd[fd]) : nullptr;
    *task = t;
    *entry = e && e->refs ? e : nullptr;
    return 0;
}

static bool is_file(const open_file *e) { return (e->kind & (NODE_FILE | NODE_DIR)) != 0; }

// Gives the entry and every device linked below it on one side to task t. 0, or -1 when an
// entry of the chain is no longer in use.
static int chain_claim(kernel_task *t, int16_t self, bool read) {
    int r = 0;
    cyg_scheduler_lock();
    open_file *e = vfs_entry(self);
    if (e && (read ? e->reader : e->writer) != t) {
        for (int n = 0; e && n < OPEN_FILE_MAX; n++) {
            if (e->refs <= 0) {
                r = -1;
                break;
            }
            cyg_interrupt_disable();
            (read ? e->reader : e->writer) = t;
            e->owner = t->pid;
            cyg_interrupt_enable();
            e = vfs_entry(read ? e->lower_read : e->lower_write);
        }
    }
    cyg_scheduler_unlock();
    return r;
}

// The trapping read or write of a file or directory.
static int trap_transfer(int number, int fd, void *buf, int count) {
    args_rw a{fd, buf, count};
    return syscall_trap(number, &a) < 0 ? -1 : a.count;
}

// Waits on the task's wait semaphore until the driver's ready operation reports 0 (none:
// no wait). 0, or -1 when a wait was broken.
static int wait_ready(kernel_task *t, int (*ready)(int16_t, open_file *), int16_t self) {
    while (ready && ready(self, open_file_table) != 0)
        if (kernel_sem_wait(&t->wait_sem) < 0)
            return -1;
    return 0;
}

// How a transfer ended, for the accounting.
enum class outcome { not_called, done, failed_write };

// The transfer itself, by kind: the driver's result, or -1.
static int32_t transfer(kernel_task *t, const open_file *e, open_file *s, int16_t self, bool read,
                        void *buf, int count, outcome *how) {
    const device_desc *d = e->dev;
    bool blocking_char = (e->kind & NODE_CHAR) && !(e->flags & OPEN_NONBLOCK);
    *how = outcome::not_called;
    if (!(e->kind & NODE_DEVICE))
        return -1;
    if (blocking_char && read) {  // no stamp: the driver may have stamped the data's arrival
        if (wait_ready(t, d->read_ready, self) < 0)
            return -1;
        *how = outcome::done;
        return d->read(self, buf, count);
    }
    s->stamp = io_timer_now();
    *how = outcome::done;
    int32_t n = read ? d->read(self, buf, count) : d->write(self, buf, count);
    if (!blocking_char || read)
        return n;
    if (n < 0) {
        *how = outcome::failed_write;
        return -1;
    }
    if (kernel_sem_wait(&t->wait_sem) < 0 || wait_ready(t, d->write_ready, self) < 0)
        return -1;
    return n;
}

static int device_transfer(kernel_task *t, open_file *e, bool read, void *buf, int count) {
    const device_desc *d = e->dev;
    if (!d || !(read ? (void *)d->read : (void *)d->write))
        return -1;
    int16_t self = e->self;
    open_file *s = vfs_entry(self);
    if (!s)
        return -1;
    cyg_sem_t *lock = read ? &s->read_lock : &s->write_lock;
    if (kernel_sem_wait(lock) < 0)
        return -1;
    t->held_entry = self;
    int32_t n = -1;
    outcome how = outcome::not_called;
    if (chain_claim(t, self, read) == 0)
        n = transfer(t, e, s, self, read, buf, count, &how);
    if (how == outcome::failed_write) {
        io_stats_account_failed(s->device, d, IO_WRITE);
    } else if (how == outcome::done) {
        uint16_t elapsed = io_elapsed(s->stamp, io_timer_now());
        s->stamp = elapsed;
        io_stats_account(s->device, d, read ? IO_READ : IO_WRITE, n, elapsed);
    }
    kernel_sem_post(lock);
    t->held_entry = -1;
    return n;
}

int devpath_read(int fd, void *buf, int count) {
    kernel_task *t;
    open_file *e;
    if (count < 1 || descriptor_lookup(fd, &t, &e) < 0 || (e && !(e->flags & OPEN_READ)))
        return -1;
    if (!e || is_file(e))
        return trap_transfer(SYS_READ, fd, buf, count);
    return device_transfer(t, e, true, buf, count);
}

int devpath_write(int fd, const void *buf, int count) {
    kernel_task *t;
    open_file *e;
    if (count < 1 || descriptor_lookup(fd, &t, &e) < 0 || (e && !(e->flags & OPEN_WRITE)))
        return -1;
    if (!e || is_file(e))
        return trap_transfer(SYS_WRITE, fd, (void *)buf, count);
    return device_transfer(t, e, false, (void *)buf, count);
}

int devpath_lseek(int fd, int offset, int whence) {
    kernel_task *t;
    open_file *e;
    if (descriptor_lookup(fd, &t, &e) < 0 || (e && !(e->kind & (NODE_FILE | NODE_BLOCK | NODE_DIR))))
        return -1;  // character devices and fifos do not seek
    if (!e || !(e->kind & NODE_BLOCK) || !e->dev || !e->dev->seek) {
        args_lseek a{fd, offset, whence};
        return syscall_trap(SYS_LSEEK, &a) < 0 ? -1 : a.offset;
    }
    int16_t self = e->self;
    open_file *s = vfs_entry(self);
    if (!s || kernel_sem_wait(&s->read_lock) < 0)
        return -1;
    t->held_entry = self;
    if (kernel_sem_wait(&s->write_lock) < 0) {
        kernel_sem_post(&s->read_lock);
        t->held_entry = -1;
        return -1;
    }
    int32_t r = e->dev->seek(self, offset, whence);
    kernel_sem_post(&s->write_lock);
    kernel_sem_post(&s->read_lock);
    t->held_entry = -1;
    return r;
}

int devpath_ioctl(int fd, int request, void *argp) {
    kernel_task *t;
    open_file *e;
    if (descriptor_lookup(fd, &t, &e) < 0 || (e && (!(e->kind & NODE_DEVICE) || !e->dev || !e->dev->ioctl)))
        return -1;
    if (!e || request == (int)DEV_LINK || request == (int)DEV_UNLINK) {
        args_ioctl a{fd, request, argp, -1};
        return syscall_trap(SYS_IOCTL, &a) < 0 ? -1 : a.result;
    }
    if (request == (int)DEV_NONBLOCK) {
        const int *on = argp ? *(int *const *)argp : nullptr;
        if (on && *on)
            e->flags |= OPEN_NONBLOCK;
        else
            e->flags &= ~OPEN_NONBLOCK;
    }
    return e->dev->ioctl((int16_t)(e - open_file_table), (uint32_t)request, (intptr_t *)argp);
}

// After a blocking open of a FIFO: waits once for the other side when it has no opener yet.
static void fifo_rendezvous(int fd, int flags) {
    kernel_task *t;
    open_file *e = nullptr;
    descriptor_lookup(fd, &t, &e);
    fifo_record *r = e ? dev_fifo_get(e->device) : nullptr;
    if (!r)
        return;
    open_file *other = vfs_entry((flags & OPEN_READ) ? r->writing : r->reading);
    bool missing = !other || ((flags & OPEN_READ) ? other->writers == 0 : other->readers == 0);
    if ((flags & (OPEN_READ | OPEN_WRITE)) && missing)
        kernel_sem_wait(&t->wait_sem);
}

int devpath_open(const char *path, int flags, int mode) {
    if (!path)
        return -1;
    args_open a{path, flags, 0, (uint16_t)mode, 0, -1};
    if (syscall_trap(SYS_OPEN, &a) < 0 || a.fd < 0)
        return -1;
    if ((a.kind & (int32_t)NODE_FIFO) && !(flags & (int)OPEN_NONBLOCK))
        fifo_rendezvous(a.fd, flags);
    return a.fd;
}

int devpath_close(int fd) {
    kernel_task *t;
    open_file *e;
    if (descriptor_lookup(fd, &t, &e) < 0)
        return -1;
    args_fd a{fd, -1};
    return syscall_trap(SYS_CLOSE, &a) < 0 ? -1 : a.result;
}

}  // namespace korvex
