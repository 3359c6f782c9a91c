// vfs_dir.cpp - directory streams, the current directory's path and file-system statistics.
//
// The entry of an open directory is its stream: its position is the file system's directory
// position, and it lives from opendir to closedir.
#include <cstring>
#include "fs/vfs.h"
#include "fs/vfs_internal.h"
#include "kernel/errors.h"
#include "kernel/process.h"

namespace korvex {

// Entry e as an open directory; null with 56 recorded when it is none.
static open_file *stream(int16_t e) {
    open_file *f = vfs_entry(e);
    if (!f || f->refs == 0 || !(f->kind & NODE_DIR)) {
        kernel_error_record(ERR_NOTDIR);
        return nullptr;
    }
    return f;
}

int16_t vfs_opendir(const char *path) {
    int16_t e = vfs_open(path, OPEN_READ, 0);
    if (e < 0) {
        kernel_error_record(ERR_NOENT);
        return -1;
    }
    if (!(open_file_table[e].kind & NODE_DIR)) {
        vfs_close(e);  // a device's close runs too: its driver may hold state for the open
        kernel_error_record(ERR_NOTDIR);
        return -1;
    }
    return e;
}

int vfs_closedir(int16_t e) {
    if (!stream(e))
        return -1;
    vfs_entry_release(e);
    return 0;
}

vfs_dirent *vfs_readdir(int16_t e, vfs_dirent *d) {
    open_file *f = stream(e);
    if (!f || !d)
        return nullptr;
    return f->fs->readdir(e, d) < 0 ? nullptr : d;
}

void vfs_rewinddir(int16_t e) {
    if (open_file *f = stream(e))
        f->fs->seek(e, 0, 0);
}

int32_t vfs_telldir(int16_t e) {
    open_file *f = stream(e);
    return f ? f->fs->telldir(e) : -1;
}

int32_t vfs_seekdir(int16_t e, int32_t position) {
    open_file *f = stream(e);
    return f ? f->fs->seekdir(e, position) : -1;
}

// Takes and loads an entry for inode; -1 when the table is full.
static int16_t take_loaded(uint32_t inode) {
    int16_t e = vfs_entry_alloc(inode, -1);
    if (e >= 0)
        vfs_load(e);
    return e;
}

// The name under which directory `parent` holds `inode`, into name; 0, or -1.
static int name_in(uint32_t parent, uint32_t inode, char *name) {
    int16_t p = take_loaded(parent);
    if (p < 0)
        return -1;
    const fs_ops *ops = open_file_table[p].fs;
    vfs_dirent d;
    int r = -1;
    while (r < 0 && ops->readdir(p, &d) >= 0)
        if (d.inode == inode && !(strcmp(d.name, ".") == 0 || strcmp(d.name, "..") == 0)) {
            memcpy(name, d.name, sizeof d.name);
            r = 0;
        }
    vfs_put(p);
    return r;
}

// The directory holding directory `inode`, as its ".." names it: into *parent; 0, or -1.
static int parent_of(uint32_t inode, uint32_t *parent) {
    int16_t e = take_loaded(inode);
    if (e < 0)
        return -1;
    const open_file &f = open_file_table[e];
    if (f.mount && f.inode == f.mount->first && f.mount->old_inode != INODE_NONE) {
        uint32_t covered = f.mount->old_inode;  // the directory the volume is mounted on
        vfs_put(e);
        if ((e = take_loaded(covered)) < 0)
            return -1;
    }
    int r = vfs_dir_find_name(e, "..", parent);
    vfs_put(e);
    return r;
}

int vfs_getcwd(char *buf, uint32_t size) {
    if (!buf || size == 0)
        return -1;
    memset(buf, 0, size);
    kernel_process *p = kernel_process_get(vfs_current_pid());
    uint32_t inode = p ? p->cwd : 0;
    if (inode == 0) {
        if (size < 2)
            return -1;
        buf[0] = '/';
        return 0;
    }
    for (int depth = 0; inode != 0 && depth < PATH_MAX_CHARS; depth++) {
        uint32_t parent;
        char name[sizeof(vfs_dirent::name)];
        if (parent_of(inode, &parent) < 0 || name_in(parent, inode, name) < 0)
            return 0;  // the path as far as it could be built
        size_t have = strlen(buf), add = strlen(name) + 1;
        if (have + add + 1 > size)
            return -1;
        memmove(buf + add, buf, have + 1);
        buf[0] = '/';
        memcpy(buf + 1, name, add - 1);
        inode = parent;
    }
    return 0;
}

int vfs_fstatvfs(int16_t e, statvfs_record *r) {
    open_file *f = vfs_entry(e);
    if (!f || f->refs == 0 || !f->mount || !r)
        return -1;
    return vfs_fs_ops_of(f->mount)->statvfs(f->mount, r);
}

int vfs_statvfs(const char *path, statvfs_record *r) {
    int16_t e;
    if (vfs_walk(path, &e, nullptr) < 0) {
        if (e >= 0)
            vfs_entry_release(e);
        kernel_error_record(ERR_NOENT);
        return -1;
    }
    int result = vfs_fstatvfs(e, r);
    vfs_entry_release(e);
    return result;
}

}  // namespace korvex
