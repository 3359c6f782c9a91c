// rootfs_dir.cpp - the RAM root's directories: lookup, listing, creating, removing, renaming
// and the mount-point rewrite.
//
// The operations work on the directory's inode and its own size, not on the caller's entry,
// so that they never disturb an entry that a program holds open on the same directory. A
// create first checks that the directory and the volume have room for everything it will
// write, so that a full directory (102 names in 1024 bytes, 85 in korvex-boot) or a full volume
// leaves the directory and the inode table as they were (51).
#include <cstring>
#include "fs/rootfs/rootfs_internal.h"
#include "kernel/errors.h"

namespace korvex {

static uint32_t dir_count(const rootfs_inode *d) { return d->size / ROOTFS_DIRENT; }

static void dir_get(const rootfs_inode *d, uint32_t index, rootfs_dirent *out) {
    uint32_t pos = index * ROOTFS_DIRENT;
    rootfs_node_read(d, &pos, d->size, out, ROOTFS_DIRENT);
}

// Writes a record at index (index == count appends). Bytes written, or -1.
static int32_t dir_put(rootfs_inode *d, uint32_t index, const rootfs_dirent &rec) {
    uint32_t pos = index * ROOTFS_DIRENT, size = d->size;
    int32_t r = rootfs_node_write(d, &pos, &size, &rec, ROOTFS_DIRENT);
    d->size = (uint16_t)size;
    return r;
}

static bool name_fits(const char *name) { return strlen(name) <= (size_t)ROOTFS_NAME_MAX; }

static bool name_is(const rootfs_dirent &rec, const char *name) {
    return name_fits(name) && strncmp(rec.name, name, ROOTFS_NAME_MAX) == 0;
}

static rootfs_dirent record(uint32_t inode, const char *name) {
    rootfs_dirent rec{};
    rec.inode = (rootfs_dirent_inode)inode;
    size_t n = strlen(name);
    memcpy(rec.name, name, n < (size_t)ROOTFS_NAME_MAX ? n : (size_t)ROOTFS_NAME_MAX);
    return rec;
}

// The directory node of entry e, or null when it is none.
static rootfs_inode *dir_node(int16_t e) {
    rootfs_inode *d = rootfs_entry_node(e);
    return d && (d->kind & NODE_DIR) ? d : nullptr;
}

// The index of the first record matching `name` (or, with name null, `inode`); -1 when none.
static int32_t dir_find(const rootfs_inode *d, const char *name, uint32_t inode) {
    rootfs_dirent rec;
    for (uint32_t i = 0; i < dir_count(d); i++) {
        dir_get(d, i, &rec);
        if (name ? name_is(rec, name) : rec.inode == (rootfs_dirent_inode)inode)
            return (int32_t)i;
    }
    return -1;
}

int32_t rootfs_lookup(int16_t dir, const char *name) {
    rootfs_inode *d = dir_node(dir);
    int32_t i = d ? dir_find(d, name, 0) : -1;
    if (i < 0)
        return -1;
    rootfs_dirent rec;
    dir_get(d, (uint32_t)i, &rec);
    return (int32_t)rec.inode;  // 16 bits unsigned: the wide range's first number is 65535
}

int rootfs_readdir(int16_t dir, vfs_dirent *out) {
    open_file &f = open_file_table[dir];
    rootfs_inode *d = dir_node(dir);
    if (!d || f.position + ROOTFS_DIRENT > d->size)
        return -1;
    rootfs_dirent rec;
    rootfs_node_read(d, &f.position, d->size, &rec, ROOTFS_DIRENT);
    memset(out->name, 0, sizeof out->name);
    memcpy(out->name, rec.name, ROOTFS_NAME_MAX);
    out->inode = rec.inode;
    return 0;
}

int32_t rootfs_telldir(int16_t dir) { return (int32_t)(open_file_table[dir].position / ROOTFS_DIRENT); }

int32_t rootfs_seekdir(int16_t dir, int32_t index) {
    if (index < 0 || index > (int32_t)(ROOTFS_FILE_MAX / ROOTFS_DIRENT))
        return -1;
    open_file_table[dir].position = (uint32_t)index * ROOTFS_DIRENT;
    return index;
}

int rootfs_replace_inode(int16_t dir, uint32_t from, uint32_t to) {
    rootfs_inode *d = dir_node(dir);
    int32_t i = d ? dir_find(d, nullptr, from) : -1;
    if (i < 0)
        return -1;
    rootfs_dirent rec;
    dir_get(d, (uint32_t)i, &rec);
    rec.inode = (rootfs_dirent_inode)to;
    return dir_put(d, (uint32_t)i, rec) < 0 ? -1 : 0;
}

int rootfs_rename(int16_t dir, const char *old_name, const char *new_name) {
    if (!name_fits(new_name)) {
        kernel_error_record(ERR_NAMETOOLONG);
        return -1;
    }
    rootfs_inode *d = dir_node(dir);
    int32_t i = d ? dir_find(d, old_name, 0) : -1;
    if (i < 0)
        return -1;
    rootfs_dirent rec;
    dir_get(d, (uint32_t)i, &rec);
    rootfs_dirent renamed = record(rec.inode, new_name);
    return dir_put(d, (uint32_t)i, renamed) < 0 ? -1 : 0;
}

// Blocks a node of `size` bytes needs more to hold `add` bytes more.
static uint32_t blocks_to_grow(uint32_t size, uint32_t add) {
    auto blocks = [](uint32_t n) { return (n + ROOTFS_BLOCK - 1) / ROOTFS_BLOCK; };
    return blocks(size + add) - blocks(size);
}

int32_t rootfs_create(int16_t dir, const char *name, uint32_t kind) {
    if (!name_fits(name)) {
        kernel_error_record(ERR_NAMETOOLONG);
        return -1;
    }
    rootfs_inode *d = dir_node(dir);
    if (!d)
        return -1;
    bool subdir = kind & NODE_DIR;
    uint32_t need = blocks_to_grow(d->size, ROOTFS_DIRENT) + (subdir ? 1 : 0);
    int32_t inode = rootfs_inode_alloc();
    if (d->size + ROOTFS_DIRENT > ROOTFS_FILE_MAX || rootfs_free_blocks() - 8 < need || inode < 0) {
        kernel_error_record(ERR_NOSPC);
        return -1;
    }
    rootfs_inode *n = rootfs_node((uint32_t)inode);
    *n = rootfs_inode{};
    n->kind = (uint16_t)kind;
    n->mtime = rootfs_now();
    uint32_t parent = open_file_table[dir].inode;
    dir_put(d, dir_count(d), record((uint32_t)inode, name));
    d->mtime = n->mtime;
    if (subdir) {
        dir_put(n, 0, record((uint32_t)inode, "."));
        dir_put(n, 1, record(parent, ".."));
    }
    return inode;
}

int rootfs_remove(int16_t dir, int16_t node) {
    rootfs_inode *d = dir_node(dir);
    uint32_t inode = open_file_table[node].inode;
    rootfs_inode *n = rootfs_node(inode);
    int32_t i = d && n ? dir_find(d, nullptr, inode) : -1;
    if (i < 0)
        return -1;
    rootfs_dirent last;
    dir_get(d, dir_count(d) - 1, &last);
    dir_put(d, (uint32_t)i, last);
    if (!(n->kind & (NODE_DEVICE | NODE_FIFO)))  // blocks[0] of those is a device number
        rootfs_node_cut(n, n->size, 0);
    n->kind = 0;
    n->size = 0;
    d->size = (uint16_t)rootfs_node_cut(d, d->size, d->size - ROOTFS_DIRENT);
    d->mtime = rootfs_now();
    return 0;
}

}  // namespace korvex
