// rootfs.cpp - the RAM root file system: tables, allocation, node contents and the
// operations on open entries.
//
// rootfs is mounted once, in slot 0 from global inode 0, so its global and local numbers are
// the same; the code still converts through the mount's first number. It keeps a file's size
// in the entry while the file is loaded: writes grow the entry's size and storing copies it
// into the inode. A directory is different: its entries are only ever changed by the directory
// operations (create, remove, rename, replace), which work on the inode itself, so the size
// of a directory is always the inode's and storing an entry never writes it back (a stale
// copy in a long-open directory entry would otherwise drop the names added meanwhile).
//
// Runs under the kernel_lock or during the start-up; the tables have no lock of their own.
#include <cstring>
#include "fs/fs_types.h"
#include "fs/rootfs/rootfs_internal.h"
#include "kernel/ktime.h"

namespace korvex {

rootfs_inode rootfs_inodes[ROOTFS_INODES];
static uint8_t s_blocks[ROOTFS_BLOCKS][ROOTFS_BLOCK];
uint8_t rootfs_bitmap[ROOTFS_BITMAP_BYTES];
static const mount_entry *s_mount;  // the mount that holds rootfs

uint32_t rootfs_first() { return s_mount ? s_mount->first : 0; }

rootfs_inode *rootfs_node(uint32_t inode) {
    uint32_t local = inode - rootfs_first();
    return local < (uint32_t)ROOTFS_INODES ? &rootfs_inodes[local] : nullptr;
}

rootfs_inode *rootfs_entry_node(int16_t e) {
    open_file *f = vfs_entry(e);
    return f ? rootfs_node(f->inode) : nullptr;
}

uint32_t rootfs_now() {
    timeval tv;
    kernel_gettimeofday(&tv, nullptr);
    return (uint32_t)tv.tv_sec;
}

int32_t rootfs_block_alloc() {
    for (int i = 0; i < ROOTFS_BITMAP_BYTES; i++) {
        if (rootfs_bitmap[i] == 0xFF)
            continue;
        for (int k = 0; k < 8; k++) {
            int b = i * 8 + k;
            if (b >= ROOTFS_BLOCKS)
                return -1;
            if (!(rootfs_bitmap[i] & (1u << k))) {
                rootfs_bitmap[i] |= (uint8_t)(1u << k);
                return b;
            }
        }
    }
    return -1;
}

void rootfs_block_free(uint32_t b) {
    if (b < (uint32_t)ROOTFS_BLOCKS)
        rootfs_bitmap[b / 8] &= (uint8_t)~(1u << (b % 8));
}

uint32_t rootfs_free_blocks() {
    uint32_t n = 0;
    for (int b = 0; b < ROOTFS_BITMAP_BYTES * 8; b++)
        n += !(rootfs_bitmap[b / 8] & (1u << (b % 8)));
    return n;
}

int32_t rootfs_inode_alloc() {
    for (int i = 0; i < ROOTFS_INODES; i++)
        if (rootfs_inodes[i].kind == 0)
            return (int32_t)(rootfs_first() + (uint32_t)i);
    return -1;
}

int32_t rootfs_node_read(const rootfs_inode *n, uint32_t *pos, uint32_t size, void *buf,
                         uint32_t count) {
    uint8_t *out = (uint8_t *)buf;
    uint32_t done = 0;
    if (size > ROOTFS_FILE_MAX)
        size = ROOTFS_FILE_MAX;
    while (done < count && *pos < size) {
        uint32_t off = *pos % ROOTFS_BLOCK;
        uint32_t chunk = ROOTFS_BLOCK - off;
        if (chunk > count - done)
            chunk = count - done;
        if (chunk > size - *pos)
            chunk = size - *pos;
        memcpy(out + done, &s_blocks[n->blocks[*pos / ROOTFS_BLOCK] % ROOTFS_BLOCKS][off], chunk);
        *pos += chunk;
        done += chunk;
    }
    return (int32_t)done;
}

int32_t rootfs_node_write(rootfs_inode *n, uint32_t *pos, uint32_t *size, const void *buf,
                          uint32_t count) {
    const uint8_t *in = (const uint8_t *)buf;
    uint32_t done = 0;
    while (done < count) {
        uint32_t p = (*pos)++;
        uint32_t k = p / ROOTFS_BLOCK, off = p % ROOTFS_BLOCK;
        if (k >= ROOTFS_NODE_BLOCKS)
            return -1;
        if ((off == 0 && p >= *size) || *size == 0) {  // the node grows into a new block
            int32_t b = rootfs_block_alloc();
            if (b < 0) {
                (*pos)--;
                break;
            }
            n->blocks[k] = (uint16_t)b;
        }
        s_blocks[n->blocks[k] % ROOTFS_BLOCKS][off] = in[done++];
        if (*pos > *size)
            *size = *pos;
    }
    return (int32_t)done;
}

uint32_t rootfs_node_cut(rootfs_inode *n, uint32_t size, uint32_t length) {
    if (size == 0 || length >= size)
        return size;
    uint32_t used = (size + ROOTFS_BLOCK - 1) / ROOTFS_BLOCK;
    for (uint32_t k = (length + ROOTFS_BLOCK - 1) / ROOTFS_BLOCK; k < used; k++)
        rootfs_block_free(n->blocks[k]);
    return length;
}

// ---------------------------------------------------------------- operations on entries
static bool is_dir(const rootfs_inode *n) { return (n->kind & NODE_DIR) != 0; }
static bool has_device(uint32_t kind) { return (kind & (NODE_DEVICE | NODE_FIFO)) != 0; }

// The size the entry works with: the entry's for a loaded file, the inode's for a directory.
static uint32_t entry_size(const open_file &f, const rootfs_inode *n) {
    return is_dir(n) ? n->size : f.size;
}

static int rootfs_init() {
    memset(rootfs_inodes, 0, sizeof rootfs_inodes);
    memset(s_blocks, 0, sizeof s_blocks);
    memset(rootfs_bitmap, 0, sizeof rootfs_bitmap);
    s_mount = nullptr;
    rootfs_inodes[0].kind = NODE_DIR;  // the root: no "." or ".." of its own
    rootfs_inodes[0].mtime = rootfs_now();
    return 0;
}

static int rootfs_nothing(mount_entry *) { return 0; }
static int rootfs_mkfs(int16_t, const mkfs_params *) { return 0; }

static int rootfs_mount(mount_entry *m) {
    m->count = ROOTFS_INODES;
    s_mount = m;
    return 0;
}

static int rootfs_statvfs(mount_entry *, statvfs_record *r) {
    *r = statvfs_record{};
    r->block_size = r->fragment_size = ROOTFS_BLOCK;
    r->blocks = ROOTFS_BITMAP_BYTES * 8;
    r->free_blocks = rootfs_free_blocks();
    r->name_max = ROOTFS_NAME_MAX;
    return 0;
}

static int rootfs_load(int16_t e) {
    open_file &f = open_file_table[e];
    const rootfs_inode *n = rootfs_node(f.inode);
    f.position = 0;
    f.kind = n ? n->kind : 0;
    f.size = n ? n->size : 0;
    f.mtime = n ? n->mtime : 0;
    if (n && has_device(n->kind))
        f.device = (int16_t)n->blocks[0];
    return 0;
}

static int rootfs_store(int16_t e) {
    open_file &f = open_file_table[e];
    rootfs_inode *n = rootfs_node(f.inode);
    if (n && f.kind != 0 && n->kind != 0) {  // an entry never loaded has nothing to give back
        if (!is_dir(n))
            n->size = (uint16_t)f.size;
        if (f.state & ENTRY_MODIFIED)
            n->mtime = rootfs_now();
        if (has_device(f.kind))
            n->blocks[0] = (uint16_t)f.device;
    }
    f.position = 0;
    f.kind = 0;
    f.size = 0;
    return 0;
}

static int32_t rootfs_read(int16_t e, void *buf, uint32_t count) {
    open_file &f = open_file_table[e];
    rootfs_inode *n = rootfs_node(f.inode);
    if (!n || n->kind == 0)
        return -1;
    return rootfs_node_read(n, &f.position, entry_size(f, n), buf, count);
}

static int32_t rootfs_write(int16_t e, const void *buf, uint32_t count) {
    open_file &f = open_file_table[e];
    rootfs_inode *n = rootfs_node(f.inode);
    if (!n || n->kind == 0 || is_dir(n))
        return -1;
    int32_t r = rootfs_node_write(n, &f.position, &f.size, buf, count);
    if (r >= 0)
        f.state |= ENTRY_MODIFIED;
    return r;
}

static int32_t rootfs_seek(int16_t e, int32_t offset, int whence) {
    open_file &f = open_file_table[e];
    rootfs_inode *n = rootfs_node(f.inode);
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = f.position; break;
    case 2: base = n ? entry_size(f, n) : f.size; break;
    default: return -1;
    }
    int64_t p = base + offset;
    if (p < 0 || p > INT32_MAX)
        return -1;
    f.position = (uint32_t)p;
    return (int32_t)p;
}

static int rootfs_truncate(int16_t e, uint32_t length) {
    open_file &f = open_file_table[e];
    rootfs_inode *n = rootfs_node(f.inode);
    if (!n || n->kind == 0)
        return -1;
    uint32_t size = f.kind ? entry_size(f, n) : n->size;  // a loaded file's size is the entry's
    size = rootfs_node_cut(n, size, length);
    n->size = (uint16_t)size;
    f.size = size;
    f.position = size;
    return 0;
}

static int rootfs_set_device(int16_t, uint32_t inode, int32_t device) {
    rootfs_inode *n = rootfs_node(inode);
    if (!n || n->kind == 0)
        return -1;
    n->blocks[0] = (uint16_t)device;
    return 0;
}

constexpr fs_ops rootfs_ops = [] {
    fs_ops o{};
    o.init = rootfs_init;
    o.check = rootfs_nothing;
    o.mkfs = rootfs_mkfs;
    o.mount = rootfs_mount;
    o.umount = rootfs_nothing;
    o.statvfs = rootfs_statvfs;
    o.replace_inode = rootfs_replace_inode;
    o.readdir = rootfs_readdir;
    o.telldir = rootfs_telldir;
    o.seekdir = rootfs_seekdir;
    o.lookup = rootfs_lookup;
    o.set_device = rootfs_set_device;
    o.create = rootfs_create;
    o.load_inode = rootfs_load;
    o.store_inode = rootfs_store;
    o.read = rootfs_read;
    o.write = rootfs_write;
    o.seek = rootfs_seek;
    o.truncate = rootfs_truncate;
    o.remove = rootfs_remove;
    o.rename = rootfs_rename;
    return o;
}();

}  // namespace korvex
