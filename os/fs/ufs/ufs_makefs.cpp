// ufs_makefs.cpp - writing a new, empty "ufs 1.5" volume onto a device.
//
// Geometry from the parameters n (inodes), c (blocks), s (block size) and d (device bytes):
//   block size b = s when s is 16, 32, 64, 128, 256, 512 or 1024, else 32;
//   inode table n * 18, inode bitmap n / 8 + 1;
//   c is lowered to m = (d - (n * 18 + n / 8 + 1)) / b - 5 when above it, and to 65535;
//   block bitmap c / 8 + 1, data area c * b.
// Example: d = 32768, n = 100, c = 499, s = 64 gives m = 30955 / 64 - 5 = 478 blocks.
// The formula leaves room for only five blocks of header and bitmaps, so on large devices the
// data area can end past the device (the built-in image: 312 bytes); the header is written as
// computed, and a mount hands out only the blocks that lie inside the device.
//
// The bitmaps are zeroed and inode 0 becomes the empty root directory; the inode table and the
// data area are left as they are, since nothing reads a record or block before the bitmaps hand
// it out. Volumes with block size 1024 are written but cannot be mounted.
#include <cstring>
#include "fs/ufs/ufs_internal.h"

namespace korvex {

static uint32_t block_size_of(uint32_t s) {
    for (uint32_t b = 16; b <= 1024; b *= 2)
        if (s == b)
            return b;
    return 32;
}

// 0; -28 for no inodes, more than 65536, or a device too small for the inode table and the
// bitmaps; -29 when a device write fails. *block_count receives the block count written.
int ufs_makefs(const ufs_device *dev, uint32_t node_count, uint32_t *block_count,
               uint32_t block_size, uint32_t device_size) {
    const ufs_version *v = ufs_version_by_name("ufs 1.5");
    uint32_t b = block_size_of(block_size);
    uint32_t n = node_count;
    if (!v || n == 0 || n > UFS_INODES_MAX)
        return -UFS_ERR_INVALID;
    uint32_t inode_table = n * UFS_INODE_SIZE;
    uint32_t inode_bitmap = n / 8 + 1;
    if (device_size < inode_table + inode_bitmap ||
        (device_size - (inode_table + inode_bitmap)) / b < 5)
        return -UFS_ERR_INVALID;
    uint32_t most = (device_size - (inode_table + inode_bitmap)) / b - 5;
    uint32_t c = *block_count;
    c = c > most ? most : c;
    c = c > UFS_BLOCKS_MAX ? UFS_BLOCKS_MAX : c;
    *block_count = c;

    ufs_volume vol{};
    vol.dev = *dev;
    vol.version = v;
    vol.inode_count = n;
    vol.block_count = c;
    ufs_super *s = &vol.super;
    s->block_size = b;
    s->inode_table_size = inode_table;
    s->inode_bitmap_size = inode_bitmap;
    s->block_bitmap_size = c / 8 + 1;
    s->data_size = c * b;
    s->bitmap_size = s->block_bitmap_size + inode_bitmap;
    int r = ufs_write_header(&vol);
    if (r < 0)
        return r;
    ufs_inode root{uint16_t(UFS_KIND_DIR), 0, 0, ufs_now(&vol),
                   UFS_NO_BLOCK, UFS_NO_BLOCK, UFS_NO_BLOCK};
    if ((r = ufs_write_inode(&vol, 0, &root)) < 0)
        return r;
    const uint8_t root_used = 0x01;
    return ufs_dev_write(dev, s->bitmap_offset + s->block_bitmap_size, &root_used, 1);
}

}  // namespace korvex
