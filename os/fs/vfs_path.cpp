// vfs_path.cpp - truncating, removing and renaming nodes, changing directory, node status.
//
// Each function walks its path into entries and releases them before it returns. A node that
// is held open through another entry is neither removed nor renamed (26): the file system
// would free its inode and blocks under the open entry, and the open entry's last close would
// then write its size into whatever node took the inode next.
#include <cstring>
#include "fs/vfs.h"
#include "fs/vfs_internal.h"
#include "kernel/errors.h"
#include "kernel/process.h"

namespace korvex {

bool vfs_node_is_open(int16_t e) {
    const open_file &f = open_file_table[e];
    for (int i = 0; i < OPEN_FILE_MAX; i++) {
        const open_file &o = open_file_table[i];
        if (i != e && o.refs != 0 && o.inode == f.inode && (o.readers || o.writers || o.reader || o.writer))
            return true;
    }
    return false;
}

// Walks and loads a path: the entry, or -1 with 44 recorded (the walk's entry released).
static int16_t walk_load(const char *path) {
    int16_t e;
    if (vfs_walk(path, &e, nullptr) < 0) {
        if (e >= 0)
            vfs_entry_release(e);
        kernel_error_record(ERR_NOENT);
        return -1;
    }
    vfs_load(e);
    return e;
}

static int fail_put(int16_t e, int error) {
    vfs_put(e);
    kernel_error_record(error);
    return -1;
}

static bool is_dot_name(const char *path) {
    return path && (strcmp(path, ".") == 0 || strcmp(path, "..") == 0);
}

int vfs_ftruncate(int16_t e, uint32_t length) {
    open_file *f = vfs_entry(e);
    if (!f || f->refs == 0) {
        kernel_error_record(ERR_BADF);
        return -1;
    }
    if (!(f->kind & NODE_FILE)) {  // a directory's entries, a device's number: never cut
        kernel_error_record(f->kind & NODE_DIR ? ERR_ISDIR : ERR_NOTSUP);
        return -1;
    }
    f->fs->truncate(e, length);
    return 0;
}

int vfs_truncate(const char *path, uint32_t length) {
    int16_t e = walk_load(path);
    if (e < 0)
        return -1;
    int r = vfs_ftruncate(e, length);
    vfs_put(e);
    return r;
}

// Removes the loaded node e through its parent directory; e is stored and released.
static int remove_node(int16_t e) {
    if (vfs_node_is_open(e))
        return fail_put(e, ERR_INUSE);
    int16_t parent = vfs_entry_alloc(open_file_table[e].parent_inode, -1);
    if (parent < 0) {
        vfs_put(e);
        return -1;
    }
    int r = open_file_table[e].fs->remove(parent, e);
    vfs_put(e);
    vfs_entry_release(parent);
    return r;
}

// Removes a node that is not a directory; `attached` admits attached device nodes too.
static int rm_node(const char *path, bool attached) {
    if (is_dot_name(path))
        return -1;
    int16_t e = walk_load(path);
    if (e < 0)
        return -1;
    uint32_t kind = open_file_table[e].kind;
    if (kind & NODE_DIR)
        return fail_put(e, ERR_ISDIR);
    if (!(kind & (NODE_FILE | NODE_FIFO)) && !(attached && (kind & NODE_ATTACHED)))
        return fail_put(e, ERR_NOTFILE);
    return remove_node(e);
}

int vfs_rm(const char *path) { return rm_node(path, false); }
int vfs_rm_attached(const char *path) { return rm_node(path, true); }

// Whether directory e holds any name besides "." and "..".
static bool dir_has_entries(int16_t e) {
    const fs_ops *ops = open_file_table[e].fs;
    ops->seek(e, 0, 0);
    vfs_dirent d;
    while (ops->readdir(e, &d) >= 0)
        if (!is_dot_name(d.name))
            return true;
    return false;
}

static bool is_mounted_on(uint32_t inode) {
    for (const mount_entry &m : mount_table)
        if (m.super && m.first == inode)
            return true;
    return false;
}

int vfs_rmdir(const char *path) {
    if (is_dot_name(path))
        return -1;
    int16_t e = walk_load(path);
    if (e < 0)
        return -1;
    if (!(open_file_table[e].kind & NODE_DIR))
        return fail_put(e, ERR_NOTDIR);
    if (dir_has_entries(e))
        return fail_put(e, ERR_NOTEMPTY);
    if (is_mounted_on(open_file_table[e].inode))
        return fail_put(e, ERR_PERM);
    return remove_node(e);
}

int vfs_remove(const char *path) {
    int16_t e = walk_load(path);
    if (e < 0)
        return -1;
    uint32_t kind = open_file_table[e].kind;
    vfs_put(e);
    if (kind & (NODE_FILE | NODE_FIFO))
        return vfs_rm(path);
    if (kind & NODE_DIR)
        return vfs_rmdir(path);
    kernel_error_record(ERR_NOTFILE);
    return -1;
}

// The directory that is to hold the new name of a rename: its inode into *parent; 0, or -1.
static int rename_target(const char *path, uint32_t *parent) {
    int16_t e;
    if (vfs_walk(path, &e, nullptr) == 0) {
        vfs_entry_release(e);
        kernel_error_record(ERR_EXIST);
        return -1;
    }
    if (e < 0)
        return -1;
    if (!vfs_walk_name_is_last()) {
        vfs_entry_release(e);
        kernel_error_record(ERR_NOENT);
        return -1;
    }
    vfs_load(e);
    if (!(open_file_table[e].kind & NODE_DIR))
        return fail_put(e, ERR_NOTDIR);
    *parent = open_file_table[e].inode;
    vfs_put(e);
    return 0;
}

int vfs_rename(const char *old_path, const char *new_path) {
    if (!old_path || !new_path || is_dot_name(old_path) || is_dot_name(new_path)) {
        kernel_error_record(ERR_PERM);
        return -1;
    }
    const char *old_name = vfs_last_component(old_path);
    const char *new_name = vfs_last_component(new_path);
    if (!*old_name || !*new_name) {
        kernel_error_record(ERR_INVAL);
        return -1;
    }
    uint32_t parent;
    if (rename_target(new_path, &parent) < 0)
        return -1;
    int16_t e = walk_load(old_path);
    if (e < 0)
        return -1;
    const open_file &f = open_file_table[e];
    if (f.parent_inode != parent)
        return fail_put(e, ERR_NOTSUP);
    if (vfs_node_is_open(e))
        return fail_put(e, ERR_INUSE);
    if (!(f.kind & (NODE_FILE | NODE_DIR)))
        return fail_put(e, ERR_NOTSUP);
    int16_t d = vfs_entry_alloc(parent, -1);
    if (d < 0) {
        vfs_put(e);
        return -1;
    }
    vfs_load(d);
    int r = f.fs->rename(d, old_name, new_name);
    vfs_put(e);
    vfs_put(d);
    return r;
}

int vfs_chdir(const char *path) {
    int16_t e = walk_load(path);
    if (e < 0)
        return -1;
    if (!(open_file_table[e].kind & NODE_DIR))
        return fail_put(e, ERR_NOTDIR);
    if (kernel_process *p = kernel_process_get(vfs_current_pid()))
        p->cwd = open_file_table[e].inode;
    vfs_put(e);
    return 0;
}

int vfs_fstat(int16_t e, stat_record *r) {
    const open_file &f = open_file_table[e];
    r->device = (f.kind & NODE_DEVICE) ? f.device : -1;
    r->inode = f.inode;
    r->kind = (uint16_t)f.kind;
    r->size = f.size;
    r->atime = r->mtime = r->ctime = f.mtime;
    return 0;
}

int vfs_stat(const char *path, stat_record *r) {
    int16_t e = walk_load(path);
    if (e < 0)
        return -1;
    vfs_fstat(e, r);
    vfs_put(e);
    return 0;
}

}  // namespace korvex
