// vfs_node.cpp - device control with stacking, creating nodes, and attached nodes.
//
// DEV_LINK links the lower entry under the device's entry before the driver hears of it, and
// undoes the link when the driver refuses; DEV_UNLINK unlinks whatever the driver answers.
// fattach publishes a stacked device entry under a path: the node's device number is 31 plus
// the entry's index, and the entry and its whole chain carry the attached bit, which keeps
// them allocated until fdetach.
//
// A create walks the path and hands the last name to the parent directory's file system; a
// name whose parent directory is missing is refused (44) rather than created higher up.
#include <cstdarg>
#include "drivers/device.h"
#include "fs/vfs.h"
#include "fs/vfs_internal.h"
#include "kernel/errors.h"

namespace korvex {

int vfs_vioctl(int16_t e, uint32_t request, intptr_t *args) {
    open_file *f = vfs_entry(e);
    if (!f || f->refs == 0 || !(f->kind & NODE_DEVICE) || !f->dev || !f->dev->ioctl) {
        kernel_error_record(ERR_NOTSUP);
        return -1;
    }
    int (*ioctl)(int16_t, uint32_t, intptr_t *) = f->dev->ioctl;
    if (request == DEV_LINK) {
        if (!args || args[0] < 0 || vfs_link_lower(e, (int16_t)args[0]) < 0)
            return -1;
        int r = ioctl(e, DEV_LINK, (intptr_t *)args[1]);
        if (r < 0) {
            vfs_unlink_lower(e);
            return -1;
        }
        return r;
    }
    if (request == DEV_UNLINK) {
        int r = ioctl(e, DEV_UNLINK, args);
        vfs_unlink_lower(e);
        return r;
    }
    return ioctl(e, request, args);
}

int vfs_ioctl(int16_t e, uint32_t request, ...) {
    intptr_t words[DEV_IOCTL_WORDS];
    va_list ap;
    va_start(ap, request);
    dev_ioctl_words(words, ap);
    va_end(ap);
    return vfs_vioctl(e, request, words);
}

// Walks to the directory that is to hold a new last name: that directory's entry and the
// name, or -1 (20 when the path exists, 44 when a directory on the way is missing).
static int16_t create_parent(const char *path, char **name) {
    int16_t e;
    if (vfs_walk(path, &e, name) == 0) {
        vfs_entry_release(e);
        kernel_error_record(ERR_EXIST);
        return -1;
    }
    if (e >= 0 && !vfs_walk_name_is_last()) {
        vfs_entry_release(e);
        kernel_error_record(ERR_NOENT);
        return -1;
    }
    return e;
}

int vfs_create(const char *path, uint32_t kind, int16_t) {
    char *name;
    int16_t d = create_parent(path, &name);
    if (d < 0)
        return -1;
    int32_t r = open_file_table[d].fs->create(d, name, kind);
    vfs_entry_release(d);
    return r < 0 ? -1 : 0;
}

int vfs_mkdir(const char *path, int16_t mode) { return vfs_create(path, NODE_DIR, mode); }

int vfs_mknod(const char *path, uint32_t kind, int32_t device) {
    char *name;
    int16_t d = create_parent(path, &name);
    if (d < 0)
        return -1;
    const fs_ops *ops = open_file_table[d].fs;
    int32_t inode = ops->create(d, name, kind);
    int r = inode < 0 ? -1 : ops->set_device(d, (uint32_t)inode, device);
    vfs_entry_release(d);
    return r < 0 ? -1 : 0;
}

// Adds (or removes) the attached bit on entry e and down its chains, as its flags reach them.
static void chain_mark(int16_t e, bool on) {
    open_file &f = open_file_table[e];
    f.kind = on ? f.kind | NODE_ATTACHED : f.kind & ~NODE_ATTACHED;
    for (int side = 0; side < 2; side++) {
        bool read = side == 0;
        if (!(f.flags & (read ? OPEN_READ : OPEN_WRITE)))
            continue;
        open_file *l = vfs_entry(read ? f.lower_read : f.lower_write);
        for (int n = 0; l && n < OPEN_FILE_MAX; n++) {
            l->kind = on ? l->kind | NODE_ATTACHED : l->kind & ~NODE_ATTACHED;
            l = vfs_entry(read ? l->lower_read : l->lower_write);
        }
    }
}

int vfs_fattach(int16_t e, const char *path) {
    open_file *f = vfs_entry(e);
    if (!f || f->refs == 0 || !(f->kind & NODE_DEVICE) || (f->lower_read < 0 && f->lower_write < 0))
        return -1;
    uint32_t kind = (f->kind & (NODE_DEVICE | NODE_FIFO)) | NODE_ATTACHED;
    if (vfs_mknod(path, kind, ATTACHED_BASE + e) < 0)
        return -1;
    chain_mark(e, true);
    return 0;
}

// The entries of a chain from e, each once: e, then both sides' lower entries. Their count.
static int chain_collect(int16_t e, int16_t *out) {
    int n = 0;
    auto add = [&](int16_t i) {
        for (int k = 0; k < n; k++)
            if (out[k] == i)
                return;
        out[n++] = i;
    };
    add(e);
    const open_file &f = open_file_table[e];
    for (int side = 0; side < 2; side++) {
        bool read = side == 0;
        open_file *l = vfs_entry(read ? f.lower_read : f.lower_write);
        while (l && n < OPEN_FILE_MAX) {
            int16_t i = (int16_t)(l - open_file_table);
            add(i);
            l = vfs_entry(read ? l->lower_read : l->lower_write);
        }
    }
    return n;
}

int vfs_fdetach(const char *path) {
    int16_t c = vfs_open(path, OPEN_READ | OPEN_WRITE, 0);
    if (c < 0)
        return -1;
    open_file &copy = open_file_table[c];
    if (!(copy.kind & NODE_ATTACHED)) {
        vfs_close(c);
        kernel_error_record(ERR_EXIST);
        return -1;
    }
    int16_t src = copy.self;
    vfs_close(c);  // the copy goes; the source chain stays until here
    int16_t chain[OPEN_FILE_MAX];
    int n = chain_collect(src, chain);
    chain_mark(src, false);
    for (int k = 0; k < n; k++) {  // upper entries first, so no close reaches an unlinked lower
        open_file &f = open_file_table[chain[k]];
        if (f.lower_read >= 0 || f.lower_write >= 0)
            vfs_unlink_lower(chain[k]);
        if (f.refs == 0)
            continue;
        f.readers = (f.flags & OPEN_READ) ? 1 : 0;  // the one open the chain still holds
        f.writers = (f.flags & OPEN_WRITE) ? 1 : 0;
        vfs_close(chain[k]);
    }
    return vfs_rm_attached(path) < 0 ? -1 : 0;
}

}  // namespace korvex
