// ufs.h - the ufs volume format and its file operations, over any byte-addressed device.
//
// A ufs volume is a header, the block and inode bitmaps, an inode table of 18-byte records and
// a data area of fixed-size blocks. Version "ufs 1.5" (32-bit header sizes) is the one formatting
// writes; "ufs 1.4" (16-bit sizes) volumes are mounted, read and updated but never created.
//
// The layer reaches its device only through a ufs_device record: read and write at a byte offset,
// plus the device's size. The kernel fills it with the device entry's seek, read and write; the
// host tool mkufs fills it with a file. Everything else is plain functions over a mounted volume
// (ufs_volume) and over the in-core copy of one node (ufs_file), which the VFS copies to and
// from its open-file entry around each call.
//
// Results: >= 0 is success (a count, an inode number), a negative number is the negated system
// error number (-29 device transfer failed, -37 name too long, -51 no space, -44 no such name,
// -28 invalid argument). A failed device transfer is always reported, never counted as done.
//
// Power cuts: every update orders its device writes so that a cut at any one of them leaves at
// worst blocks or inodes marked used that nothing names: a number is marked in the bitmap before
// anything names it, and released only after the inode and the directory record that named it
// have been written without it. A record that the cut leaves in the middle of a directory
// removal can be there twice; ufs_remove drops every record naming the node.
//
// Concurrency: the layer keeps shared block buffers and a pool of bitmap copies. Callers
// serialise every call (the kernel lock in the firmware; one thread in the host tool).
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvex {

// System error numbers the layer returns, negated.
constexpr int UFS_ERR_INVALID = 28;
constexpr int UFS_ERR_IO = 29;
constexpr int UFS_ERR_NAME_TOO_LONG = 37;
constexpr int UFS_ERR_NOT_FOUND = 44;
constexpr int UFS_ERR_NO_SPACE = 51;

constexpr uint32_t UFS_INODE_SIZE = 18;        // bytes of one inode record
constexpr uint32_t UFS_DIRENT_SIZE = 32;       // bytes of one directory record
constexpr int UFS_NAME_MAX = 30;               // characters of a name
constexpr uint32_t UFS_BLOCK_SIZE_MAX = 512;   // largest block size a mount accepts

// max_size of a volume of block size b (at most UFS_BLOCK_SIZE_MAX): what the first block and
// the single- and double-indirect blocks map; a file holds at most max_size - 1 bytes.
constexpr uint32_t ufs_max_size_of(uint32_t b) { return b + b * b / 2 + b * b * b / 4; }
constexpr uint16_t UFS_NO_BLOCK = 0xFFFF;      // block number meaning "no block"
constexpr uint32_t UFS_BLOCKS_MAX = 65535;     // block numbers 0..65534 are addressable
constexpr uint32_t UFS_INODES_MAX = 65536;     // local inode numbers are 16-bit
constexpr uint32_t UFS_BITMAP_MAX = (UFS_BLOCKS_MAX / 8 + 1) + (UFS_INODES_MAX / 8 + 1);
constexpr int UFS_VOLUME_MAX = 8;              // volumes mounted at once (bitmap copies)

// Node kinds as stored in an inode record (the system's node_kind values).
constexpr uint32_t UFS_KIND_FILE = 0x01;
constexpr uint32_t UFS_KIND_BLOCK_DEV = 0x02;
constexpr uint32_t UFS_KIND_CHAR_DEV = 0x04;
constexpr uint32_t UFS_KIND_DIR = 0x08;
constexpr uint32_t UFS_KIND_FIFO = 0x10;
constexpr uint32_t UFS_KIND_ATTACHED = 0x20;

// The device a volume lives on. read and write move up to count bytes at byte offset off and
// return the bytes moved (fewer is allowed, the layer repeats) or a negative number on failure;
// a transfer that moves nothing is a failure. now stamps modification times.
struct ufs_device {
    long (*read)(void *ctx, uint32_t off, void *buf, uint32_t count);
    long (*write)(void *ctx, uint32_t off, const void *buf, uint32_t count);
    void *ctx;
    uint32_t size;        // bytes the device presents; 0 when unknown (no bound applied)
    uint32_t (*now)();    // seconds since 1970 (the kernel clock, or the build time)
};

// The geometry of a mounted volume: the five header sizes, the block size, the RAM copy of the
// bitmap area and the device offsets of the three areas (the ten words of the mount's fs_super).
struct ufs_super {
    uint32_t bitmap_size;        // block-bitmap size + inode-bitmap size
    uint32_t block_bitmap_size;  // block count / 8 + 1
    uint32_t inode_bitmap_size;  // inode count / 8 + 1
    uint32_t inode_table_size;   // inode count x 18
    uint32_t data_size;          // block count x block size
    uint32_t block_size;
    uint8_t *bitmap;             // block bitmap, then inode bitmap; null while not mounted
    uint32_t bitmap_offset;
    uint32_t inode_table_offset;
    uint32_t data_offset;
};

struct ufs_version;

// A mounted volume. Filled by ufs_mount, read by every other call, released by ufs_umount.
struct ufs_volume {
    ufs_device dev;
    const ufs_version *version;
    uint32_t first;         // first global inode number: global = first + local
    uint32_t inode_count;   // inode-table size / 18
    uint32_t block_count;   // data-area size / block size
    uint32_t block_limit;   // blocks below this number lie inside the device; only they are used
    uint32_t max_size;      // b + b*b/2 + b*b*b/4: a file holds at most max_size - 1 bytes
    uint32_t range;         // bytes one index block covers, b * (b / 2)
    ufs_super super;
};

// The in-core copy of one node, as the VFS's open-file entry holds it.
struct ufs_file {
    uint32_t inode;      // global inode number
    uint32_t kind;       // node kind; 0 while not loaded
    uint32_t size;       // bytes
    uint32_t position;   // byte offset; for a directory a multiple of 32
    uint32_t mtime;      // Unix seconds
    int32_t device;      // device or fifo number of device and fifo nodes (-1 none)
    bool modified;       // contents changed through this copy: storing stamps the time
};

// What ufs_statvfs reports (the order of the system's statvfs record).
struct ufs_stats {
    uint32_t block_size, fragment_size, blocks, free_blocks, available_blocks;
    uint32_t nodes, free_nodes, available_nodes, id, flags, name_max;
};

// Where a byte offset of a file lies: the double-indirect position (-1 unless the offset is in
// the double-indirect range), the index position in the single-indirect or second-level block
// (-1 in the first block) and the byte within the data block.
struct ufs_map {
    int32_t dbl;
    int32_t index;
    int32_t byte;
};

// --- versions and the volume header (ufs_version.cpp)
const ufs_version *ufs_find_version(const ufs_device *dev);
const ufs_version *ufs_version_by_name(const char *text);
const char *ufs_version_text(const ufs_version *v);

// --- mounting (ufs_mount.cpp)
// Reads the header and the bitmaps of the volume on dev into vol; first is the volume's first
// global inode number. 0, or negative (unknown version, bad header, unreadable, no bitmap copy).
int ufs_mount(ufs_volume *vol, const ufs_device *dev, uint32_t first);
// Writes the bitmap copy back when it differs from the device and releases it. 0, or -29.
int ufs_umount(ufs_volume *vol);
int ufs_statvfs(const ufs_volume *vol, ufs_stats *out);
// A new start of the system: no volume is mounted any more, every bitmap copy is free again
// (volumes of an earlier start are forgotten, not written back).
void ufs_forget_volumes();

// --- allocation (ufs_alloc.cpp): the lowest free number, written through to the device
int32_t ufs_block_alloc(ufs_volume *vol);                 // block number, -51 or -29
int ufs_block_free(ufs_volume *vol, uint32_t block);      // 0xFFFF is ignored
int32_t ufs_inode_alloc(ufs_volume *vol);                 // global inode number, -51 or -29
int ufs_inode_free(ufs_volume *vol, uint32_t inode);
uint32_t ufs_free_blocks(const ufs_volume *vol);          // blocks the allocator can hand out

// --- block map (ufs_map.cpp)
ufs_map ufs_block_map(uint32_t block_size, uint32_t range, uint32_t offset);

// --- file contents and in-core nodes (ufs_file.cpp)
int ufs_load_inode(ufs_volume *vol, ufs_file *f);
int ufs_store_inode(ufs_volume *vol, ufs_file *f);
long ufs_read(ufs_volume *vol, ufs_file *f, void *buf, uint32_t count);
long ufs_write(ufs_volume *vol, ufs_file *f, const void *buf, uint32_t count);
long ufs_seek(ufs_volume *vol, ufs_file *f, int32_t offset, int whence);
int ufs_truncate(ufs_volume *vol, ufs_file *f, uint32_t length);

// --- directories (ufs_dir.cpp); directories are named by global inode number
int32_t ufs_lookup(ufs_volume *vol, uint32_t dir, const char *name);
int32_t ufs_create(ufs_volume *vol, uint32_t dir, const char *name, uint32_t kind);
int ufs_remove(ufs_volume *vol, uint32_t dir, uint32_t inode);
int ufs_rename(ufs_volume *vol, uint32_t dir, const char *old_name, const char *new_name);
int ufs_replace_inode(ufs_volume *vol, uint32_t dir, uint32_t old_inode, uint32_t new_inode);
int ufs_set_device(ufs_volume *vol, uint32_t inode, int32_t device);
int ufs_readdir(ufs_volume *vol, ufs_file *dir, char name[UFS_NAME_MAX + 1], uint32_t *inode);
long ufs_telldir(const ufs_file *dir);
long ufs_seekdir(ufs_volume *vol, ufs_file *dir, long index);

// --- whole volumes (ufs_makefs.cpp, ufs_check.cpp)
// Writes an empty "ufs 1.5" volume: node_count inodes, block_size bytes per block (16..1024,
// others become 32), *block_count lowered to what fits on device_size bytes. 0 or negative.
int ufs_makefs(const ufs_device *dev, uint32_t node_count, uint32_t *block_count,
               uint32_t block_size, uint32_t device_size);
// Adds missing bitmap marks of a mounted volume. 0 when nothing was missing, -1 after a repair
// or on damage it cannot repair, -29 when an inode record cannot be read.
int ufs_check(ufs_volume *vol);

}  // namespace korvex
