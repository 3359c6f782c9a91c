// rootfs_internal.h - the RAM root's tables and node I/O, shared by its two files.
//
// 128 inodes, 256 data blocks of 32 bytes and a block bitmap, all static and empty at every
// start. A node holds at most 1024 bytes in 32 direct blocks; device, fifo and attached nodes
// keep their device number in blocks[0] instead. A directory is a packed array of entries
// {global inode, 8-byte name}: 10 bytes with a 16-bit inode in korvex-app, 12 with a 32-bit one
// in korvex-boot; directory positions count whole entries in both.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include "fs/vfs.h"
#include "kernel/image_config.h"

namespace korvex {

constexpr int ROOTFS_INODES = 128;
constexpr int ROOTFS_BLOCKS = 256;
constexpr uint32_t ROOTFS_BLOCK = 32;
constexpr uint32_t ROOTFS_NODE_BLOCKS = 32;
constexpr uint32_t ROOTFS_FILE_MAX = ROOTFS_BLOCK * ROOTFS_NODE_BLOCKS;  // 1024 bytes
constexpr int ROOTFS_BITMAP_BYTES = 33;   // 264 bits; blocks 256..263 do not exist
constexpr int ROOTFS_NAME_MAX = 8;
constexpr uint32_t ROOTFS_DIRENT = IMAGE_BOOT ? 12 : 10;
using rootfs_dirent_inode = std::conditional_t<IMAGE_BOOT, uint32_t, uint16_t>;

struct rootfs_inode {
    uint16_t kind;  // node kind; 0 free
    uint16_t size;  // bytes
    uint32_t mtime;
    uint16_t blocks[ROOTFS_NODE_BLOCKS];  // blocks[k]: bytes k*32..k*32+31; or the device number
};

struct rootfs_dirent {
    rootfs_dirent_inode inode;   // global
    char name[ROOTFS_NAME_MAX];  // zero-terminated when shorter than 8
};
static_assert(sizeof(rootfs_dirent) == ROOTFS_DIRENT && offsetof(rootfs_dirent, name) == ROOTFS_DIRENT - 8,
              "the directory record");

extern rootfs_inode rootfs_inodes[ROOTFS_INODES];
extern uint8_t rootfs_bitmap[ROOTFS_BITMAP_BYTES];

// The node of a global inode number, null outside the file system.
rootfs_inode *rootfs_node(uint32_t inode);
// The node of an entry's inode, null outside the file system.
rootfs_inode *rootfs_entry_node(int16_t e);
uint32_t rootfs_first();
uint32_t rootfs_now();

int32_t rootfs_block_alloc();  // lowest clear bit below 256, or -1
void rootfs_block_free(uint32_t b);
int32_t rootfs_inode_alloc();  // lowest free inode as a global number, or -1
uint32_t rootfs_free_blocks(); // clear bits among the 264

// Node contents from *pos: read up to count bytes below size; write byte by byte, allocating
// blocks at the end of the node, growing *size. The write gives the bytes written, -1 when it
// reaches 1024 bytes (what came before stays), fewer when no block is free.
int32_t rootfs_node_read(const rootfs_inode *n, uint32_t *pos, uint32_t size, void *buf,
                         uint32_t count);
int32_t rootfs_node_write(rootfs_inode *n, uint32_t *pos, uint32_t *size, const void *buf,
                          uint32_t count);
// Cuts a node to length bytes (never longer), releasing the blocks wholly beyond it; the
// resulting size.
uint32_t rootfs_node_cut(rootfs_inode *n, uint32_t size, uint32_t length);

// The directory operations of fs_ops (rootfs_dir.cpp).
int rootfs_replace_inode(int16_t dir, uint32_t from, uint32_t to);
int rootfs_readdir(int16_t dir, vfs_dirent *d);
int32_t rootfs_telldir(int16_t dir);
int32_t rootfs_seekdir(int16_t dir, int32_t index);
int32_t rootfs_lookup(int16_t dir, const char *name);
int32_t rootfs_create(int16_t dir, const char *name, uint32_t kind);
int rootfs_remove(int16_t dir, int16_t node);
int rootfs_rename(int16_t dir, const char *old_name, const char *new_name);

}  // namespace korvex
