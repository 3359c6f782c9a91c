// vfs_lock.cpp - whole-file record locks for fcntl.
//
// A file has at most one lock, owned by one process; it covers the whole file whatever range
// the request names (the range is stored and reported only). Read and write locks are not
// told apart: any lock of another process is a conflict. A blocking request (128) that
// conflicts stops its task; every unlock, close and exit that frees a lock retries the stopped
// requests and resumes the first task, in task-list order, whose retry succeeds.
//
// A lock request from the process that already holds the file's lock keeps the lock and
// takes the new type and range: it never releases the lock.
//
// Runs under the kernel_lock (fcntl, close); the retry resumes another task's thread.
#include "fs/vfs.h"
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "kernel/syscall_args.h"

namespace korvex {

lock_slot lock_table[LOCK_MAX];

void vfs_lock_init() {
    for (lock_slot &s : lock_table)
        s = lock_slot{0, 0, 0, 0, 0, -1};
}

int vfs_lock_alloc(int32_t key) {
    for (int i = 0; i < LOCK_MAX; i++)
        if (lock_table[i].key == -1) {
            lock_table[i].key = key;
            return i;
        }
    return -1;
}

int vfs_lock_find(int32_t key) {
    for (int i = 0; i < LOCK_MAX; i++)
        if (lock_table[i].key == key)
            return i;
    return -1;
}

int vfs_lock_free(int32_t key) {
    int i = vfs_lock_find(key);
    if (i >= 0)
        lock_table[i].key = -1;
    return i;
}

// The file key of descriptor fd of process p: its entry's inode; -1 when fd is not open.
static int32_t lock_key(const kernel_process *p, int fd) {
    if (fd < 0 || fd >= FD_MAX || !(p->fd_used[fd / 8] & (1u << (fd % 8))))
        return -1;
    open_file *e = vfs_entry(p->fd[fd]);
    return e && e->refs ? (int32_t)e->inode : -1;
}

static void lock_store(lock_slot &s, const flock_record *r) {
    s.type = r->type;
    s.whence = r->whence;
    s.start = r->start;
    s.length = r->length;
    s.owner = r->owner;
}

int vfs_lock_fcntl(kernel_task *t, int fd, int command, flock_record *r) {
    kernel_process *p = t && t->pid >= 1 ? kernel_process_get(t->pid) : nullptr;
    int32_t key = p && r ? lock_key(p, fd) : -1;
    if (key < 0)
        return -1;
    int i = vfs_lock_find(key);
    if (command == LOCK_GET) {
        if (i < 0) {
            r->type = LOCK_UNLOCK;
        } else {
            const lock_slot &s = lock_table[i];
            *r = flock_record{s.type, s.whence, s.start, s.length, s.owner};
        }
        return 0;
    }
    switch (r->type) {
    case LOCK_UNLOCK:
        if (i < 0 || lock_table[i].owner != r->owner)
            return -1;
        lock_table[i].key = -1;
        return 0;
    case LOCK_READ:
    case LOCK_WRITE:
        if (i >= 0 && lock_table[i].owner != r->owner)
            return -1;  // held by another process: the conflict
        if (i < 0 && (i = vfs_lock_alloc(key)) < 0)
            return -1;
        lock_store(lock_table[i], r);
        return 0;
    default:
        return -1;
    }
}

bool vfs_lock_is_conflict(kernel_task *t, int fd, const flock_record *r) {
    kernel_process *p = t && t->pid >= 1 ? kernel_process_get(t->pid) : nullptr;
    int32_t key = p && r ? lock_key(p, fd) : -1;
    if (key < 0 || (r->type != LOCK_READ && r->type != LOCK_WRITE))
        return false;
    int i = vfs_lock_find(key);
    return i >= 0 && lock_table[i].owner != r->owner;
}

// Whether task t is stopped in a blocking lock request.
static bool lock_waiting(const kernel_task *t) {
    if (t->pid <= 0 || !(t->flags & TASK_STOPPED) || (t->flags & TASK_EXITING))
        return false;
    if (t->request.number != SYS_FCNTL || !t->request.args)
        return false;
    return ((const args_fcntl *)t->request.args)->cmd == LOCK_SET_WAIT;
}

int vfs_lock_wake() {
    for (kernel_task *t = task_list; t; t = t->list_next) {
        if (!lock_waiting(t))
            continue;
        args_fcntl *a = (args_fcntl *)t->request.args;
        a->result = vfs_lock_fcntl(t, a->fd, LOCK_SET_WAIT, (flock_record *)(intptr_t)a->word1);
        if (a->result == 0) {
            t->flags &= (uint8_t)~TASK_STOPPED;
            cyg_thread_resume(t->handle);
            return 0;
        }
    }
    return 0;
}

}  // namespace korvex
