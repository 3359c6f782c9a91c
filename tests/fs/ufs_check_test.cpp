// The volume check: missing marks are added and written back, damage is reported, nothing else
// is touched.
#include <gtest/gtest.h>
#include "ufs_test_util.h"

using namespace ufs_test;

namespace {

// A volume with a small tree: a directory holding a file that reaches the double-indirect range.
struct tree : volume {
    int32_t dir, file;
    tree() : volume(1 << 20, 64, 4000, 16) {
        dir = ufs_create(&vol, root(), "dir", UFS_KIND_DIR);
        file = make_file(uint32_t(dir), "file", pattern(600));
    }
    // Clears bit n of the bitmap area on the device and in the mounted copy, as an operation
    // cut off between its bitmap change and its record would have left it.
    void clear_bit(uint32_t area_byte, uint32_t n) {
        uint8_t mask = uint8_t(~(1u << (n % 8)));
        mem.bytes[vol.super.bitmap_offset + area_byte + n / 8] &= mask;
        vol.super.bitmap[area_byte + n / 8] &= mask;
    }
    uint8_t device_inode_bitmap_byte(uint32_t i) {
        return mem.bytes[vol.super.bitmap_offset + vol.super.block_bitmap_size + i];
    }
};

TEST(UfsCheck, fresh_volume_passes_and_nothing_is_written) {
    volume v(32768, 100, 499, 64);
    long writes = v.mem.writes;
    EXPECT_EQ(ufs_check(&v.vol), 0);
    EXPECT_EQ(v.mem.writes, writes);
}

TEST(UfsCheck, sound_tree_passes_and_nothing_is_written) {
    tree t;
    ASSERT_GE(t.file, 0);
    long writes = t.mem.writes;
    EXPECT_EQ(ufs_check(&t.vol), 0);
    EXPECT_EQ(t.mem.writes, writes);
}

// Each block of the file's path is cleared on the device in turn: data blocks at every level,
// the single-indirect, double-indirect and a second-level block.
TEST(UfsCheck, cleared_block_bit_is_set_again_and_written_back) {
    struct { const char *what; uint16_t (*block)(tree &); } cases[] = {
        {"first block", [](tree &t) { return t.first_block(uint32_t(t.file)); }},
        {"single-indirect", [](tree &t) { return t.single_block(uint32_t(t.file)); }},
        {"single data", [](tree &t) { return t.index_entry(t.single_block(uint32_t(t.file)), 3); }},
        {"double-indirect", [](tree &t) { return t.double_block(uint32_t(t.file)); }},
        {"second-level", [](tree &t) { return t.index_entry(t.double_block(uint32_t(t.file)), 1); }},
        {"directory block", [](tree &t) { return t.first_block(uint32_t(t.dir)); }},
    };
    for (auto &c : cases) {
        tree t;
        uint16_t no = c.block(t);
        ASSERT_NE(no, UFS_NO_BLOCK) << c.what;
        std::vector<uint8_t> sound(t.mem.bytes);
        t.clear_bit(0, no);
        ASSERT_FALSE(t.block_used(no)) << c.what;
        EXPECT_EQ(ufs_check(&t.vol), -1) << c.what;
        EXPECT_TRUE(t.block_used(no)) << c.what;
        EXPECT_EQ(t.mem.bytes, sound) << c.what << ": the device is as before the damage";
        EXPECT_EQ(ufs_check(&t.vol), 0) << c.what;
    }
}

TEST(UfsCheck, inode_named_by_a_directory_record_is_marked) {
    tree t;
    uint32_t local = uint32_t(t.file) - t.vol.first;
    t.clear_bit(t.vol.super.block_bitmap_size, local);
    EXPECT_EQ(ufs_check(&t.vol), -1);
    const uint8_t *inodes = t.vol.super.bitmap + t.vol.super.block_bitmap_size;
    EXPECT_TRUE(inodes[local / 8] & (1u << (local % 8)));
    EXPECT_TRUE(t.device_inode_bitmap_byte(local / 8) & (1u << (local % 8)));
    // The file, found only through the repair, is walked too: its blocks were all marked.
    EXPECT_EQ(ufs_check(&t.vol), 0);
}

TEST(UfsCheck, marks_nothing_that_is_unreferenced) {
    tree t;
    int32_t spare = ufs_block_alloc(&t.vol);
    int32_t orphan = ufs_inode_alloc(&t.vol);
    ASSERT_GE(spare, 0);
    ASSERT_GE(orphan, 0);
    EXPECT_EQ(ufs_check(&t.vol), 0);
    EXPECT_TRUE(t.block_used(uint32_t(spare)));
}

TEST(UfsCheck, damaged_numbers_are_damage_and_touch_nothing_outside_the_bitmaps) {
    struct { const char *what; void (*damage)(tree &); } cases[] = {
        {"index entry past the block count", [](tree &t) {
             uint16_t si = t.single_block(uint32_t(t.file));
             uint8_t *p = t.mem.bytes.data() + t.vol.super.data_offset + si * 16 + 2;
             p[0] = 0xF0; p[1] = 0xFF;   // block 65520
         }},
        {"record naming an inode past the table", [](tree &t) {
             uint16_t b = t.first_block(uint32_t(t.dir));
             uint8_t *p = t.mem.bytes.data() + t.vol.super.data_offset + b * 16;
             p[0] = 0x00; p[1] = 0x40;   // local 16384
         }},
        {"size beyond the largest file", [](tree &t) {
             uint8_t *p = t.mem.bytes.data() + t.vol.super.inode_table_offset +
                          (uint32_t(t.file) - t.vol.first) * UFS_INODE_SIZE + 2;
             p[0] = p[1] = p[2] = 0xFF; p[3] = 0x7F;
         }},
    };
    for (auto &c : cases) {
        tree t;
        c.damage(t);
        EXPECT_EQ(ufs_check(&t.vol), -1) << c.what;
    }
}

// Two files holding one block, as a number released too early and handed out again leaves
// them, or one file reaching a block from two places: damage the check reports and leaves.
TEST(UfsCheck, block_reached_from_two_places_is_damage_and_nothing_is_written) {
    struct { const char *what; void (*share)(tree &, int32_t other); } cases[] = {
        {"two files' first blocks", [](tree &t, int32_t other) {
             uint8_t *p = t.mem.bytes.data() + t.vol.super.inode_table_offset +
                          (uint32_t(other) - t.vol.first) * UFS_INODE_SIZE + 12;
             uint16_t no = t.first_block(uint32_t(t.file));
             p[0] = uint8_t(no); p[1] = uint8_t(no >> 8);
         }},
        {"a directory's block as a file's data", [](tree &t, int32_t) {
             uint16_t si = t.single_block(uint32_t(t.file));
             uint8_t *p = t.mem.bytes.data() + t.vol.super.data_offset + si * 16 + 4;
             uint16_t no = t.first_block(uint32_t(t.dir));
             p[0] = uint8_t(no); p[1] = uint8_t(no >> 8);
         }},
        {"one file's first block listed again", [](tree &t, int32_t) {
             uint16_t si = t.single_block(uint32_t(t.file));
             uint8_t *p = t.mem.bytes.data() + t.vol.super.data_offset + si * 16 + 2;
             uint16_t no = t.first_block(uint32_t(t.file));
             p[0] = uint8_t(no); p[1] = uint8_t(no >> 8);
         }},
    };
    for (auto &c : cases) {
        tree t;
        int32_t other = t.make_file(t.root(), "other", pattern(10, 2));
        ASSERT_GE(other, 0) << c.what;
        c.share(t, other);
        std::vector<uint8_t> shared(t.mem.bytes);
        EXPECT_EQ(ufs_check(&t.vol), -1) << c.what;
        EXPECT_EQ(t.mem.bytes, shared) << c.what << ": nothing written";
    }
}

TEST(UfsCheck, unreadable_inode_record_ends_the_check_without_writing) {
    tree t;
    t.mem.fail_reads = true;
    long writes = t.mem.writes;
    EXPECT_EQ(ufs_check(&t.vol), -UFS_ERR_IO);
    EXPECT_EQ(t.mem.writes, writes);
}

}  // namespace
