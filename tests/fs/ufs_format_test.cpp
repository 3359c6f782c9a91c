// Formatting, the volume header, the versions, the block map and allocation.
#include <gtest/gtest.h>
#include <memory>
#include "ufs_test_util.h"

using namespace ufs_test;

namespace {

// Reads the little-endian 32-bit header field that starts at byte at. The top byte is widened to
// uint32_t before the 24-bit shift, so it cannot land in the sign bit of an int.
uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// A 32768-byte device with 100 inodes, 499 blocks asked and 64-byte blocks has room for only 478
// blocks. makefs writes that lower count back through the caller's pointer, and the fixture
// exposes it as v.blocks.
TEST(UfsFormat, eeprom_parameters_give_478_blocks_and_lower_the_callers_count) {
    volume v(32768, 100, 499, 64);
    ASSERT_EQ(v.format_result, 0);
    EXPECT_EQ(v.blocks, 478u);
    const auto &b = v.mem.bytes;
    // The version text fills bytes 0 to 6 with no terminator. The block size follows at byte 7 as
    // a 16-bit little-endian value, then five 32-bit fields from byte 9 on.
    EXPECT_EQ(std::string(b.begin(), b.begin() + 7), "ufs 1.5");
    EXPECT_EQ(b[7] | b[8] << 8, 64);
    // 73 is the two bitmaps together: 60 + 13.
    EXPECT_EQ(get32(b, 9), 73u);      // bitmap area
    EXPECT_EQ(get32(b, 13), 60u);     // block bitmap: 478 / 8 + 1
    EXPECT_EQ(get32(b, 17), 13u);     // inode bitmap: 100 / 8 + 1
    // 1800 bytes for 100 inodes is 18 bytes per record.
    EXPECT_EQ(get32(b, 21), 1800u);   // inode table
    // The data area is 478 blocks of 64 bytes: 478 × 64 = 30592.
    EXPECT_EQ(get32(b, 25), 30592u);  // data area
}

TEST(UfsFormat, built_in_image_geometry_matches_its_header_values) {
    // Here 14038 blocks of 256 bytes give a block bitmap of 14038 / 8 + 1 = 1755 bytes. The 512
    // inodes give an inode bitmap of 512 / 8 + 1 = 65 and a table of 512 × 18 = 9216. The data
    // area is 14038 × 256 = 3593728.
    volume v(3604481, 512, 65535, 256);
    ASSERT_EQ(v.format_result, 0);
    ASSERT_EQ(v.mount_result, 0);
    EXPECT_EQ(v.blocks, 14038u);
    EXPECT_EQ(v.vol.super.bitmap_size, 1820u);
    EXPECT_EQ(v.vol.super.block_bitmap_size, 1755u);
    EXPECT_EQ(v.vol.super.inode_bitmap_size, 65u);
    EXPECT_EQ(v.vol.super.inode_table_size, 9216u);
    EXPECT_EQ(v.vol.super.data_size, 3593728u);
    // The data area ends 312 bytes past the device: the two last blocks are never handed out.
    EXPECT_EQ(v.vol.super.data_offset + v.vol.super.data_size - 3604481u, 312u);
    // block_limit sits two below the 14038 blocks, and allocation stops there, as the
    // 14036-allocation test below shows.
    EXPECT_EQ(v.vol.block_limit, 14036u);
}

TEST(UfsFormat, block_size_outside_the_list_becomes_32) {
    // Each asked size is passed to makefs and the header's block size is read back: 16, 512 and
    // 1024 are kept, while 0, 100 and 2048 become 32.
    struct { uint32_t asked, got; } cases[] = {
        {100, 32}, {0, 32}, {16, 16}, {512, 512}, {1024, 1024}, {2048, 32}};
    for (auto &c : cases) {
        mem_device m(65536);
        uint32_t blocks = 100;
        // The arguments are the device, the inode count, the block count in and out, the block
        // size and the device size. Formatting must succeed for every asked size.
        ASSERT_EQ(ufs_makefs(&m.dev, 50, &blocks, c.asked, 65536), 0);
        EXPECT_EQ(m.bytes[7] | m.bytes[8] << 8, int(c.got)) << c.asked;
    }
}

TEST(UfsFormat, fresh_volume_has_only_the_empty_root_and_no_block_marked) {
    volume v(32768, 100, 499, 64);
    ASSERT_EQ(v.mount_result, 0);
    EXPECT_EQ(v.used_blocks(), 0u);
    // The in-memory bitmap holds the block bitmap first and the inode bitmap right after it, so
    // the inode bits start block_bitmap_size bytes in.
    const uint8_t *inodes = v.vol.super.bitmap + v.vol.super.block_bitmap_size;
    // Only bit 0, the root's inode, is set. The empty root owns no data block, which is why no
    // block bit is set either.
    EXPECT_EQ(inodes[0], 0x01);
    for (uint32_t i = 1; i < v.vol.super.inode_bitmap_size; i++)
        EXPECT_EQ(inodes[i], 0) << i;
    ufs_file root = v.open(v.root());
    EXPECT_EQ(root.kind, UFS_KIND_DIR);
    EXPECT_EQ(root.size, 0u);
    EXPECT_EQ(root.mtime, TEST_TIME);
    // Inode 0 is the root, and an empty directory has no first block.
    EXPECT_EQ(v.first_block(0), UFS_NO_BLOCK);
    EXPECT_TRUE(v.list(v.root()).empty());
}

TEST(UfsFormat, device_too_small_for_its_inode_table_is_refused) {
    // The device sizes add the 1800-byte inode table and 13-byte inode bitmap of 100 inodes to
    // some number of 64-byte blocks. Room for four blocks is refused, while room for six formats.
    // Zero inodes are refused even on a device that fits.
    struct { uint32_t device, inodes; int want; } cases[] = {
        {1000, 100, -UFS_ERR_INVALID},      // inode table alone is larger
        {1800 + 13 + 4 * 64, 100, -UFS_ERR_INVALID},   // fewer than five blocks of room
        {1800 + 13 + 6 * 64, 100, 0},
        {32768, 0, -UFS_ERR_INVALID},
    };
    for (auto &c : cases) {
        mem_device m(c.device);
        uint32_t blocks = 499;
        EXPECT_EQ(ufs_makefs(&m.dev, c.inodes, &blocks, 64, c.device), c.want) << c.device;
    }
}

TEST(UfsFormat, block_count_is_capped_at_65535) {
    // A 40 MiB device with 512-byte blocks has room for close to 81920 blocks, well above the cap,
    // so the asked 200000 comes back as 65535.
    mem_device m(40u << 20);
    uint32_t blocks = 200000;
    ASSERT_EQ(ufs_makefs(&m.dev, 100, &blocks, 512, 40u << 20), 0);
    EXPECT_EQ(blocks, 65535u);
}

TEST(UfsFormat, failed_device_write_while_formatting_is_reported) {
    // fail_writes_from makes the device fail writes from that write count on. A failure at any of
    // the first four writes of formatting must surface as -UFS_ERR_IO.
    for (long fail_at : {0L, 1L, 2L, 3L}) {
        mem_device m(32768);
        m.fail_writes_from = fail_at;
        uint32_t blocks = 499;
        EXPECT_EQ(ufs_makefs(&m.dev, 100, &blocks, 64, 32768), -UFS_ERR_IO) << fail_at;
    }
}

TEST(UfsVersion, only_exact_version_texts_mount) {
    // Only the exact seven bytes "ufs 1.5" mount. Other versions, a shorter text, upper case and
    // all-zero bytes are refused.
    struct { const char *text; bool mounts; } cases[] = {
        {"ufs 1.5", true}, {"ufs 1.6", false}, {"ufs 1.3", false}, {"ufs 1.", false},
        {"UFS 1.5", false}, {"\0\0\0\0\0\0\0", false}};
    for (auto &c : cases) {
        volume v(32768, 100, 499, 64);
        // The fixture's own mount is released first, so the header can be changed on the device
        // and mounted afresh into a local ufs_volume. This also gives back that mount's bitmap
        // copy.
        ufs_umount(&v.vol);
        // Seven bytes are copied every time; for "ufs 1." the seventh is its terminating zero.
        memcpy(v.mem.bytes.data(), c.text, 7);
        ufs_volume vol;
        int r = ufs_mount(&vol, &v.mem.dev, 0);
        EXPECT_EQ(r == 0, c.mounts) << c.text;
        if (r == 0)
            ufs_umount(&vol);
    }
}

TEST(UfsVersion, block_size_512_mounts_and_1024_does_not) {
    volume small(1 << 20, 100, 1000, 512);
    EXPECT_EQ(small.mount_result, 0);
    volume large(1 << 20, 100, 1000, 1024);
    EXPECT_EQ(large.format_result, 0);
    // makefs accepts 1024-byte blocks, as the block size test shows, but mount refuses them. 512
    // passes both.
    EXPECT_LT(large.mount_result, 0);
}

TEST(UfsVersion, header_that_disagrees_with_itself_is_refused) {
    // Each case overwrites one 32-bit field of a freshly formatted header with a value that breaks
    // one rule, and mount must answer -UFS_ERR_INVALID for each.
    struct { size_t at; uint32_t value; } cases[] = {
        {9, 74},          // bitmap area is not the sum of the two bitmaps
        {13, 10},         // block bitmap too small for the block count
        {21, 1801},       // inode table not a whole number of records
        {21, 36000},      // inode table runs past the device
        {25, 30593},      // data area not a whole number of blocks
    };
    for (auto &c : cases) {
        volume v(32768, 100, 499, 64);
        ufs_umount(&v.vol);
        uint8_t *p = v.mem.bytes.data() + c.at;
        // Stores the value little-endian over the four bytes of the field.
        p[0] = uint8_t(c.value); p[1] = uint8_t(c.value >> 8);
        p[2] = uint8_t(c.value >> 16); p[3] = uint8_t(c.value >> 24);
        ufs_volume vol;
        EXPECT_EQ(ufs_mount(&vol, &v.mem.dev, 0), -UFS_ERR_INVALID) << c.at;
    }
}

TEST(UfsVersion, unreadable_device_does_not_mount) {
    volume v(32768, 100, 499, 64);
    ufs_umount(&v.vol);
    v.mem.fail_reads = true;
    ufs_volume vol;
    EXPECT_LT(ufs_mount(&vol, &v.mem.dev, 0), 0);
    // With reads failing, mount must fail and end with vol.super.bitmap null, so a failed mount
    // holds no bitmap copy.
    EXPECT_EQ(vol.super.bitmap, nullptr);
}

TEST(UfsMap, offsets_map_to_their_block_levels) {
    struct { uint32_t bs, offset; int32_t dbl, index, byte; } cases[] = {
        {256, 0, -1, -1, 0},          {256, 255, -1, -1, 255},
        {256, 256, -1, 0, 0},         {256, 33023, -1, 127, 255},
        {256, 33024, 0, 0, 0},        {256, 33024 + 32768 + 300, 1, 1, 44},
        {16, 15, -1, -1, 15},         {16, 16 + 127, -1, 7, 15},
        {16, 16 + 128, 0, 0, 0},      {16, 16 + 128 + 128 * 7 + 127, 7, 7, 15},
    };
    for (auto &c : cases) {
        // The second argument, bs × bs / 2, is the reach of one index level: bs / 2 entries of bs
        // bytes. The first bs bytes map directly, with dbl and index -1. For bs 256, offset 33024
        // + 32768 + 300 lies 32768 + 300 past the direct and indexed bytes, giving dbl 1, and 300
        // = 256 + 44 gives index 1 and byte 44.
        ufs_map m = ufs_block_map(c.bs, c.bs * (c.bs / 2), c.offset);
        EXPECT_EQ(m.dbl, c.dbl) << c.bs << " " << c.offset;
        EXPECT_EQ(m.index, c.index) << c.bs << " " << c.offset;
        EXPECT_EQ(m.byte, c.byte) << c.bs << " " << c.offset;
    }
}

TEST(UfsAlloc, fresh_volume_hands_out_block_0_and_local_inode_1) {
    // The fifth argument, 300, is added to every inode number handed out. The first free local
    // inode is 1, since 0 is the root, so 301 comes back.
    volume v(32768, 100, 499, 64, 300);
    EXPECT_EQ(ufs_block_alloc(&v.vol), 0);
    EXPECT_EQ(ufs_inode_alloc(&v.vol), 301);
}

TEST(UfsAlloc, all_478_blocks_then_no_space) {
    volume v(32768, 100, 499, 64);
    // Blocks come out in ascending order from 0, and after the 478th there is no space.
    for (int i = 0; i < 478; i++)
        ASSERT_EQ(ufs_block_alloc(&v.vol), i);
    EXPECT_EQ(ufs_block_alloc(&v.vol), -UFS_ERR_NO_SPACE);
    // Byte 59 covers blocks 472 to 479, and 0x3F sets only its bits 0 to 5, blocks 472 to 477.
    EXPECT_EQ(v.vol.super.bitmap[59], 0x3F);   // blocks 478 and 479 stay clear
}

TEST(UfsAlloc, hundred_inodes_give_locals_1_to_99) {
    volume v(32768, 100, 499, 64);
    // With inode 0 held by the root, 100 inodes leave locals 1 to 99, handed out in order.
    for (int i = 1; i < 100; i++)
        ASSERT_EQ(ufs_inode_alloc(&v.vol), i);
    EXPECT_EQ(ufs_inode_alloc(&v.vol), -UFS_ERR_NO_SPACE);
}

TEST(UfsAlloc, blocks_past_the_device_end_are_never_handed_out) {
    // Exactly block_limit allocations succeed, although the bitmap covers 14038 blocks, and
    // ufs_free_blocks then reports none left.
    volume v(3604481, 512, 65535, 256);
    for (uint32_t i = 0; i < 14036; i++)
        ASSERT_GE(ufs_block_alloc(&v.vol), 0);
    EXPECT_EQ(ufs_block_alloc(&v.vol), -UFS_ERR_NO_SPACE);
    EXPECT_EQ(ufs_free_blocks(&v.vol), 0u);
}

TEST(UfsAlloc, changes_are_written_through_and_freeing_takes_the_lowest_again) {
    volume v(32768, 100, 499, 64);
    // bitmap_offset is where the block bitmap sits on the device, so the bytes read there show
    // what was written through.
    const uint32_t bitmap = v.vol.super.bitmap_offset;
    for (int i = 0; i < 10; i++)
        ufs_block_alloc(&v.vol);
    // Ten allocations set bits 0 to 9: all of byte 0 and bits 0 and 1 of byte 1.
    EXPECT_EQ(v.mem.bytes[bitmap], 0xFF);
    EXPECT_EQ(v.mem.bytes[bitmap + 1], 0x03);
    EXPECT_EQ(ufs_block_free(&v.vol, 3), 0);
    // Freeing UFS_NO_BLOCK succeeds and marks nothing.
    EXPECT_EQ(ufs_block_free(&v.vol, UFS_NO_BLOCK), 0);
    // Clearing bit 3 turns 0xFF into 0xF7.
    EXPECT_EQ(v.mem.bytes[bitmap], 0xF7);
    // The lowest clear bit is taken again, so block 3 comes back before block 10.
    EXPECT_EQ(ufs_block_alloc(&v.vol), 3);
}

TEST(UfsAlloc, allocation_that_cannot_be_written_through_fails_and_hands_out_nothing) {
    volume v(32768, 100, 499, 64);
    // Setting fail_writes_from to the current write count makes the very next write fail.
    v.mem.fail_writes_from = v.mem.writes;
    EXPECT_EQ(ufs_block_alloc(&v.vol), -UFS_ERR_IO);
    EXPECT_EQ(ufs_inode_alloc(&v.vol), -UFS_ERR_IO);
    // The failed allocations leave no block marked. Once writes work again, the next allocations
    // still get block 0 and inode 1.
    EXPECT_EQ(v.used_blocks(), 0u);
    v.mem.fail_writes_from = -1;
    EXPECT_EQ(ufs_block_alloc(&v.vol), 0);
    EXPECT_EQ(ufs_inode_alloc(&v.vol), 1);
}

TEST(UfsMount, unmount_after_written_through_changes_writes_nothing) {
    volume v(32768, 100, 499, 64);
    ufs_block_alloc(&v.vol);
    ufs_inode_alloc(&v.vol);
    long before = v.mem.writes;
    EXPECT_EQ(ufs_umount(&v.vol), 0);
    // Both changes already reached the device, and unmount adds no write.
    EXPECT_EQ(v.mem.writes, before);
}

TEST(UfsMount, unmount_writes_back_a_bitmap_the_device_missed) {
    volume v(32768, 100, 499, 64);
    ufs_block_alloc(&v.vol);
    // Unlike the test above, the device now differs from the in-memory bitmap, and unmount
    // restores bit 0 from the copy.
    v.mem.bytes[v.vol.super.bitmap_offset] = 0;   // the device lost the change
    EXPECT_EQ(ufs_umount(&v.vol), 0);
    EXPECT_EQ(v.mem.bytes[v.vol.super.bitmap_offset], 0x01);
}

// Free and the totals count every bit of the bitmaps; available counts only what can be handed
// out, so that a full volume shows none available: its free blocks are then the bits that fill
// up the bitmap's last byte and the blocks of a data area that runs past the device's end.
TEST(UfsMount, statvfs_counts_free_from_the_bitmap_sizes_and_available_from_what_can_be_handed_out) {
    // In the first case the 60-byte block bitmap holds 480 bits, of which 478 are blocks, and the
    // 13-byte inode bitmap holds 104 bits for 100 inodes. In the second, 1755 bytes give 14040
    // bits with 14036 below block_limit, and 65 bytes give 520 bits for 512 inodes.
    struct {
        uint32_t device, inodes, blocks, block_size;
        uint32_t bits, usable, inode_bits;
    } cases[] = {
        {32768, 100, 499, 64, 480, 478, 104},         // the count lowered to what fits
        {3604481, 512, 65535, 256, 14040, 14036, 520},  // a data area past the device's end
    };
    for (auto &c : cases) {
        volume v(c.device, c.inodes, c.blocks, c.block_size);
        // One block is taken before the first statistics, hence the minus one on free and
        // available blocks.
        ufs_block_alloc(&v.vol);
        ufs_stats st;
        ASSERT_EQ(ufs_statvfs(&v.vol, &st), 0);
        EXPECT_EQ(st.block_size, c.block_size);
        EXPECT_EQ(st.fragment_size, c.block_size);
        EXPECT_EQ(st.blocks, c.bits);
        EXPECT_EQ(st.free_blocks, c.bits - 1);
        EXPECT_EQ(st.available_blocks, c.usable - 1);
        EXPECT_EQ(st.nodes, c.inode_bits - 8);
        EXPECT_EQ(st.free_nodes, c.inode_bits - 1) << "the root's inode is taken";
        EXPECT_EQ(st.available_nodes, c.inodes - 1);
        EXPECT_EQ(st.name_max, 30u);
        // Both fields are unsigned, so a zero sum means both are zero.
        EXPECT_EQ(st.id + st.flags, 0u);
        // Allocates until failure, filling every block and then every inode.
        while (ufs_block_alloc(&v.vol) >= 0) {
        }
        while (ufs_inode_alloc(&v.vol) >= 0) {
        }
        ASSERT_EQ(ufs_statvfs(&v.vol, &st), 0);
        // Full, 480 − 478 = 2 bits stay free in the first case and 14040 − 14036 = 4 in the
        // second.
        EXPECT_EQ(st.free_blocks, c.bits - c.usable) << "bits that never become blocks";
        EXPECT_EQ(st.available_blocks, 0u) << "a full volume";
        EXPECT_EQ(st.free_nodes, c.inode_bits - c.inodes);
        EXPECT_EQ(st.available_nodes, 0u);
    }
}

TEST(UfsMount, bitmap_copies_run_out_after_eight_volumes_and_come_back_at_unmount) {
    // Each volume lives behind a unique_ptr, so it keeps one address while the vector grows.
    std::vector<std::unique_ptr<volume>> vols;
    for (int i = 0; i < UFS_VOLUME_MAX; i++) {
        vols.push_back(std::make_unique<volume>(32768, 100, 499, 64));
        ASSERT_EQ(vols.back()->mount_result, 0);
    }
    volume extra(32768, 100, 499, 64);
    // With UFS_VOLUME_MAX volumes mounted, one more mount fails for lack of a bitmap copy.
    // Unmounting one frees a copy for the extra device.
    EXPECT_EQ(extra.mount_result, -UFS_ERR_NO_SPACE);
    ufs_umount(&vols[0]->vol);
    ufs_volume vol;
    EXPECT_EQ(ufs_mount(&vol, &extra.mem.dev, 0), 0);
    ufs_umount(&vol);
}

}  // namespace
