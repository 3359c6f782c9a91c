// ufs_truncate.cpp - shortening a file and releasing the blocks past its new end.
//
// A data block is released when its first byte lies at or after the new length; an index block
// when it no longer lists a block still in use; the first block only at length 0. Pointers of
// the inode record to released blocks become 0xFFFF. Index blocks themselves are not rewritten:
// their entries past the size carry no meaning, and writers overwrite them when the file grows.
// Example, block size 256: a 600-byte file truncated to 256 keeps its first block and releases
// the two single-indirect data blocks and the single-indirect block; to 257 it keeps the first
// single-indirect data block; to 0 it releases every block.
//
// Order on the device, so that a power cut at any write leaves at worst blocks marked used that
// nothing names (never a block free in the bitmap that the inode still reaches, which the next
// allocation would hand to a second file): the inode record with its new size and pointers is
// written first; only then are the bits of the released blocks cleared, found through the old
// record and the index blocks, which still hold their content. When the record cannot be
// written, nothing is released.
#include "fs/ufs/ufs_internal.h"

namespace korvex {

namespace {

uint8_t index_buf[UFS_BLOCK_SIZE_MAX];
uint8_t second_buf[UFS_BLOCK_SIZE_MAX];

void note(int *err, int r) {
    if (r < 0 && *err == 0)
        *err = r;
}

// Releases the data blocks listed in index block buf whose ranges start in [length, size);
// the block's entry k covers bytes from start + k * b.
void free_listed(ufs_volume *vol, const uint8_t *buf, uint32_t start, uint32_t length,
                 uint32_t size, int *err) {
    uint32_t b = vol->super.block_size;
    for (uint32_t k = 0; k < b / 2 && start + k * b < size; k++)
        if (start + k * b >= length)
            note(err, ufs_block_free(vol, ufs_get16(buf + 2 * k)));
}

// Whether the old record's single-indirect or double-indirect block goes at this length.
bool single_goes(const ufs_volume *vol, const ufs_inode *old, uint32_t length) {
    uint32_t b = vol->super.block_size;
    return old->single != UFS_NO_BLOCK && old->size > b && length <= b;
}

bool double_goes(const ufs_volume *vol, const ufs_inode *old, uint32_t length) {
    uint32_t base = vol->super.block_size + vol->range;
    return old->dbl != UFS_NO_BLOCK && old->size > base && length <= base;
}

void free_single_range(ufs_volume *vol, const ufs_inode *old, uint32_t length, int *err) {
    uint32_t b = vol->super.block_size;
    if (old->single == UFS_NO_BLOCK || old->size <= b)
        return;
    int r = ufs_read_block(vol, index_buf, old->single);
    if (r < 0) {
        note(err, r);
        return;
    }
    free_listed(vol, index_buf, b, length, old->size, err);
    if (single_goes(vol, old, length))
        note(err, ufs_block_free(vol, old->single));
}

void free_double_range(ufs_volume *vol, const ufs_inode *old, uint32_t length, int *err) {
    uint32_t b = vol->super.block_size;
    uint32_t base = b + vol->range;
    if (old->dbl == UFS_NO_BLOCK || old->size <= base)
        return;
    int r = ufs_read_block(vol, index_buf, old->dbl);
    if (r < 0) {
        note(err, r);
        return;
    }
    for (uint32_t p = 0; p < b / 2 && base + p * vol->range < old->size; p++) {
        uint32_t start = base + p * vol->range;
        if (start + vol->range <= length)
            continue;
        uint16_t second = ufs_get16(index_buf + 2 * p);
        if ((r = ufs_read_block(vol, second_buf, second)) < 0) {
            note(err, r);
            continue;
        }
        free_listed(vol, second_buf, start, length, old->size, err);
        if (start >= length)
            note(err, ufs_block_free(vol, second));
    }
    if (double_goes(vol, old, length))
        note(err, ufs_block_free(vol, old->dbl));
}

}  // namespace

// 0, or negative when a device transfer failed: when the inode record could not be written the
// file and its blocks are as they were; when a release failed after it, the blocks that could
// be released are, the others stay marked.
int ufs_truncate(ufs_volume *vol, ufs_file *f, uint32_t length) {
    ufs_inode old;
    int r = ufs_read_inode(vol, f->inode, &old);
    if (r < 0)
        return r;
    // Device and fifo nodes keep a device number where a file has its first block.
    bool special = old.kind & (UFS_KIND_BLOCK_DEV | UFS_KIND_CHAR_DEV | UFS_KIND_FIFO);
    if (length >= old.size || special) {
        f->size = old.size;
        f->position = old.size;
        return 0;
    }
    ufs_inode ip = old;
    ip.size = length;
    if (single_goes(vol, &old, length))
        ip.single = UFS_NO_BLOCK;
    if (double_goes(vol, &old, length))
        ip.dbl = UFS_NO_BLOCK;
    if (length == 0)
        ip.first = UFS_NO_BLOCK;
    if ((r = ufs_write_inode(vol, f->inode, &ip)) < 0)
        return r;
    f->size = length;
    f->position = length;
    int err = 0;
    free_double_range(vol, &old, length, &err);
    free_single_range(vol, &old, length, &err);
    if (length == 0)
        note(&err, ufs_block_free(vol, old.first));
    return err;
}

}  // namespace korvex
