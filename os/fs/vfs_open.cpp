// vfs_open.cpp - opening and closing paths of every node kind, and reading, writing and
// seeking through the VFS.
//
// A write past the end fills the gap with zeros first; a gap the volume cannot hold fails the
// write at once, and the fill stops at its first failure.
//
// An open entry stays loaded from its open to its last close. Files and directories keep the
// file system's operations; a device node's entry gets its device_desc; opening an attached
// node copies the attached device entry, whose chain stays open through the source; a named
// FIFO resolves to one of the two "/dev/fifo" entries of its pipe.
//
// A directory may be opened for writing (a program holds a directory stream and a read-write
// descriptor on it), but nothing is ever written into a directory through vfs_write, and an
// open that asks to truncate a directory fails: both with 31.
#include <cstring>
#include "drivers/device.h"
#include "drivers/fifo/dev_fifo.h"
#include "fs/vfs.h"
#include "fs/vfs_internal.h"
#include "kernel/errors.h"
#include "kernel/task.h"

namespace korvex {

static constexpr uint8_t s_zero_block[512] = {};  // one piece of a gap fill
static constexpr char FIFO_DEVICE_PATH[] = "/dev/fifo";

// Records the calling task as the entry's reader and/or writer by the open flags.
static void entry_claim(open_file &f, uint32_t flags) {
    kernel_task *me = kernel_current_task();
    cyg_interrupt_disable();
    if (flags & OPEN_READ)
        f.reader = me;
    if (flags & OPEN_WRITE)
        f.writer = me;
    cyg_interrupt_enable();
}

static int16_t open_fail(int16_t e, int error) {
    vfs_put(e);
    kernel_error_record(error);
    return -1;
}

// Opens a copy of the attached device entry that node e names.
static void open_attached(int16_t e, uint32_t flags) {
    open_file &f = open_file_table[e];
    int16_t src = (int16_t)(f.device - ATTACHED_BASE);
    const open_file &s = open_file_table[src];
    // the whole device state of the source; the copy keeps its own locks and its user
    f.self = src;
    f.lower_read = s.lower_read;
    f.lower_write = s.lower_write;
    f.upper = s.upper;
    f.refs = s.refs;
    f.size = s.size;
    f.position = s.position;
    f.kind = s.kind;
    f.mtime = s.mtime;
    f.state = s.state;
    f.parent_inode = s.parent_inode;
    f.inode = s.inode;
    f.mount = s.mount;
    f.fs = s.fs;
    f.dev = s.dev;
    f.device = s.device;
    f.driver_word = s.driver_word;
    f.readers = f.writers = 0;
    f.flags = flags;
    for (int side = 0; side < 2; side++) {
        bool read = side == 0;
        if (!(flags & (read ? OPEN_READ : OPEN_WRITE)))
            continue;
        open_file *l = vfs_entry(read ? f.lower_read : f.lower_write);
        for (int n = 0; l && n < OPEN_FILE_MAX; n++) {
            cyg_interrupt_disable();
            l->owner = f.owner;
            (read ? l->reader : l->writer) = read ? f.reader : f.writer;
            cyg_interrupt_enable();
            (read ? l->readers : l->writers)++;
            l = vfs_entry(read ? l->lower_read : l->lower_write);
        }
    }
}

// Opens device node e: 0, or -1 with the entry stored and released.
static int open_device(int16_t e, uint32_t flags) {
    open_file &f = open_file_table[e];
    if (f.kind & NODE_ATTACHED) {
        open_file *src = vfs_entry(f.device - ATTACHED_BASE);
        if (!src || src->refs == 0 || !(src->kind & NODE_ATTACHED))
            return open_fail(e, ERR_NODEV);
        open_attached(e, flags);
        return 0;
    }
    const device_desc *d = device_get(f.device);
    if (!d)
        return open_fail(e, ERR_NODEV);
    if (!d->open || d->open(e, flags) < 0)
        return open_fail(e, ERR_IO);
    f.dev = d;
    return 0;
}

// Whether record r still serves the named FIFO `node` and has the side asked for.
static bool fifo_serves(const fifo_record *r, int32_t index, uint32_t node, bool read) {
    return r && r->paired == index && r->node == node && (read ? r->reading : r->writing) >= 0;
}

// A new pipe for named FIFO node e: both "/dev/fifo" entries, the record index kept in the
// node. The entry of the side asked for, or -1.
static int16_t fifo_pair(int16_t e, uint32_t flags, bool read) {
    uint32_t nb = flags & OPEN_NONBLOCK;
    int16_t re = vfs_open(FIFO_DEVICE_PATH, OPEN_READ | nb, 0);
    int16_t we = re < 0 ? -1 : vfs_open(FIFO_DEVICE_PATH, OPEN_WRITE | nb, 0);
    if (we < 0 || open_file_table[re].device != open_file_table[we].device) {
        if (re >= 0)
            vfs_close(re);
        if (we >= 0)
            vfs_close(we);
        return open_fail(e, ERR_IO);
    }
    open_file &node = open_file_table[e];
    node.device = open_file_table[re].device;
    dev_fifo_get(node.device)->node = node.inode;
    open_file_table[re].kind |= NODE_FIFO;
    open_file_table[we].kind |= NODE_FIFO;
    vfs_put(e);
    if (read) {
        open_file_table[we].writers = 0;  // the writing side waits for its first writer
        return re;
    }
    open_file_table[re].readers = 0;
    return we;
}

// Opens named FIFO node e: the entry of the side asked for (its count raised), or -1.
static int16_t open_fifo(int16_t e, uint32_t flags) {
    if (!(flags & (OPEN_READ | OPEN_WRITE)))
        return open_fail(e, ERR_INVAL);
    bool read = flags & OPEN_READ;  // read wins when both are asked for
    open_file &node = open_file_table[e];
    fifo_record *r = dev_fifo_get(node.device);
    if (!fifo_serves(r, node.device, node.inode, read))  // none yet, freed, or reused
        return fifo_pair(e, flags, read);
    vfs_put(e);
    open_file &mine = open_file_table[read ? r->reading : r->writing];
    open_file *other = vfs_entry(read ? r->writing : r->reading);
    if ((read ? mine.readers : mine.writers) == 0 && other)
        dev_wake(read ? other->writer : other->reader);  // it waits in its open for us
    entry_claim(mine, read ? OPEN_READ : OPEN_WRITE);
    (read ? mine.readers : mine.writers)++;
    return read ? r->reading : r->writing;
}

// Positions a file or directory for the open; -1 when a directory would be truncated.
static int open_file_node(int16_t e, uint32_t flags) {
    open_file &f = open_file_table[e];
    if ((f.kind & NODE_DIR) && (flags & OPEN_TRUNC))
        return open_fail(e, ERR_ISDIR);
    f.fs->seek(e, 0, (flags & OPEN_APPEND) ? 2 : 0);
    if (flags & OPEN_TRUNC)
        f.fs->truncate(e, 0);
    return 0;
}

int16_t vfs_open(const char *path, uint32_t flags, int16_t mode) {
    if (!path || !*path) {
        kernel_error_record(ERR_INVAL);
        return -1;
    }
    if ((flags & OPEN_CREATE) && vfs_create(path, NODE_FILE, mode) < 0 && (flags & OPEN_EXCL)) {
        kernel_error_record(ERR_EXIST);
        return -1;
    }
    int16_t e;
    if (vfs_walk(path, &e, nullptr) < 0) {
        if (e >= 0)
            vfs_entry_release(e);
        kernel_error_record(ERR_NOENT);
        return -1;
    }
    open_file &f = open_file_table[e];
    f.flags = flags;
    entry_claim(f, flags);
    vfs_load(e);
    if (f.kind & NODE_DEVICE) {
        if (open_device(e, flags) < 0)
            return -1;
    } else if (f.kind & NODE_FIFO) {
        return open_fifo(e, flags);
    } else if (open_file_node(e, flags) < 0) {
        return -1;
    }
    if (flags & OPEN_READ)
        f.readers++;
    if (flags & OPEN_WRITE)
        f.writers++;
    return e;
}

// Takes one reader (writer) away from every entry down one side of an attached chain.
static void chain_uncount(const open_file &f, bool read) {
    open_file *l = vfs_entry(read ? f.lower_read : f.lower_write);
    for (int n = 0; l && n < OPEN_FILE_MAX; n++) {
        uint8_t &c = read ? l->readers : l->writers;
        if (c)
            c--;
        l = vfs_entry(read ? l->lower_read : l->lower_write);
    }
}

int vfs_close(int16_t e) {
    open_file *f = vfs_entry(e);
    if (!f || f->refs == 0)
        return -1;
    if ((f->flags & OPEN_READ) && f->readers)
        f->readers--;
    if ((f->flags & OPEN_WRITE) && f->writers)
        f->writers--;
    bool last = f->readers == 0 && f->writers == 0;
    if (!(f->kind & NODE_DEVICE)) {
        if (last)
            vfs_store(e);
    } else if (!(f->kind & NODE_ATTACHED)) {
        if (f->dev && f->dev->close)
            f->dev->close(e);
    } else {
        if (f->flags & OPEN_READ)
            chain_uncount(*f, true);
        if (f->flags & OPEN_WRITE)
            chain_uncount(*f, false);
        if (f->self != e && last)
            f->kind &= ~NODE_ATTACHED;  // a copy: the release frees it
    }
    if (last)
        vfs_entry_release(e);
    return 0;
}

static bool is_device(const open_file &f) { return (f.kind & NODE_DEVICE) != 0; }

static int32_t unsupported() {
    kernel_error_record(ERR_NOTSUP);
    return -1;
}

int32_t vfs_read(int16_t e, void *buf, uint32_t count) {
    open_file *f = vfs_entry(e);
    if (!f || f->refs == 0)
        return unsupported();
    if (!is_device(*f))
        return f->fs->read(e, buf, count);
    return f->dev && f->dev->read ? f->dev->read(e, buf, (int32_t)count) : unsupported();
}

// Whether the volume has room for `bytes` more bytes after a file of `size` bytes: its free
// blocks and the unused end of the file's last block. A volume that tells no block size is not
// judged here.
static bool volume_has_room(const open_file &f, uint64_t bytes) {
    statvfs_record v;
    if (!f.mount || vfs_fs_ops_of(f.mount)->statvfs(f.mount, &v) < 0 || v.block_size == 0)
        return true;
    uint64_t tail = (v.block_size - f.size % v.block_size) % v.block_size;
    return bytes <= (uint64_t)v.free_blocks * v.block_size + tail;
}

// Writes zeros from the size up to the position, so that the gap reads back as zero bytes. A
// gap the volume cannot hold is refused before anything is written, and the fill stops at the
// first piece the file system does not take whole: -1 with the error recorded (51 when the
// file system recorded none), and the caller's data is not written.
static int gap_fill(int16_t e, open_file &f, uint32_t count) {
    uint32_t gap = f.position - f.size;
    if (!volume_has_room(f, (uint64_t)gap + count)) {
        kernel_error_record(ERR_NOSPC);
        return -1;
    }
    f.position = f.size;
    while (gap > 0) {
        uint32_t n = gap < sizeof s_zero_block ? gap : (uint32_t)sizeof s_zero_block;
        if (f.fs->write(e, s_zero_block, n) != (int32_t)n) {
            kernel_error_record(ERR_NOSPC);  // kept only when the file system recorded none
            return -1;
        }
        gap -= n;
    }
    return 0;
}

int32_t vfs_write(int16_t e, const void *buf, uint32_t count) {
    open_file *f = vfs_entry(e);
    if (!f || f->refs == 0)
        return unsupported();
    if (is_device(*f))
        return f->dev && f->dev->write ? f->dev->write(e, buf, (int32_t)count) : unsupported();
    if (f->kind & NODE_DIR) {
        kernel_error_record(ERR_ISDIR);
        return -1;
    }
    if (f->position > f->size && gap_fill(e, *f, count) < 0)
        return -1;
    return f->fs->write(e, buf, count);
}

int32_t vfs_lseek(int16_t e, int32_t offset, int whence) {
    open_file *f = vfs_entry(e);
    if (!f || f->refs == 0)
        return unsupported();
    if (!is_device(*f))
        return f->fs->seek(e, offset, whence);
    return f->dev && f->dev->seek ? f->dev->seek(e, offset, whence) : unsupported();
}

}  // namespace korvex
