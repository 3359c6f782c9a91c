// Volumes of the older version "ufs 1.4" (16-bit header sizes): mounted, read and updated, and
// left in their version.
#include <gtest/gtest.h>
#include "ufs_test_util.h"

using namespace ufs_test;

namespace {

// Geometry of a hand-built volume in the older layout.
constexpr uint32_t BS = 64, INODES = 32, BLOCKS = 200;
// Each bitmap gets one byte more than the count divided by 8: 200 blocks give 26 bytes, 32 inodes
// give 5.
constexpr uint32_t BLOCK_BITMAP = BLOCKS / 8 + 1, INODE_BITMAP = INODES / 8 + 1;
// The header is 19 bytes: 7 bytes of version text and six 16-bit fields. The bitmaps follow it,
// then the inode table at 19 + 26 + 5 = 50.
constexpr uint32_t BITMAPS = 19, INODE_TABLE = BITMAPS + BLOCK_BITMAP + INODE_BITMAP;
constexpr uint32_t DATA = INODE_TABLE + INODES * UFS_INODE_SIZE;

// Stores the low 16 bits little-endian. Callers split 32-bit values into two calls.
void put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// The record layout: kind at 0, size in two halves at 2 and 4, a fixed value at 8 and 10, the
// first block at 12, the single-indirect block at 14, and no double-indirect block at 16.
void put_inode(std::vector<uint8_t> &b, uint32_t n, uint16_t kind, uint32_t size, uint16_t first,
               uint16_t single) {
    size_t at = INODE_TABLE + n * UFS_INODE_SIZE;
    put16(b, at, kind);
    put16(b, at + 2, size);
    put16(b, at + 4, size >> 16);
    put16(b, at + 8, 1234567);
    put16(b, at + 10, 1234567 >> 16);
    put16(b, at + 12, first);
    put16(b, at + 14, single);
    put16(b, at + 16, UFS_NO_BLOCK);
}

// A volume as an older instrument wrote it: the root holds "hello", a 100-byte file whose
// second block hangs off a single-indirect block.
struct v14_volume {
    mem_device mem{16384};
    std::string hello = pattern(100, 3);

    v14_volume() {
        auto &b = mem.bytes;
        memcpy(b.data(), "ufs 1.4", 7);
        put16(b, 7, BS);
        put16(b, 9, BLOCK_BITMAP + INODE_BITMAP);
        put16(b, 11, BLOCK_BITMAP);
        put16(b, 13, INODE_BITMAP);
        put16(b, 15, INODES * UFS_INODE_SIZE);
        // 200 × 64 = 12800 bytes of data, which still fits a 16-bit field.
        put16(b, 17, BLOCKS * BS);
        b[BITMAPS] = 0x0F;                  // blocks 0 to 3
        b[BITMAPS + BLOCK_BITMAP] = 0x03;   // inodes 0 and 1
        put_inode(b, 0, UFS_KIND_DIR, 32, 0, UFS_NO_BLOCK);
        put_inode(b, 1, UFS_KIND_FILE, 100, 1, 2);
        // Block 0 is the root's directory: a 2-byte inode number, 1, followed by the name.
        put16(b, DATA, 1);
        memcpy(b.data() + DATA + 2, "hello", 5);
        // The file's first 64 bytes are in block 1. Block 2 is its index, with entry 0 pointing to
        // block 3 and entry 1 empty. Block 3 holds the last 36 bytes.
        memcpy(b.data() + DATA + BS, hello.data(), 64);
        put16(b, DATA + 2 * BS, 3);
        put16(b, DATA + 2 * BS + 2, UFS_NO_BLOCK);
        memcpy(b.data() + DATA + 3 * BS, hello.data() + 64, 36);
    }
};

ufs_file open_node(ufs_volume *vol, uint32_t ino) {
    ufs_file f{};
    f.inode = ino;
    f.device = -1;
    ufs_load_inode(vol, &f);
    return f;
}

std::string read_node(ufs_volume *vol, uint32_t ino) {
    ufs_file f = open_node(vol, ino);
    std::string s(f.size, '\0');
    s.resize(size_t(std::max(0L, ufs_read(vol, &f, s.data(), f.size))));
    return s;
}

TEST(UfsV14, older_volume_is_mounted_and_read) {
    v14_volume v;
    ufs_volume vol;
    // With first set to 10, on-disk inode n is seen as 10 + n, so the root is 10 and the stored
    // entry 1 looks up as 11.
    ASSERT_EQ(ufs_mount(&vol, &v.mem.dev, 10), 0);
    EXPECT_STREQ(ufs_version_text(vol.version), "ufs 1.4");
    EXPECT_EQ(vol.inode_count, INODES);
    EXPECT_EQ(vol.block_count, BLOCKS);
    EXPECT_EQ(vol.super.data_offset, DATA);
    int32_t ino = ufs_lookup(&vol, 10, "hello");
    EXPECT_EQ(ino, 11);
    EXPECT_EQ(read_node(&vol, 11), v.hello);
    EXPECT_EQ(ufs_check(&vol), 0);
    ufs_umount(&vol);
}

TEST(UfsV14, older_volume_is_updated_and_keeps_its_version) {
    v14_volume v;
    // The 19-byte header is saved so the test can show that updates do not rewrite it.
    std::vector<uint8_t> header(v.mem.bytes.begin(), v.mem.bytes.begin() + 19);
    ufs_volume vol;
    ASSERT_EQ(ufs_mount(&vol, &v.mem.dev, 0), 0);
    ufs_file f = open_node(&vol, 1);
    // Appending 200 bytes at the end takes inode 1 to 300 bytes.
    f.position = 100;
    std::string more = pattern(200, 8);
    ASSERT_EQ(ufs_write(&vol, &f, more.data(), 200), 200);
    ASSERT_EQ(ufs_store_inode(&vol, &f), 0);
    int32_t made = ufs_create(&vol, 0, "made", UFS_KIND_FILE);
    EXPECT_EQ(made, 2);
    ufs_file g = open_node(&vol, 2);
    ASSERT_EQ(ufs_write(&vol, &g, "new file", 8), 8);
    ASSERT_EQ(ufs_umount(&vol), 0);

    EXPECT_EQ(std::vector<uint8_t>(v.mem.bytes.begin(), v.mem.bytes.begin() + 19), header);
    EXPECT_EQ(v.mem.bytes[BITMAPS], 0xFF);   // blocks 4 to 7 were the lowest free
    // 0x07 marks inodes 0 to 2, with "made" taking the lowest free inode, 2.
    EXPECT_EQ(v.mem.bytes[BITMAPS + BLOCK_BITMAP], 0x07);
    ASSERT_EQ(ufs_mount(&vol, &v.mem.dev, 0), 0);
    EXPECT_EQ(read_node(&vol, 1), v.hello + more);
    EXPECT_EQ(read_node(&vol, uint32_t(ufs_lookup(&vol, 0, "made"))), "new file");
    EXPECT_EQ(ufs_check(&vol), 0);
    ufs_umount(&vol);
}

}  // namespace
