// ufs_check.cpp - the volume check: adds the bitmap marks that a cut-off operation left out.
//
// Every inode marked used is walked over its size through the block map; every block it enters
// (data and index blocks) must be marked in the block bitmap, and every inode that a directory
// record names must be marked in the inode bitmap. Missing marks are set and the bitmaps are
// written back by unmounting and mounting the volume again. The check only adds marks: a block or
// inode marked but referenced by nothing stays marked, and no record is rewritten.
//
// A block that the walk enters twice (two files, or two places of one file, sharing it) is damage
// the check cannot repair: it is reported, and nothing is changed for it.
//
// The inode bitmap is scanned one byte at a time, each byte taken once when the scan reaches it,
// so an inode marked during the pass is walked only when its byte lies after the current one.
// Numbers that lie outside the bitmaps (a damaged index block or record) count as damage and
// touch nothing.
#include <cstring>
#include "fs/ufs/ufs_internal.h"

namespace korvex {

namespace {

struct check_state {
    ufs_volume *vol;
    bool damaged;
    ufs_index_cache cache;
    uint8_t block[UFS_BLOCK_SIZE_MAX];
    uint8_t entered[UFS_BLOCKS_MAX / 8 + 1];   // blocks the walk has entered in this check
};

check_state state;

void mark_block(check_state *cs, uint16_t no) {
    ufs_volume *vol = cs->vol;
    if (no == UFS_NO_BLOCK || no >= vol->block_limit) {
        cs->damaged = true;
        return;
    }
    if (ufs_bit_is_set(cs->entered, no)) {
        cs->damaged = true;   // shared
        return;
    }
    cs->entered[no / 8] |= uint8_t(1u << (no % 8));
    uint8_t *map = ufs_block_bitmap(vol);
    if (!ufs_bit_is_set(map, no)) {
        map[no / 8] |= uint8_t(1u << (no % 8));
        cs->damaged = true;
    }
}

void mark_inode(check_state *cs, uint16_t local) {
    ufs_volume *vol = cs->vol;
    if (local >= vol->inode_count) {
        cs->damaged = true;
        return;
    }
    uint8_t *map = ufs_inode_bitmap(vol);
    if (!ufs_bit_is_set(map, local)) {
        map[local / 8] |= uint8_t(1u << (local % 8));
        cs->damaged = true;
    }
}

// Marks the index blocks that lead to the block holding offset (once per change of index
// block), then the data block itself. Returns the data block, or -1 when it cannot be reached.
int32_t mark_path(check_state *cs, const ufs_inode *ip, uint32_t offset) {
    ufs_volume *vol = cs->vol;
    ufs_map m = ufs_block_map(vol->super.block_size, vol->range, offset);
    uint16_t before_single = cs->cache.single_no, before_dbl = cs->cache.dbl_no;
    uint16_t before_second = cs->cache.second_no;
    int32_t no = ufs_data_block(vol, ip, offset, &cs->cache);
    if (m.index >= 0 && m.dbl < 0 && cs->cache.single_no != before_single)
        mark_block(cs, ip->single);
    if (m.dbl >= 0 && cs->cache.dbl_no != before_dbl)
        mark_block(cs, ip->dbl);
    if (m.dbl >= 0 && cs->cache.second_no != before_second)
        mark_block(cs, cs->cache.second_no);
    if (no < 0) {
        cs->damaged = true;
        return -1;
    }
    mark_block(cs, uint16_t(no));
    return no;
}

// Walks one node's blocks; for a directory also marks the inodes its complete records name.
// Records may span blocks (block size 16), so they are gathered byte by byte.
void check_node(check_state *cs, const ufs_inode *ip) {
    ufs_volume *vol = cs->vol;
    uint32_t bs = vol->super.block_size;
    if (ip->kind & (UFS_KIND_BLOCK_DEV | UFS_KIND_CHAR_DEV | UFS_KIND_FIFO))
        return;   // the first-block field holds a device number
    ufs_index_cache_reset(&cs->cache);
    bool dir = ip->kind & UFS_KIND_DIR;
    uint32_t size = ip->size < vol->max_size ? ip->size : vol->max_size;
    uint8_t record[UFS_DIRENT_SIZE];
    for (uint32_t at = 0; at < size; at += bs) {
        int32_t no = mark_path(cs, ip, at);
        if (!dir)
            continue;
        if (no < 0 || ufs_read_block(vol, cs->block, uint32_t(no)) < 0) {
            cs->damaged = true;
            return;   // the records after a hole cannot be put together
        }
        for (uint32_t i = 0; i < bs && at + i < size; i++) {
            record[(at + i) % UFS_DIRENT_SIZE] = cs->block[i];
            if ((at + i) % UFS_DIRENT_SIZE == UFS_DIRENT_SIZE - 1)
                mark_inode(cs, ufs_get16(record));
        }
    }
}

}  // namespace

int ufs_check(ufs_volume *vol) {
    check_state *cs = &state;
    cs->vol = vol;
    cs->damaged = false;
    memset(cs->entered, 0, sizeof cs->entered);
    const uint8_t *inodes = ufs_inode_bitmap(vol);
    for (uint32_t i = 0; i * 8 < vol->inode_count; i++) {
        uint8_t byte = inodes[i];
        for (uint32_t k = 0; k < 8 && i * 8 + k < vol->inode_count; k++) {
            if (!(byte & (1u << k)))
                continue;
            ufs_inode ip;
            int r = ufs_read_inode(vol, vol->first + i * 8 + k, &ip);
            if (r < 0)
                return r;
            check_node(cs, &ip);
        }
    }
    if (!cs->damaged)
        return 0;
    ufs_device dev = vol->dev;
    uint32_t first = vol->first;
    ufs_umount(vol);
    ufs_mount(vol, &dev, first);
    return -1;
}

}  // namespace korvex
