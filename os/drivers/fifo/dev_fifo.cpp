// dev_fifo.cpp - the fifo device behind pipes and named FIFOs.
//
// A record is free (paired -1, no entries), half open between the two back-to-back opens of
// a pairing, then paired until both sides have closed. Writes never wait for room: they store
// what fits (at most 1023 bytes in the ring) and return that number, -1 without a reader.
// Reads never wait either: the direct device path waits on read_ready, which reports data or
// the end of the writers. Wake-ups go through the wait semaphores of the tasks recorded in
// the entries.
//
// The first open of a named FIFO opens both sides and keeps one of them open without an
// opener, waiting for the other side. When the last opener of the other side closes before
// anyone took that waiting side, the waiting side is closed with it, so the record and both
// entries are free again instead of staying taken for good.
//
// Reads and writes take the kernel_lock (they run outside system calls); open and close run
// inside system calls, which hold it already.
#include <cstring>
#include "drivers/fifo/dev_fifo.h"
#include "kernel/process.h"
#include "kernel/signal.h"
#include "kernel/sync.h"
#include "kernel/task.h"

namespace korvex {

fifo_record fifo_table[FIFO_MAX];

fifo_record *dev_fifo_get(int32_t i) { return i >= 0 && i < FIFO_MAX ? &fifo_table[i] : nullptr; }

static fifo_record *record_of(int16_t e) {
    open_file *f = vfs_entry(e);
    return f ? dev_fifo_get(f->device) : nullptr;
}

// Takes the kernel_lock unless the caller already holds it (a read through a system call);
// whether it was taken here.
static bool lock_take() {
    kernel_task *t = kernel_current_task();
    if (t && kernel_lock.owner == t->thread)
        return false;
    kernel_mutex_lock(&kernel_lock);
    return true;
}

static void lock_give(bool taken) {
    if (taken)
        kernel_mutex_unlock(&kernel_lock);
}

static int fifo_load(int) {
    for (fifo_record &r : fifo_table) {
        r.paired = -1;
        r.reading = r.writing = -1;
        r.count = 0;
        r.node = FIFO_NO_NODE;
    }
    return 0;
}

static int fifo_open(int16_t e, uint32_t flags) {
    open_file &f = open_file_table[e];
    if ((f.kind & NODE_FIFO) && f.device >= 0)
        return -1;  // the entry belongs to a record already
    bool read = flags & OPEN_READ;
    if (!read && !(flags & OPEN_WRITE))
        return -1;
    for (int i = 0; i < FIFO_MAX; i++) {
        fifo_record &r = fifo_table[i];
        if (r.paired != -1 || (read ? r.reading : r.writing) != -1)
            continue;
        if (r.reading == -1 && r.writing == -1)
            r.node = FIFO_NO_NODE;  // a fresh pipe: no named FIFO yet
        (read ? r.reading : r.writing) = e;
        r.count = 0;
        f.device = i;
        if (r.reading >= 0 && r.writing >= 0)
            r.paired = i;
        return 0;
    }
    return -1;
}

// Every descriptor of every process that names entry w gets PIPE, once per descriptor, as the
// kill call sends it (its default action ends the process). Under the scheduler lock.
static void pipe_signal_writers(int16_t w) {
    int16_t caller = (int16_t)getpid();
    for (int pid = 1; pid <= PROCESS_MAX; pid++) {
        kernel_process *p = kernel_process_get(pid);
        for (int fd = 0; p && fd < FD_MAX; fd++)
            if ((p->fd_used[fd / 8] & (1u << (fd % 8))) && p->fd[fd] == w)
                kernel_kill(caller, (int16_t)pid, SIG_PIPE, 1);
    }
}

// Closes the other side of r when it is only a named FIFO's waiting side (no opener).
static void close_waiting_side(fifo_record &r) {
    int16_t &side = r.reading >= 0 ? r.reading : r.writing;
    open_file *o = vfs_entry(side);
    if (!o || o->readers || o->writers)
        return;
    o->device = -1;
    int16_t index = side;
    side = -1;
    vfs_entry_release(index);
}

static int fifo_close(int16_t e) {
    open_file &f = open_file_table[e];
    fifo_record *r = record_of(e);
    if (!r)
        return -1;
    if ((f.flags & OPEN_READ) && f.readers == 0 && r->reading == e) {
        cyg_scheduler_lock();
        if (r->writing >= 0)
            pipe_signal_writers(r->writing);
        r->reading = -1;
        cyg_scheduler_unlock();
        close_waiting_side(*r);
    } else if ((f.flags & OPEN_WRITE) && f.writers == 0 && r->writing == e) {
        r->writing = -1;
        if (open_file *rd = vfs_entry(r->reading))
            dev_wake(rd->reader);  // a reader waiting on the empty ring sees the end
        close_waiting_side(*r);
    }
    if (r->reading == -1 && r->writing == -1) {
        f.device = -1;
        r->paired = -1;
    }
    return 0;
}

static int fifo_read_ready(int16_t e, open_file *) {
    fifo_record *r = record_of(e);
    if (!r)
        return 0;
    return r->writing < 0 || r->count != 0 ? 0 : -1;
}

static int fifo_write_ready(int16_t, open_file *) { return 0; }

static int32_t fifo_read(int16_t e, void *buf, int32_t length) {
    fifo_record *r = record_of(e);
    open_file *rd = r ? vfs_entry(r->reading) : nullptr;
    if (!rd)
        return r ? 0 : -1;
    bool taken = lock_take();
    uint8_t *out = (uint8_t *)buf;
    int32_t n = 0;
    if (length > FIFO_RING)
        length = FIFO_RING;
    while (n < length && r->count > 0) {
        out[n++] = r->ring[rd->position];
        rd->position = (rd->position + 1) % FIFO_RING;
        r->count--;
    }
    if (open_file *wr = vfs_entry(r->writing))
        dev_wake(wr->writer);
    lock_give(taken);
    return n;
}

static int32_t fifo_write(int16_t e, const void *buf, int32_t length) {
    fifo_record *r = record_of(e);
    open_file *rd = r ? vfs_entry(r->reading) : nullptr;
    open_file *wr = r ? vfs_entry(r->writing) : nullptr;
    if (!rd || !wr)
        return -1;
    bool taken = lock_take();
    int32_t room = ((int32_t)rd->position - (int32_t)wr->position - 1 + FIFO_RING) % FIFO_RING;
    if (length > room)
        length = room;
    const uint8_t *in = (const uint8_t *)buf;
    for (int32_t i = 0; i < length; i++) {
        r->ring[wr->position] = in[i];
        wr->position = (wr->position + 1) % FIFO_RING;
    }
    r->count += length;
    if (r->count != 0) {
        dev_wake(wr->writer);  // the writer's wait after its write passes at once
        dev_wake(rd->reader);
    }
    lock_give(taken);
    return length;
}

static int32_t fifo_seek(int16_t, int32_t, int) { return 0; }

constexpr device_desc dev_fifo_desc = [] {
    device_desc d{};
    d.name = "fifo\0";
    d.kind = NODE_CHAR;
    d.load = fifo_load;
    d.open = fifo_open;
    d.close = fifo_close;
    d.read_ready = fifo_read_ready;
    d.write_ready = fifo_write_ready;
    d.read = fifo_read;
    d.write = fifo_write;
    d.seek = fifo_seek;
    return d;
}();

}  // namespace korvex
