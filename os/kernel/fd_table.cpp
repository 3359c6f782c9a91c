// fd_table.cpp - descriptors: allocation, close-on-exec, inheritance, dup and fcntl.
#include "fs/vfs.h"
#include "kernel/fd.h"
#include "kernel/errors.h"
#include "kernel/process.h"

namespace korvex {

// Descriptor fd is bit fd%8 of byte fd/8, so fd 13 is 0x20 in byte 1. These helpers do no range
// check; callers keep fd within 0..FD_MAX-1.
static bool bit(const uint8_t *map, int fd) { return map[fd / 8] & (1u << (fd % 8)); }
static void bit_set(uint8_t *map, int fd) { map[fd / 8] |= (uint8_t)(1u << (fd % 8)); }
static void bit_clear(uint8_t *map, int fd) { map[fd / 8] &= (uint8_t)~(1u << (fd % 8)); }

bool kernel_fd_is_open(const kernel_process *p, int fd) {
    return p && fd >= 0 && fd < FD_MAX && bit(p->fd_used, fd);
}

int16_t kernel_fd_entry(int pid, int fd) {
    kernel_process *p = kernel_process_get(pid);
    return kernel_fd_is_open(p, fd) ? p->fd[fd] : (int16_t)-1;
}

// Returns the lowest free descriptor at or above min, starting at 0 for a negative min, and marks
// it in use; the caller fills p->fd. Example: with 0, 1 and 3 open and min 1, the result is 2. The
// result is -1 for a missing process or a full table.
int kernel_fd_alloc(int pid, int min) {
    kernel_process *p = kernel_process_get(pid);
    for (int fd = min < 0 ? 0 : min; p && fd < FD_MAX; fd++)
        if (!bit(p->fd_used, fd)) {
            bit_set(p->fd_used, fd);
            return fd;
        }
    return -1;
}

int kernel_fd_free(int pid, int fd) {
    kernel_process *p = kernel_process_get(pid);
    if (!kernel_fd_is_open(p, fd))
        return -1;
    // Only the in-use bit is cleared: the entry is not closed, and the word and close-on-exec bit
    // stay as they were.
    bit_clear(p->fd_used, fd);
    return 0;
}

int kernel_fd_set_cloexec(int pid, int fd) {
    kernel_process *p = kernel_process_get(pid);
    if (!kernel_fd_is_open(p, fd))
        return -1;
    bit_set(p->fd_cloexec, fd);
    return 0;
}

int kernel_fd_clear_cloexec(int pid, int fd) {
    kernel_process *p = kernel_process_get(pid);
    if (!kernel_fd_is_open(p, fd))
        return -1;
    bit_clear(p->fd_cloexec, fd);
    return 0;
}

int kernel_fd_close_on_exec(int pid) {
    kernel_process *p = kernel_process_get(pid);
    for (int fd = 0; p && fd < FD_MAX; fd++) {
        // A descriptor is closed only when it is open, marked close-on-exec and names an entry.
        // Its close-on-exec bit is cleared with it, so a later descriptor with that number starts
        // without it.
        if (!bit(p->fd_used, fd) || !bit(p->fd_cloexec, fd) || p->fd[fd] < 0)
            continue;
        bit_clear(p->fd_used, fd);
        bit_clear(p->fd_cloexec, fd);
        vfs_close(p->fd[fd]);
        p->fd[fd] = -1;
    }
    return 0;
}

int kernel_fd_close_all(int pid) {
    kernel_process *p = kernel_process_get(pid);
    for (int fd = 0; p && fd < FD_MAX; fd++) {
        if (!bit(p->fd_used, fd))
            continue;
        open_file *e = vfs_entry(p->fd[fd]);
        // The inode is kept as the lock key before vfs_close. A word naming no entry only loses
        // its in-use bit.
        int32_t key = e ? (int32_t)e->inode : -1;
        if (e)
            vfs_close(p->fd[fd]);
        bit_clear(p->fd_used, fd);
        int slot = key >= 0 ? vfs_lock_find(key) : -1;
        // A record lock on that inode is freed only when this process owns it; another process's
        // lock stays.
        if (slot >= 0 && lock_table[slot].owner == pid)
            vfs_lock_free(key);
    }
    return 0;
}

// One more reader and/or writer of entry i, by its open flags.
static void entry_count(int16_t i) {
    if (open_file *e = vfs_entry(i)) {
        if (e->flags & OPEN_READ)
            e->readers++;
        if (e->flags & OPEN_WRITE)
            e->writers++;
    }
}

// Each open descriptor of the parent adds one reader and/or writer to its entry. Later, a
// vfs_close from either process takes away only its own share.
int kernel_fd_inherit(int child, int parent) {
    (void)child;  // the child's table is a copy of the parent's
    kernel_process *p = kernel_process_get(parent);
    for (int fd = 0; p && fd < FD_MAX; fd++)
        if (bit(p->fd_used, fd))
            entry_count(p->fd[fd]);
    return 0;
}

int kernel_fd_dup(int pid, int fd, int min) {
    kernel_process *p = kernel_process_get(pid);
    if (!kernel_fd_is_open(p, fd))
        return -1;
    int n = kernel_fd_alloc(pid, min);
    if (n < 0)
        return -1;
    // Both descriptors now share the entry, and the extra count balances the second close.
    p->fd[n] = p->fd[fd];
    entry_count(p->fd[n]);
    return n;
}

int kernel_fd_dup2(int pid, int fd, int newfd) {
    kernel_process *p = kernel_process_get(pid);
    if (!kernel_fd_is_open(p, fd) || newfd < 0 || newfd >= FD_MAX)
        return -1;
    // Returning at once keeps the shared entry from being closed or counted twice.
    if (fd == newfd)
        return newfd;
    // An open newfd loses its old entry first; a free one is just marked in use.
    if (bit(p->fd_used, newfd))
        vfs_close(p->fd[newfd]);
    else
        bit_set(p->fd_used, newfd);
    p->fd[newfd] = p->fd[fd];
    entry_count(p->fd[newfd]);
    return newfd;
}

// Command 16: only append and non-blocking change when either word has append; otherwise
// the whole word is taken (result 64).
static int set_flags(open_file &e, uint32_t word) {
    // Example: e.flags has OPEN_APPEND and word is 0. Append and non-blocking are cleared, and
    // every other flag stays. When neither word has append, word replaces everything.
    if ((e.flags | word) & OPEN_APPEND) {
        e.flags = (e.flags & ~(OPEN_APPEND | OPEN_NONBLOCK)) | (word & (OPEN_APPEND | OPEN_NONBLOCK));
        return 0;
    }
    e.flags = word;
    return FCNTL_SET_FLAGS_WHOLE;
}

int kernel_fcntl(int pid, int fd, int command, int nwords, const int32_t *args) {
    kernel_process *p = kernel_process_get(pid);
    // A closed descriptor and a word naming no entry both give -ERR_BADF.
    open_file *e = kernel_fd_is_open(p, fd) ? vfs_entry(p->fd[fd]) : nullptr;
    if (!e)
        return -ERR_BADF;
    // Only the first argument word is read; it is 0 for nwords 0 or NULL args. FCNTL_DUP then
    // takes the lowest free descriptor, and FCNTL_SET_CLOEXEC clears the bit.
    int32_t arg = nwords > 0 && args ? args[0] : 0;
    switch (command) {
    case FCNTL_DUP: return kernel_fd_dup(pid, fd, arg);
    case FCNTL_GET_FD: return 0;
    case FCNTL_SET_CLOEXEC:
        // Only the 0x8000 bit of the argument decides between setting and clearing.
        return (arg & FCNTL_CLOEXEC_BIT) ? kernel_fd_set_cloexec(pid, fd) : kernel_fd_clear_cloexec(pid, fd);
    case FCNTL_GET_FLAGS: return (int)e->flags;
    case FCNTL_SET_FLAGS: return set_flags(*e, (uint32_t)arg);
    default: return ERR_INVAL;
    }
}

}  // namespace korvex
