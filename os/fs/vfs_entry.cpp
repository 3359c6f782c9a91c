// vfs_entry.cpp - taking and releasing open-file entries, and linking stacked entries.
//
// An entry is free while refs is 0. Allocation takes the lowest free one and binds it to the
// mount whose inode range holds the node; it does not touch the link fields, counts, kind or
// device number (the open and load steps set what they need). A plain entry is free again when
// its last use is released; an attached chain (kind bit 0x20) stays allocated for later opens
// of its node and a release only clears its per-user fields along the chain.
//
// The owner pid and the reader and writer task words are changed with interrupts disabled:
// drivers read them from deferred routines to find the task to wake.
#include "fs/vfs.h"
#include "fs/vfs_internal.h"
#include "kernel/errors.h"
#include "kernel/task.h"

namespace korvex {

open_file open_file_table[OPEN_FILE_MAX];

open_file *vfs_entry(int i) {
    if (i < 0 || i >= OPEN_FILE_MAX)
        return nullptr;
    return &open_file_table[i];
}

int16_t vfs_entry_index(const void *p) {
    uintptr_t a = (uintptr_t)p, base = (uintptr_t)open_file_table;
    if (a < base || a >= base + sizeof open_file_table || (a - base) % sizeof(open_file))
        return -1;
    return (int16_t)((a - base) / sizeof(open_file));
}

int16_t vfs_current_pid() {
    kernel_task *t = kernel_current_task();
    return t && t->pid > 0 ? t->pid : 0;
}

int16_t vfs_entry_alloc(uint32_t inode, int16_t parent) {
    int16_t i = 0;
    while (i < OPEN_FILE_MAX && open_file_table[i].refs != 0)
        i++;
    if (i == OPEN_FILE_MAX) {
        kernel_error_record(ERR_NFILE);
        return -1;
    }
    open_file &e = open_file_table[i];
    open_file *p = vfs_entry(parent);
    e.refs = 1;
    e.mtime = 0;
    e.state = 0;
    e.inode = inode;
    e.driver_word = 0;
    e.parent_inode = p ? p->inode : 0;
    e.self = i;
    e.position = 0;
    e.dev = nullptr;
    cyg_interrupt_disable();
    e.owner = vfs_current_pid();
    e.reader = nullptr;
    e.writer = nullptr;
    cyg_interrupt_enable();
    e.mount = mount_of_inode(parent, i);
    e.fs = vfs_fs_ops_of(e.mount);
    return i;
}

// One pass of a release along one side of a chain (read: the reader task and lower_read).
static int release_pass(int16_t index, bool read_side) {
    uint32_t side = read_side ? OPEN_READ : OPEN_WRITE;
    open_file *e = vfs_entry(index);
    for (int n = 0; e && n < OPEN_FILE_MAX; n++) {  // bounded: a corrupt chain must not loop
        e->readers = 0;
        e->writers = 0;
        cyg_interrupt_disable();
        e->owner = -1;
        (read_side ? e->reader : e->writer) = nullptr;
        if (!(e->kind & NODE_ATTACHED) && read_side)
            e->writer = nullptr;
        cyg_interrupt_enable();
        e->position = 0;
        if (!(e->kind & NODE_ATTACHED)) {
            if (e->refs != 0)
                e->refs--;
            else
                (read_side ? e->lower_read : e->lower_write) = -1;
            return 1;  // a plain entry ends the release
        }
        if (!(e->flags & side))
            return 0;
        e = vfs_entry(read_side ? e->lower_read : e->lower_write);
    }
    return 0;
}

int vfs_entry_release(int16_t index) {
    if (index < 0 || index >= OPEN_FILE_MAX) {
        kernel_error_record(ERR_INVAL);
        return -1;
    }
    if (release_pass(index, true))
        return 0;
    release_pass(index, false);
    return 0;
}

// Gives every entry down one side of upper's chain upper's task and owner for that side.
static void chain_claim(open_file *upper, bool read_side) {
    kernel_task *t = read_side ? upper->reader : upper->writer;
    int16_t next = read_side ? upper->lower_read : upper->lower_write;
    for (int n = 0; n < OPEN_FILE_MAX; n++) {  // bounded: a corrupt chain must not loop
        open_file *e = vfs_entry(next);
        if (!e)
            return;
        cyg_interrupt_disable();
        (read_side ? e->reader : e->writer) = t;
        e->owner = upper->owner;
        cyg_interrupt_enable();
        next = read_side ? e->lower_read : e->lower_write;
    }
}

int vfs_link_lower(int16_t upper, int16_t lower) {
    open_file *u = vfs_entry(upper), *l = vfs_entry(lower);
    if (!u || !l || upper == lower)
        return -1;
    bool read = (u->flags & l->flags & OPEN_READ) != 0;
    bool write = (u->flags & l->flags & OPEN_WRITE) != 0;
    if (!read && !write)
        return -1;
    l->upper = upper;
    if (l->flags & OPEN_READ)
        u->lower_read = lower;
    if (l->flags & OPEN_WRITE)
        u->lower_write = lower;
    if (u->flags & OPEN_READ)
        chain_claim(u, true);
    if (u->flags & OPEN_WRITE)
        chain_claim(u, false);
    return 0;
}

int vfs_unlink_lower(int16_t upper) {
    open_file *u = vfs_entry(upper);
    if (!u)
        return -1;
    if (u->flags & OPEN_READ) {
        open_file *l = vfs_entry(u->lower_read);
        if (!l)
            return -1;
        l->upper = -1;
        u->lower_read = -1;
    }
    if (u->flags & OPEN_WRITE) {
        open_file *l = vfs_entry(u->lower_write);
        if (!l)
            return -1;
        l->upper = -1;
        u->lower_write = -1;
    }
    return 0;
}

// Gives back an entry lock that a destroyed task may have held: a lock at count 0 is posted,
// which hands it to the next waiter (re-initialising it would strand the waiters).
static void lock_restore(cyg_sem_t *s) {
    int count;
    cyg_semaphore_peek(s, &count);
    if (count == 0)
        cyg_semaphore_post(s);
}

void vfs_task_forget(const kernel_task *t) {
    cyg_interrupt_disable();
    for (open_file &e : open_file_table) {
        if (e.refs == 0)
            continue;
        if (e.reader == t)
            e.reader = nullptr;
        if (e.writer == t)
            e.writer = nullptr;
    }
    cyg_interrupt_enable();
    if (open_file *e = vfs_entry(t->held_entry)) {
        lock_restore(&e->read_lock);
        lock_restore(&e->write_lock);
    }
}

}  // namespace korvex
