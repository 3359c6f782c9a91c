// ufs_io.cpp - device transfers, inode records, blocks and bitmap bytes of a volume.
//
// The device may move fewer bytes than asked; a transfer is repeated until complete. A negative
// result, or a call that moves nothing (a device that keeps transferring nothing would otherwise
// hold the caller forever), ends it as an input/output error.
#include <cstring>
#include "fs/ufs/ufs_internal.h"

namespace korvex {

int ufs_dev_read(const ufs_device *dev, uint32_t off, void *buf, uint32_t count) {
    auto *p = static_cast<uint8_t *>(buf);
    while (count > 0) {
        long n = dev->read(dev->ctx, off, p, count);
        if (n <= 0 || uint32_t(n) > count)
            return -UFS_ERR_IO;
        off += uint32_t(n);
        p += n;
        count -= uint32_t(n);
    }
    return 0;
}

int ufs_dev_write(const ufs_device *dev, uint32_t off, const void *buf, uint32_t count) {
    auto *p = static_cast<const uint8_t *>(buf);
    while (count > 0) {
        long n = dev->write(dev->ctx, off, p, count);
        if (n <= 0 || uint32_t(n) > count)
            return -UFS_ERR_IO;
        off += uint32_t(n);
        p += n;
        count -= uint32_t(n);
    }
    return 0;
}

void ufs_inode_decode(const uint8_t raw[UFS_INODE_SIZE], ufs_inode *ip) {
    ip->kind = ufs_get16(raw + 0);
    ip->size = ufs_get32(raw + 2);
    ip->reserved = ufs_get16(raw + 6);
    ip->mtime = ufs_get32(raw + 8);
    ip->first = ufs_get16(raw + 12);
    ip->single = ufs_get16(raw + 14);
    ip->dbl = ufs_get16(raw + 16);
}

void ufs_inode_encode(const ufs_inode *ip, uint8_t raw[UFS_INODE_SIZE]) {
    ufs_put16(raw + 0, ip->kind);
    ufs_put32(raw + 2, ip->size);
    ufs_put16(raw + 6, ip->reserved);
    ufs_put32(raw + 8, ip->mtime);
    ufs_put16(raw + 12, ip->first);
    ufs_put16(raw + 14, ip->single);
    ufs_put16(raw + 16, ip->dbl);
}

int ufs_read_inode(const ufs_volume *vol, uint32_t inode, ufs_inode *ip) {
    int32_t local = ufs_local(vol, inode);
    if (local < 0)
        return -UFS_ERR_INVALID;
    uint8_t raw[UFS_INODE_SIZE];
    int r = ufs_dev_read(&vol->dev, vol->super.inode_table_offset + uint32_t(local) * UFS_INODE_SIZE,
                         raw, UFS_INODE_SIZE);
    if (r < 0)
        return r;
    ufs_inode_decode(raw, ip);
    return 0;
}

int ufs_write_inode(const ufs_volume *vol, uint32_t inode, const ufs_inode *ip) {
    int32_t local = ufs_local(vol, inode);
    if (local < 0)
        return -UFS_ERR_INVALID;
    uint8_t raw[UFS_INODE_SIZE];
    ufs_inode_encode(ip, raw);
    return ufs_dev_write(&vol->dev, vol->super.inode_table_offset + uint32_t(local) * UFS_INODE_SIZE,
                         raw, UFS_INODE_SIZE);
}

// A block number from an inode or an index block that lies outside the volume is damage.
int ufs_read_block(const ufs_volume *vol, void *buf, uint32_t block) {
    if (block >= vol->block_count)
        return -UFS_ERR_IO;
    uint32_t bs = vol->super.block_size;
    return ufs_dev_read(&vol->dev, vol->super.data_offset + block * bs, buf, bs);
}

int ufs_write_block(const ufs_volume *vol, const void *buf, uint32_t block) {
    if (block >= vol->block_limit)
        return -UFS_ERR_IO;
    uint32_t bs = vol->super.block_size;
    return ufs_dev_write(&vol->dev, vol->super.data_offset + block * bs, buf, bs);
}

int ufs_write_block_bitmap_byte(const ufs_volume *vol, uint32_t index) {
    return ufs_dev_write(&vol->dev, vol->super.bitmap_offset + index,
                         ufs_block_bitmap(vol) + index, 1);
}

int ufs_write_inode_bitmap_byte(const ufs_volume *vol, uint32_t index) {
    return ufs_dev_write(&vol->dev,
                         vol->super.bitmap_offset + vol->super.block_bitmap_size + index,
                         ufs_inode_bitmap(vol) + index, 1);
}

uint32_t ufs_now(const ufs_volume *vol) { return vol->dev.now ? vol->dev.now() : 0; }

// --- the pool of bitmap copies, one per mounted volume

namespace {
uint8_t bitmap_pool[UFS_VOLUME_MAX][UFS_BITMAP_MAX];
bool bitmap_used[UFS_VOLUME_MAX];
}  // namespace

uint8_t *ufs_bitmap_get(uint32_t size) {
    if (size > UFS_BITMAP_MAX)
        return nullptr;
    for (int i = 0; i < UFS_VOLUME_MAX; i++) {
        if (!bitmap_used[i]) {
            bitmap_used[i] = true;
            memset(bitmap_pool[i], 0, size);
            return bitmap_pool[i];
        }
    }
    return nullptr;
}

void ufs_bitmap_put(uint8_t *bitmap) {
    for (int i = 0; i < UFS_VOLUME_MAX; i++)
        if (bitmap == bitmap_pool[i])
            bitmap_used[i] = false;
}

void ufs_forget_volumes() {
    for (bool &used : bitmap_used)
        used = false;
}

}  // namespace korvex
