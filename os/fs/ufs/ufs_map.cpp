// ufs_map.cpp - the block map: which data block holds a byte of a file.
//
// With b the block size and r = b * (b / 2) the bytes one index block covers, offset o lies in
//   the first block at byte o                                            when o < b,
//   the data block at single-indirect position (o - b) / b               when o < b + r,
//   else, with p = o - b - r, the second-level block at double-indirect position p / r and its
//   data block at position (p mod r) / b.
// Worked example, b = 256 (r = 32768): 255 -> first block byte 255; 256 -> single 0 byte 0;
// 33023 -> single 127 byte 255; 33024 -> double 0, second-level 0, byte 0.
#include "fs/ufs/ufs_internal.h"

namespace korvex {

ufs_map ufs_block_map(uint32_t block_size, uint32_t range, uint32_t offset) {
    uint32_t b = block_size;
    if (offset < b)
        return {-1, -1, int32_t(offset)};
    uint32_t p = offset - b;
    if (p < range)
        return {-1, int32_t(p / b), int32_t(p % b)};
    p -= range;
    return {int32_t(p / range), int32_t(p % range / b), int32_t(p % range % b)};
}

void ufs_index_cache_reset(ufs_index_cache *c) {
    c->single_no = c->dbl_no = c->second_no = UFS_NO_BLOCK;
}

int ufs_index_hold(const ufs_volume *vol, uint16_t *held_no, uint8_t *buf, uint16_t no) {
    if (no == UFS_NO_BLOCK)
        return -UFS_ERR_IO;
    if (*held_no == no)
        return 0;
    *held_no = UFS_NO_BLOCK;
    int r = ufs_read_block(vol, buf, no);
    if (r < 0)
        return r;
    *held_no = no;
    return 0;
}

int32_t ufs_data_block(const ufs_volume *vol, const ufs_inode *ip, uint32_t offset,
                       ufs_index_cache *c) {
    if (offset >= vol->max_size)   // only a damaged size reaches past the map
        return -UFS_ERR_IO;
    ufs_map m = ufs_block_map(vol->super.block_size, vol->range, offset);
    uint16_t no;
    if (m.index < 0) {
        no = ip->first;
    } else if (m.dbl < 0) {
        int r = ufs_index_hold(vol, &c->single_no, c->single, ip->single);
        if (r < 0)
            return r;
        no = ufs_get16(c->single + 2 * m.index);
    } else {
        int r = ufs_index_hold(vol, &c->dbl_no, c->dbl, ip->dbl);
        if (r < 0)
            return r;
        r = ufs_index_hold(vol, &c->second_no, c->second, ufs_get16(c->dbl + 2 * m.dbl));
        if (r < 0)
            return r;
        no = ufs_get16(c->second + 2 * m.index);
    }
    return no == UFS_NO_BLOCK ? -UFS_ERR_IO : int32_t(no);
}

}  // namespace korvex
