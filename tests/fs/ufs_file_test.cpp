// File contents: block allocation by writes, reads across the map levels, truncation, seeking,
// and how device failures and a full volume are reported.
#include <gtest/gtest.h>
#include "ufs_test_util.h"

using namespace ufs_test;

namespace {

// Copies the raw on-device record, so a test can tell whether a write rewrote it.
std::vector<uint8_t> inode_bytes(volume &v, uint32_t ino) {
    auto at = v.mem.bytes.begin() + v.vol.super.inode_table_offset + ino * UFS_INODE_SIZE;
    return std::vector<uint8_t>(at, at + UFS_INODE_SIZE);
}

TEST(UfsWrite, writes_allocate_blocks_only_for_bytes_past_the_end) {
    struct {
        const char *what;
        uint32_t block_size, existing, position, count;
        uint32_t new_blocks;
        bool inode_rewritten;
    } cases[] = {
        {"300 bytes into a new file", 256, 0, 0, 300, 3, true},
        {"append at a block boundary", 256, 256, 256, 1, 2, true},
        {"append inside the last block", 256, 300, 300, 10, 0, true},
        {"overwrite inside the file", 256, 300, 100, 10, 0, false},
        {"overwrite up to the end", 256, 300, 290, 10, 0, false},
        {"into the double-indirect range", 16, 0, 0, 16 + 128 + 1, 13, true},
    };
    for (auto &c : cases) {
        volume v(1 << 20, 64, 4000, c.block_size);
        int32_t ino = v.make_file(v.root(), "f", pattern(c.existing));
        ASSERT_GE(ino, 0) << c.what;
        uint32_t used = v.used_blocks();
        auto record = inode_bytes(v, uint32_t(ino));
        ufs_file f = v.open(uint32_t(ino));
        f.position = c.position;
        EXPECT_EQ(ufs_write(&v.vol, &f, pattern(c.count, 9).data(), c.count), long(c.count))
            << c.what;
        EXPECT_EQ(v.used_blocks() - used, c.new_blocks) << c.what;
        // The record is rewritten exactly when the size grows. Overwrites within the old size
        // leave it untouched.
        EXPECT_EQ(inode_bytes(v, uint32_t(ino)) != record, c.inode_rewritten) << c.what;
        uint32_t size = std::max(c.existing, c.position + c.count);
        EXPECT_EQ(f.size, size) << c.what;
        EXPECT_EQ(v.inode_size(uint32_t(ino)), size) << c.what;
        // The handle is marked modified even when the record on the device did not change.
        EXPECT_TRUE(f.modified) << c.what;
    }
}

TEST(UfsWrite, three_hundred_bytes_link_a_single_indirect_block_ended_by_a_mark) {
    volume v(1 << 20, 64, 4000, 256);
    int32_t ino = v.make_file(v.root(), "f", pattern(300));
    ASSERT_GE(ino, 0);
    // Block 0 holds the root directory's record.
    EXPECT_EQ(v.first_block(uint32_t(ino)), 1);
    EXPECT_EQ(v.single_block(uint32_t(ino)), 2);
    EXPECT_EQ(v.double_block(uint32_t(ino)), UFS_NO_BLOCK);
    EXPECT_EQ(v.index_entry(2, 0), 3);
    // An index entry of UFS_NO_BLOCK ends the list.
    EXPECT_EQ(v.index_entry(2, 1), UFS_NO_BLOCK);
    EXPECT_EQ(v.inode_size(uint32_t(ino)), 300u);
}

TEST(UfsWrite, every_byte_reads_back_across_all_map_levels) {
    volume v(1 << 20, 64, 4000, 16);   // largest file 16 + 128 + 1024 = 1168 bytes
    ASSERT_EQ(v.vol.max_size, 1168u);
    std::string data = pattern(1167);
    int32_t ino = v.make_file(v.root(), "f", data);
    ASSERT_GE(ino, 0);
    EXPECT_EQ(v.read_all(uint32_t(ino)), data);
    // Reads in odd pieces from odd places.
    ufs_file f = v.open(uint32_t(ino));
    // Reading 301 bytes from 137 crosses the 144-byte end of the single-indirect range into the
    // double-indirect range.
    f.position = 137;
    char piece[301];
    ASSERT_EQ(ufs_read(&v.vol, &f, piece, sizeof piece), long(sizeof piece));
    EXPECT_EQ(std::string(piece, sizeof piece), data.substr(137, sizeof piece));
    EXPECT_EQ(f.position, 137u + sizeof piece);
}

TEST(UfsWrite, file_stops_one_byte_below_the_largest_size) {
    volume v(1 << 20, 64, 4000, 16);
    int32_t ino = v.make_file(v.root(), "f", pattern(1160));
    ufs_file f = v.open(uint32_t(ino));
    f.position = 1160;
    // Only 1167 - 1160 = 7 bytes fit. The short count is returned, and a write at the limit
    // returns 0, not an error.
    EXPECT_EQ(ufs_write(&v.vol, &f, "0123456789", 10), 7);
    EXPECT_EQ(ufs_write(&v.vol, &f, "x", 1), 0);
    EXPECT_EQ(v.inode_size(uint32_t(ino)), 1167u);
}

TEST(UfsWrite, full_volume_returns_the_bytes_written_then_no_space) {
    volume v(1 << 16, 16, 5, 64);   // the root's block, then first, single, two data blocks
    int32_t ino = ufs_create(&v.vol, v.root(), "f", UFS_KIND_FILE);
    ASSERT_GE(ino, 0);
    ufs_file f = v.open(uint32_t(ino));
    std::string data = pattern(400);
    // Three 64-byte data blocks fit, so 192 bytes are stored and that count is returned. Only the
    // next call, with no block left at all, reports no space.
    EXPECT_EQ(ufs_write(&v.vol, &f, data.data(), 400), 64 * 3);
    EXPECT_EQ(ufs_write(&v.vol, &f, data.data(), 400), -UFS_ERR_NO_SPACE);
    EXPECT_EQ(v.inode_size(uint32_t(ino)), 192u);
    EXPECT_EQ(v.read_all(uint32_t(ino)), data.substr(0, 192));
}

TEST(UfsWrite, new_index_block_is_returned_when_its_data_block_cannot_be_had) {
    volume v(1 << 16, 16, 3, 64);   // the root's block, the file's first, one more
    int32_t ino = v.make_file(v.root(), "f", pattern(64));
    ASSERT_GE(ino, 0);
    ufs_file f = v.open(uint32_t(ino));
    f.position = 64;
    // Byte 64 needs an index block and a data block, but only one block is free. The index block
    // taken is given back, so the count and the map are as before.
    EXPECT_EQ(ufs_write(&v.vol, &f, "x", 1), -UFS_ERR_NO_SPACE);
    EXPECT_EQ(v.used_blocks(), 2u);
    EXPECT_EQ(v.single_block(uint32_t(ino)), UFS_NO_BLOCK);
}

// Every device write of a growing write is made to fail in turn: each time the call reports the
// failure, never a count of bytes as if they were stored.
TEST(UfsWrite, failed_device_write_is_reported_as_an_input_output_error) {
    uint32_t total = 0;
    {
        volume v(1 << 20, 64, 4000, 256);
        int32_t ino = ufs_create(&v.vol, v.root(), "f", UFS_KIND_FILE);
        ufs_file f = v.open(uint32_t(ino));
        long before = v.mem.writes;
        ASSERT_EQ(ufs_write(&v.vol, &f, pattern(600).data(), 600), 600);
        // The first pass counts the device writes of a successful 600-byte write. The loop then
        // fails each of them in turn.
        total = uint32_t(v.mem.writes - before);
    }
    ASSERT_GE(total, 8u);
    for (uint32_t k = 0; k < total; k++) {
        volume v(1 << 20, 64, 4000, 256);
        int32_t ino = ufs_create(&v.vol, v.root(), "f", UFS_KIND_FILE);
        ufs_file f = v.open(uint32_t(ino));
        // Writes before the k-th succeed, and the k-th and all later ones fail.
        v.mem.fail_writes_from = v.mem.writes + k;
        EXPECT_EQ(ufs_write(&v.vol, &f, pattern(600).data(), 600), -UFS_ERR_IO) << k;
    }
}

TEST(UfsWrite, overwrite_on_a_read_only_device_fails) {
    volume v(1 << 20, 64, 4000, 256);
    int32_t ino = v.make_file(v.root(), "f", "hello");
    // From here every device write fails, so even an overwrite of existing bytes cannot succeed,
    // and the content stays as it was.
    v.mem.fail_writes_from = v.mem.writes;
    ufs_file f = v.open(uint32_t(ino));
    EXPECT_EQ(ufs_write(&v.vol, &f, "J", 1), -UFS_ERR_IO);
    EXPECT_EQ(v.read_all(uint32_t(ino)), "hello");
}

TEST(UfsWrite, write_past_the_end_is_refused_the_caller_fills_gaps) {
    volume v(1 << 20, 64, 4000, 256);
    int32_t ino = v.make_file(v.root(), "f", "abc");
    ufs_file f = v.open(uint32_t(ino));
    f.position = 10;
    EXPECT_EQ(ufs_write(&v.vol, &f, "x", 1), -UFS_ERR_INVALID);
}

TEST(UfsRead, failed_device_read_is_an_error_not_a_short_count) {
    volume v(1 << 20, 64, 4000, 256);
    int32_t ino = v.make_file(v.root(), "f", pattern(600));
    ufs_file f = v.open(uint32_t(ino));
    v.mem.fail_reads = true;
    char buf[600];
    EXPECT_EQ(ufs_read(&v.vol, &f, buf, sizeof buf), -UFS_ERR_IO);
}

TEST(UfsRead, size_that_reaches_a_missing_block_is_damage) {
    volume v(1 << 20, 64, 4000, 256);
    int32_t ino = v.make_file(v.root(), "f", pattern(100));
    // Claim 300 bytes: the single-indirect block the size calls for does not exist.
    uint8_t *size = v.mem.bytes.data() + v.vol.super.inode_table_offset + ino * UFS_INODE_SIZE + 2;
    // The size sits at record offset 2, low byte first. The old size, 100, had zero upper bytes,
    // so setting these two bytes claims 300.
    size[0] = 300 & 0xFF;
    size[1] = 300 >> 8;
    ufs_file f = v.open(uint32_t(ino));
    char buf[300];
    EXPECT_EQ(ufs_read(&v.vol, &f, buf, sizeof buf), -UFS_ERR_IO);
}

TEST(UfsTruncate, releases_blocks_from_the_new_end_on) {
    struct {
        uint32_t block_size, size, length;
        uint32_t blocks_left;
        bool single_kept, double_kept;
    } cases[] = {
        {256, 600, 256, 1, false, false},
        {256, 600, 257, 3, true, false},
        {256, 600, 512, 3, true, false},
        {256, 600, 513, 4, true, false},
        {256, 600, 0, 0, false, false},
        {256, 600, 600, 4, true, false},   // at the size: nothing changes
        {256, 600, 900, 4, true, false},   // beyond it: nothing changes
        // block size 16: first block, 8 single-indirect blocks, then 8 per second-level block
        {16, 1167, 16 + 128, 10, true, false},
        {16, 1167, 16 + 128 + 1, 13, true, true},
        {16, 1167, 16 + 128 + 129, 22, true, true},
        {16, 1167, 16, 1, false, false},
    };
    for (auto &c : cases) {
        volume v(1 << 20, 64, 4000, c.block_size);
        int32_t ino = v.make_file(v.root(), "f", "");
        // An empty file owns no block, so base counts only the root directory's blocks.
        uint32_t base = v.used_blocks();   // the root directory's own blocks
        ufs_file f = v.open(uint32_t(ino));
        ASSERT_EQ(ufs_write(&v.vol, &f, pattern(c.size).data(), c.size), long(c.size));
        EXPECT_EQ(ufs_truncate(&v.vol, &f, c.length), 0);
        uint32_t size = std::min(c.size, c.length);
        EXPECT_EQ(v.used_blocks() - base, c.blocks_left) << c.size << "->" << c.length;
        EXPECT_EQ(v.single_block(uint32_t(ino)) != UFS_NO_BLOCK, c.single_kept) << c.length;
        EXPECT_EQ(v.double_block(uint32_t(ino)) != UFS_NO_BLOCK, c.double_kept) << c.length;
        EXPECT_EQ(v.first_block(uint32_t(ino)) != UFS_NO_BLOCK, size > 0) << c.length;
        EXPECT_EQ(v.inode_size(uint32_t(ino)), size);
        EXPECT_EQ(f.size, size);
        // Truncating moves the position to the new size. Lengths at or beyond the size change
        // nothing.
        EXPECT_EQ(f.position, size);
        EXPECT_EQ(v.read_all(uint32_t(ino)), pattern(c.size).substr(0, size));
    }
}

TEST(UfsTruncate, file_grows_again_after_truncation_with_fresh_blocks) {
    volume v(1 << 20, 64, 4000, 256);
    int32_t ino = v.make_file(v.root(), "f", pattern(600));
    // The 600-byte file holds four blocks, so subtracting them leaves the root's count.
    uint32_t base = v.used_blocks() - 4;   // the root directory's block
    ufs_file f = v.open(uint32_t(ino));
    ASSERT_EQ(ufs_truncate(&v.vol, &f, 100), 0);
    std::string more = pattern(700, 5);
    ASSERT_EQ(ufs_write(&v.vol, &f, more.data(), 700), 700);
    EXPECT_EQ(v.read_all(uint32_t(ino)), pattern(600).substr(0, 100) + more);
    // Truncating to 100 keeps only the first block. The 800 bytes then need the indirect block and
    // 3 data blocks for 544 bytes beyond the first 256.
    EXPECT_EQ(v.used_blocks() - base, 5u);   // first, single-indirect, three data blocks
}

TEST(UfsSeek, positions_by_whence) {
    volume v(1 << 20, 64, 4000, 256);
    int32_t ino = v.make_file(v.root(), "f", pattern(300));
    struct { uint32_t from; int32_t offset; int whence; long want; } cases[] = {
        {50, 10, 0, 10}, {50, 10, 1, 60}, {50, -10, 1, 40}, {50, 0, 2, 300},
        {50, 100, 2, 400}, {50, -1, 0, -UFS_ERR_INVALID}, {50, -60, 1, -UFS_ERR_INVALID},
        {50, 0, 3, -UFS_ERR_INVALID}};
    for (auto &c : cases) {
        ufs_file f = v.open(uint32_t(ino));
        f.position = c.from;
        EXPECT_EQ(ufs_seek(&v.vol, &f, c.offset, c.whence), c.want)
            << c.offset << " " << c.whence;
        EXPECT_EQ(f.position, c.want >= 0 ? uint32_t(c.want) : c.from);
    }
}

TEST(UfsInode, storing_a_written_node_stamps_the_time_and_an_unchanged_one_writes_nothing) {
    volume v(1 << 20, 64, 4000, 256);
    int32_t ino = ufs_create(&v.vol, v.root(), "f", UFS_KIND_FILE);
    ufs_file f = v.open(uint32_t(ino));
    EXPECT_EQ(f.mtime, TEST_TIME);
    long before = v.mem.writes;
    ASSERT_EQ(ufs_store_inode(&v.vol, &f), 0);
    // Storing a handle that nothing has changed makes no device write.
    EXPECT_EQ(v.mem.writes, before);
    f = v.open(uint32_t(ino));
    test_clock = TEST_TIME + 100;
    ufs_write(&v.vol, &f, "abc", 3);
    ASSERT_EQ(ufs_store_inode(&v.vol, &f), 0);
    // The clock is set back, so later tests see the default time again.
    test_clock = TEST_TIME;
    EXPECT_EQ(f.kind, 0u);
    EXPECT_EQ(f.size, 0u);
    EXPECT_EQ(f.position, 0u);
    // The modification time is the 4 bytes at record offset 8.
    EXPECT_EQ(v.inode_field(uint32_t(ino), 8, 4), TEST_TIME + 100);
}

TEST(UfsInode, device_number_of_special_nodes_is_sign_extended_and_stored_back) {
    volume v(1 << 20, 64, 4000, 256);
    int32_t ino = ufs_create(&v.vol, v.root(), "fifo", UFS_KIND_FIFO);
    ASSERT_EQ(ufs_set_device(&v.vol, uint32_t(ino), -1), 0);
    ufs_file f = v.open(uint32_t(ino));
    // -1 reads back as -1, so the stored number is sign-extended when it is loaded.
    EXPECT_EQ(f.device, -1);
    f.device = 5;
    ASSERT_EQ(ufs_store_inode(&v.vol, &f), 0);
    // The device number is kept in the first-block field, and truncating does not release it as a
    // block.
    EXPECT_EQ(v.first_block(uint32_t(ino)), 5);
    f = v.open(uint32_t(ino));
    EXPECT_EQ(f.device, 5);
    EXPECT_EQ(ufs_truncate(&v.vol, &f, 0), 0);   // the device number is no block
    EXPECT_EQ(v.first_block(uint32_t(ino)), 5);
}

}  // namespace
