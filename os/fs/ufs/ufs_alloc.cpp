// ufs_alloc.cpp - taking and returning blocks and inodes through the bitmap copy.
//
// Allocation takes the lowest free number, so a freshly written volume always has the same
// placement. Every change is written through to the device at once, one bitmap byte at a time;
// when that write fails the change is undone in RAM for an allocation (the number is not handed
// out) and kept for a release (the number is no longer referenced), and -29 is returned.
//
// Blocks are handed out only below the volume's block limit: a data area that a formatter let
// run past the device's end keeps its header, and the blocks beyond the end stay unused.
#include "fs/ufs/ufs_internal.h"

namespace korvex {

namespace {

// The lowest clear bit below limit, or -1.
int32_t lowest_clear(const uint8_t *map, uint32_t limit) {
    for (uint32_t i = 0; i * 8 < limit; i++) {
        if (map[i] == 0xFF)
            continue;
        for (uint32_t k = 0; k < 8; k++) {
            uint32_t n = i * 8 + k;
            if (n >= limit)
                return -1;
            if (!(map[i] & (1u << k)))
                return int32_t(n);
        }
    }
    return -1;
}

uint32_t clear_bits(const uint8_t *map, uint32_t bits) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < bits; i++)
        n += !ufs_bit_is_set(map, i);
    return n;
}

}  // namespace

int32_t ufs_block_alloc(ufs_volume *vol) {
    uint8_t *map = ufs_block_bitmap(vol);
    int32_t n = lowest_clear(map, vol->block_limit);
    if (n < 0)
        return -UFS_ERR_NO_SPACE;
    map[n / 8] |= uint8_t(1u << (n % 8));
    if (ufs_write_block_bitmap_byte(vol, uint32_t(n) / 8) < 0) {
        map[n / 8] &= uint8_t(~(1u << (n % 8)));
        return -UFS_ERR_IO;
    }
    return n;
}

int ufs_block_free(ufs_volume *vol, uint32_t block) {
    if (block == UFS_NO_BLOCK)
        return 0;
    if (block >= vol->block_count)
        return -UFS_ERR_INVALID;
    ufs_block_bitmap(vol)[block / 8] &= uint8_t(~(1u << (block % 8)));
    return ufs_write_block_bitmap_byte(vol, block / 8);
}

int32_t ufs_inode_alloc(ufs_volume *vol) {
    uint8_t *map = ufs_inode_bitmap(vol);
    int32_t n = lowest_clear(map, vol->inode_count);
    if (n < 0)
        return -UFS_ERR_NO_SPACE;
    map[n / 8] |= uint8_t(1u << (n % 8));
    if (ufs_write_inode_bitmap_byte(vol, uint32_t(n) / 8) < 0) {
        map[n / 8] &= uint8_t(~(1u << (n % 8)));
        return -UFS_ERR_IO;
    }
    return int32_t(vol->first + uint32_t(n));
}

int ufs_inode_free(ufs_volume *vol, uint32_t inode) {
    int32_t local = ufs_local(vol, inode);
    if (local <= 0)   // outside the volume, or the root
        return -UFS_ERR_INVALID;
    ufs_inode_bitmap(vol)[local / 8] &= uint8_t(~(1u << (local % 8)));
    return ufs_write_inode_bitmap_byte(vol, uint32_t(local) / 8);
}

uint32_t ufs_free_blocks(const ufs_volume *vol) {
    return clear_bits(ufs_block_bitmap(vol), vol->block_limit);
}

// The counts come from the bitmap sizes, so the bits that only fill up the last byte of each
// bitmap count as free (what df has always shown for these volumes, and what the PC updater's
// check of a new card volume expects). The available counts are what a writer can still get:
// the free blocks below the block limit and the free inodes of the volume, so that a full
// volume shows none available even where free bits remain.
int ufs_statvfs(const ufs_volume *vol, ufs_stats *out) {
    const ufs_super *s = &vol->super;
    *out = ufs_stats{};
    out->block_size = s->block_size;
    out->fragment_size = s->block_size;
    out->blocks = s->block_bitmap_size * 8;
    out->free_blocks = clear_bits(ufs_block_bitmap(vol), s->block_bitmap_size * 8);
    out->available_blocks = ufs_free_blocks(vol);
    out->nodes = (s->inode_bitmap_size - 1) * 8;
    out->free_nodes = clear_bits(ufs_inode_bitmap(vol), s->inode_bitmap_size * 8);
    out->available_nodes = clear_bits(ufs_inode_bitmap(vol), vol->inode_count);
    out->name_max = UFS_NAME_MAX;
    return 0;
}

}  // namespace korvex
