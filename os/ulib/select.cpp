// select.cpp - descriptor sets and select.
//
// Claim pass (each examined descriptor for the first set that holds it), poll pass, at most
// one wait, second poll pass, release pass. The claims are made under the scheduler lock, the
// entries' task words written with interrupts disabled; they are not undone afterwards, so a
// following read by the same task finds its claim in place.
#include "drivers/device.h"
#include "fs/vfs.h"
#include "kernel/fd.h"
#include "kernel/process.h"
#include "kernel/sync.h"
#include "ulib/select.h"

namespace korvex {

constexpr int SELECT_ALWAYS = 8;  // descriptors 0..7 are examined whatever nfds says

enum class claim : uint8_t { none, read, write };

static bool has(const fd_set &s, int n) { return s.bits[n / 32] & (1u << (n % 32)); }
static void put(fd_set &s, int n, bool on) {
    if (on)
        s.bits[n / 32] |= 1u << (n % 32);
    else
        s.bits[n / 32] &= ~(1u << (n % 32));
}
static void drop(fd_set *s, int n) {
    if (s)
        put(*s, n, false);
}

int(FD_ISSET)(int n, const fd_set *set) {
    if (n < 0 || n >= 64 || !set)
        return 0;
    return has(*set, n) ? 1 : 0;
}

struct select_call {
    kernel_task *task;
    kernel_process *proc;
    int last;  // highest descriptor examined
    claim held[FD_MAX];
    fd_set watch_read, watch_write;
};

static open_file *entry_of(const select_call &c, int fd) {
    return kernel_fd_is_open(c.proc, fd) ? vfs_entry(c.proc->fd[fd]) : nullptr;
}

// Takes the self entry's lock without waiting; false when another task holds it.
static bool lock_try(kernel_task *t, open_file *e, bool read) {
    cyg_scheduler_lock();
    open_file *s = vfs_entry(e->self);
    bool ok = s && cyg_semaphore_trywait(read ? &s->read_lock : &s->write_lock);
    if (ok)
        t->held_entry = e->self;
    cyg_scheduler_unlock();
    return ok;
}

// Gives one side of the chain from e's self entry to task t; -1 when an entry is not in use.
static int chain_claim(kernel_task *t, const open_file *e, bool read) {
    int r = 0;
    cyg_scheduler_lock();
    open_file *s = vfs_entry(e->self);
    if (s && (read ? s->reader : s->writer) != t) {
        for (int n = 0; s && n < OPEN_FILE_MAX; n++) {
            if (s->refs <= 0) {
                r = -1;
                break;
            }
            cyg_interrupt_disable();
            (read ? s->reader : s->writer) = t;
            s->owner = t->pid;
            cyg_interrupt_enable();
            s = vfs_entry(read ? s->lower_read : s->lower_write);
        }
    }
    cyg_scheduler_unlock();
    return r;
}

static void release_all(select_call &c) {
    for (int fd = 0; fd <= c.last; fd++) {
        open_file *e = entry_of(c, fd);
        open_file *s = e ? vfs_entry(e->self) : nullptr;
        if (s && c.held[fd] != claim::none)
            kernel_sem_post(c.held[fd] == claim::read ? &s->read_lock : &s->write_lock);
        c.held[fd] = claim::none;
    }
    c.task->held_entry = -1;
}

// Claims descriptor fd for the first set holding it. -1 when its chain has lost an entry.
static int claim_one(select_call &c, int fd, fd_set *rs, fd_set *ws, fd_set *xs) {
    open_file *e = entry_of(c, fd);
    if (!e)
        return 0;
    bool in_read = rs && has(*rs, fd), in_write = ws && has(*ws, fd), in_x = xs && has(*xs, fd);
    if (!in_read && !in_write && !in_x)
        return 0;
    bool read = in_read;
    if (!lock_try(c.task, e, read)) {
        drop(in_read ? rs : in_write ? ws : xs, fd);  // busy: not watched, not an error
        return 0;
    }
    c.held[fd] = read ? claim::read : claim::write;
    if (in_read || in_write)
        return chain_claim(c.task, e, read);
    cyg_interrupt_disable();  // the exception set: the entry itself only
    e->owner = c.task->pid;
    e->writer = c.task;
    cyg_interrupt_enable();
    return 0;
}

// Whether a ready operation reports descriptor fd ready (missing operations count as ready).
static bool ready(const select_call &c, int fd, bool read) {
    open_file *e = entry_of(c, fd);
    if (!e || !e->dev)
        return true;
    int16_t i = (int16_t)(e - open_file_table);
    int (*op)(int16_t, open_file *) = read ? e->dev->read_ready : e->dev->write_ready;
    return !op || op(i, open_file_table) == 0;
}

static int poll(const select_call &c, fd_set *rs, fd_set *ws) {
    int count = 0;
    for (int fd = 0; fd <= c.last; fd++) {
        bool any = false;
        if (c.held[fd] == claim::none)
            continue;  // not open, busy or not asked for: not watched
        if (has(c.watch_read, fd)) {
            bool r = ready(c, fd, true);
            put(*rs, fd, r);
            any |= r;
        }
        if (has(c.watch_write, fd)) {
            bool w = ready(c, fd, false);
            put(*ws, fd, w);
            any |= w;
        }
        count += any;
    }
    return count;
}

static void wait_once(kernel_task *t, const timeval *timeout) {
    if (!timeout) {
        kernel_sem_wait(&t->wait_sem);
        return;
    }
    int32_t ms = timeout->tv_sec * 1000 + timeout->tv_usec / 1000;  // the fraction dropped
    if (ms < 0)
        ms = 0;  // below 1 ms: only a post already there ends the wait
    kernel_timespec span{ms / 1000, (ms % 1000) * 1000000};
    kernel_sem_timedwait(&t->wait_sem, SEM_TIME_RELATIVE, &span);
}

int select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds, timeval *timeout) {
    select_call c{};
    c.task = kernel_current_task();
    c.proc = c.task && c.task->pid >= 1 ? kernel_process_get(c.task->pid) : nullptr;
    if (!c.proc)
        return -1;
    c.last = nfds - 1 > SELECT_ALWAYS - 1 ? nfds - 1 : SELECT_ALWAYS - 1;
    if (c.last > FD_MAX - 1)
        c.last = FD_MAX - 1;
    for (int fd = 0; fd <= c.last; fd++)
        if (claim_one(c, fd, readfds, writefds, exceptfds) < 0) {
            release_all(c);
            return -1;
        }
    fd_set none{}, rs_local{}, ws_local{};
    c.watch_read = readfds ? *readfds : none;
    c.watch_write = writefds ? *writefds : none;
    fd_set *rs = readfds ? readfds : &rs_local, *ws = writefds ? writefds : &ws_local;
    *rs = none;
    *ws = none;
    if (exceptfds)
        *exceptfds = none;
    int count = poll(c, rs, ws);
    if (count == 0) {
        wait_once(c.task, timeout);
        count = poll(c, rs, ws);
    }
    release_all(c);
    if (count == 0)
        *rs = *ws = none;
    return count;
}

}  // namespace korvex
