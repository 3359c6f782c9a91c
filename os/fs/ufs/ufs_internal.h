// ufs_internal.h - on-device records and the helpers the ufs files share.
//
// Every multi-byte number on the device is little-endian; records are encoded and decoded byte by
// byte so that their layout does not depend on the compiler. All helpers report a failed device
// transfer as -UFS_ERR_IO.
#pragma once
#include <cstdint>
#include "fs/ufs/ufs.h"

namespace korvex {

// One inode record (18 bytes on the device, in this field order).
struct ufs_inode {
    uint16_t kind;
    uint32_t size;
    uint16_t reserved;   // no operation sets it; written as found (0 on new nodes)
    uint32_t mtime;
    uint16_t first;      // first data block, or the device/fifo number of special nodes
    uint16_t single;     // single-indirect block
    uint16_t dbl;        // double-indirect block
};

void ufs_inode_decode(const uint8_t raw[UFS_INODE_SIZE], ufs_inode *ip);
void ufs_inode_encode(const ufs_inode *ip, uint8_t raw[UFS_INODE_SIZE]);

// One directory record as it lies on the device.
struct ufs_dirent {
    uint16_t ino;                // local inode number
    char name[UFS_NAME_MAX];     // zero-terminated when shorter than 30 characters
};
static_assert(sizeof(ufs_dirent) == UFS_DIRENT_SIZE, "on-device directory record");
static_assert(offsetof(ufs_dirent, name) == 2, "on-device directory record");

// The version descriptor: only the header layout differs between the versions.
struct ufs_version {
    const char *text;          // 7 characters on the device, no terminator
    uint16_t inode_size;       // 18 in both versions
    uint32_t header_size;      // 19 ("ufs 1.4") or 29 ("ufs 1.5")
    bool wide;                 // header sizes are u32 (else u16)
};
constexpr uint32_t UFS_VERSION_TEXT_SIZE = 7;

// The version's header: write it from vol->super (and zero the bitmap area), or read and check
// it into vol->super and read the bitmap area into a new bitmap copy. 0 or negative.
int ufs_write_header(ufs_volume *vol);
int ufs_read_header(ufs_volume *vol, const ufs_version *v);
// Writes the bitmap copy back when the device's bitmaps differ, then releases it. 0 or -29.
int ufs_sync_bitmaps(ufs_volume *vol);

// Device transfers of exactly count bytes: 0 or -29.
int ufs_dev_read(const ufs_device *dev, uint32_t off, void *buf, uint32_t count);
int ufs_dev_write(const ufs_device *dev, uint32_t off, const void *buf, uint32_t count);

// Records and blocks of a mounted volume (inode numbers global): 0, -29, or -28 for a number
// outside the volume.
int ufs_read_inode(const ufs_volume *vol, uint32_t inode, ufs_inode *ip);
int ufs_write_inode(const ufs_volume *vol, uint32_t inode, const ufs_inode *ip);
int ufs_read_block(const ufs_volume *vol, void *buf, uint32_t block);
int ufs_write_block(const ufs_volume *vol, const void *buf, uint32_t block);
int ufs_write_block_bitmap_byte(const ufs_volume *vol, uint32_t index);
int ufs_write_inode_bitmap_byte(const ufs_volume *vol, uint32_t index);

// The bitmap copies of mounted volumes come from a fixed pool.
uint8_t *ufs_bitmap_get(uint32_t size);   // zeroed, or null when the pool is empty or too small
void ufs_bitmap_put(uint8_t *bitmap);

inline uint8_t *ufs_block_bitmap(const ufs_volume *vol) { return vol->super.bitmap; }
inline uint8_t *ufs_inode_bitmap(const ufs_volume *vol) {
    return vol->super.bitmap + vol->super.block_bitmap_size;
}
inline bool ufs_bit_is_set(const uint8_t *map, uint32_t n) { return map[n / 8] & (1u << (n % 8)); }

// Little-endian fields and index-block entries.
inline uint16_t ufs_get16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t ufs_get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void ufs_put16(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void ufs_put32(uint8_t *p, uint32_t v) {
    ufs_put16(p, v);
    ufs_put16(p + 2, v >> 16);
}

// The index blocks one operation holds, each read once per change of block.
struct ufs_index_cache {
    uint16_t single_no, dbl_no, second_no;   // UFS_NO_BLOCK: nothing held
    uint8_t single[UFS_BLOCK_SIZE_MAX], dbl[UFS_BLOCK_SIZE_MAX], second[UFS_BLOCK_SIZE_MAX];
};
void ufs_index_cache_reset(ufs_index_cache *c);
// Makes *held_no hold block no (reading it into buf when it changes). 0 or negative.
int ufs_index_hold(const ufs_volume *vol, uint16_t *held_no, uint8_t *buf, uint16_t no);
// The data block that holds byte offset of the node (read path: no allocation). A missing block
// where the size says one must be is damage: -29.
int32_t ufs_data_block(const ufs_volume *vol, const ufs_inode *ip, uint32_t offset,
                       ufs_index_cache *c);

// Start of the byte range a slot covers: the slot of offset o is the block that holds o.
inline uint32_t ufs_slot_start(uint32_t offset, const ufs_map &m) { return offset - m.byte; }

// Local number of a global inode, or -1 outside the volume.
inline int32_t ufs_local(const ufs_volume *vol, uint32_t inode) {
    uint32_t local = inode - vol->first;
    return inode >= vol->first && local < vol->inode_count ? int32_t(local) : -1;
}
// Global number of a local number found in a directory record. Records hold 16 bits, so the
// sum is taken modulo 65536 (a mount point may name a volume mounted before this one).
inline uint32_t ufs_global(const ufs_volume *vol, uint16_t local) {
    return (vol->first + local) & 0xFFFF;
}

uint32_t ufs_now(const ufs_volume *vol);

}  // namespace korvex
