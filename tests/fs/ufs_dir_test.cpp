// Directories: names, new directories, removal, renaming, listing positions and mount points.
#include <gtest/gtest.h>
#include "ufs_test_util.h"

using namespace ufs_test;

namespace {

// name31 is one character past the longest name a record keeps.
const std::string name30 = "abcdefghijklmnopqrstuvwxyz0123";   // exactly 30 characters
const std::string name31 = name30 + "4";

TEST(UfsDir, names_up_to_30_characters_are_created_looked_up_listed_and_renamed_to) {
    // want is the new inode's offset from the volume's first number, 100 here, or an error. The
    // empty name is invalid and the 31-character name is too long.
    struct { std::string name; int32_t want; } cases[] = {
        {"a", 1}, {name30, 2}, {name31, -UFS_ERR_NAME_TOO_LONG}, {"", -UFS_ERR_INVALID}};
    volume v(1 << 20, 64, 4000, 256, 100);
    for (auto &c : cases) {
        int32_t ino = ufs_create(&v.vol, v.root(), c.name.c_str(), UFS_KIND_FILE);
        EXPECT_EQ(ino, c.want < 0 ? c.want : 100 + c.want) << c.name;
        if (c.want > 0) {
            EXPECT_EQ(ufs_lookup(&v.vol, v.root(), c.name.c_str()), ino) << c.name;
        }
    }
    // Only the two accepted names are listed, in creation order.
    EXPECT_EQ(v.list(v.root()), (std::vector<std::string>{"a", name30}));
    // A longer name never matches the 30 characters stored.
    EXPECT_EQ(ufs_lookup(&v.vol, v.root(), name31.c_str()), -UFS_ERR_NOT_FOUND);
    // The too-long rename leaves "a" in place, which the next rename from "a" confirms.
    EXPECT_EQ(ufs_rename(&v.vol, v.root(), "a", name31.c_str()), -UFS_ERR_NAME_TOO_LONG);
    // other has 30 characters and differs from name30 in its first, so it is a new name of the
    // longest size; the file keeps inode 101.
    std::string other = "Z" + name30.substr(1);
    EXPECT_EQ(ufs_rename(&v.vol, v.root(), "a", other.c_str()), 0);
    EXPECT_EQ(ufs_lookup(&v.vol, v.root(), other.c_str()), 101);
    EXPECT_EQ(ufs_lookup(&v.vol, v.root(), "a"), -UFS_ERR_NOT_FOUND);
    EXPECT_EQ(ufs_rename(&v.vol, v.root(), "missing", "b"), -UFS_ERR_NOT_FOUND);
}

TEST(UfsDir, new_directory_has_size_64_and_lists_itself_and_its_parent) {
    volume v(1 << 20, 64, 4000, 256, 40);
    int32_t sub = ufs_create(&v.vol, v.root(), "sub", UFS_KIND_DIR);
    int32_t deeper = ufs_create(&v.vol, uint32_t(sub), "deeper", UFS_KIND_DIR);
    ASSERT_GE(deeper, 0);
    // Records are 32 bytes: a new directory holds "." and ".." in 64, and adding "deeper" makes
    // 96.
    EXPECT_EQ(v.inode_size(uint32_t(sub)), 96u);   // ".", "..", "deeper"
    EXPECT_EQ(v.inode_size(uint32_t(deeper)), 64u);
    EXPECT_EQ(v.list(uint32_t(deeper)), (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(ufs_lookup(&v.vol, uint32_t(deeper), "."), deeper);
    EXPECT_EQ(ufs_lookup(&v.vol, uint32_t(deeper), ".."), sub);
    EXPECT_EQ(ufs_lookup(&v.vol, uint32_t(sub), ".."), int32_t(v.root()));
    // The root lists only "sub": unlike a made directory, it has no "." or ".." records.
    EXPECT_TRUE(v.list(v.root()) == std::vector<std::string>{"sub"});
}

TEST(UfsDir, removing_moves_the_last_record_into_the_gap) {
    struct { const char *removed; std::vector<std::string> left; } cases[] = {
        {"a", {"d", "b", "c"}}, {"b", {"a", "d", "c"}}, {"d", {"a", "b", "c"}}};
    for (auto &c : cases) {
        volume v(1 << 20, 64, 4000, 256);
        for (const char *n : {"a", "b", "c", "d"})
            v.make_file(v.root(), n, pattern(700));
        uint32_t used = v.used_blocks();
        int32_t ino = ufs_lookup(&v.vol, v.root(), c.removed);
        ASSERT_EQ(ufs_remove(&v.vol, v.root(), uint32_t(ino)), 0) << c.removed;
        EXPECT_EQ(v.list(v.root()), c.left) << c.removed;
        // Four 32-byte records made 128 bytes, and three records leave 96.
        EXPECT_EQ(v.inode_size(v.root()), 96u);
        EXPECT_EQ(used - v.used_blocks(), 4u) << c.removed;   // first, single, two data
        // The released inode is the next one handed out.
        EXPECT_EQ(ufs_inode_alloc(&v.vol), ino) << "the inode is free again";
    }
}

TEST(UfsDir, removing_a_name_that_is_not_there_changes_nothing) {
    volume v(1 << 20, 64, 4000, 256);
    int32_t a = v.make_file(v.root(), "a", "x");
    long writes = v.mem.writes;
    // ufs_remove takes an inode number, not a name. a+1 is not named in the root and the root
    // cannot remove itself; neither failure writes to the device.
    EXPECT_EQ(ufs_remove(&v.vol, v.root(), uint32_t(a) + 1), -UFS_ERR_NOT_FOUND);
    EXPECT_EQ(ufs_remove(&v.vol, v.root(), v.root()), -UFS_ERR_INVALID);
    EXPECT_EQ(v.mem.writes, writes);
}

TEST(UfsDir, telldir_and_seekdir_count_whole_records) {
    volume v(1 << 20, 64, 4000, 256);
    for (const char *n : {"a", "b", "c", "d"})
        v.make_file(v.root(), n, "");
    ufs_file d = v.open(v.root());
    char name[UFS_NAME_MAX + 1];
    uint32_t ino;
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(ufs_readdir(&v.vol, &d, name, &ino), 0);
    // After three reads the position is 3. Seeking back to 1 makes the next read return "b", so
    // positions count whole records.
    EXPECT_EQ(ufs_telldir(&d), 3);
    EXPECT_EQ(ufs_seekdir(&v.vol, &d, 1), 1);
    ASSERT_EQ(ufs_readdir(&v.vol, &d, name, &ino), 0);
    EXPECT_STREQ(name, "b");
    // Seeking to 4, just past the last of four records, is accepted, and the next read finds
    // nothing.
    EXPECT_EQ(ufs_seekdir(&v.vol, &d, 4), 4);
    EXPECT_EQ(ufs_readdir(&v.vol, &d, name, &ino), -UFS_ERR_NOT_FOUND);
    EXPECT_EQ(ufs_seekdir(&v.vol, &d, -1), -UFS_ERR_INVALID);
}

TEST(UfsDir, replace_inode_points_a_mount_point_elsewhere_and_back) {
    // The mounted number lies above the volume's first inode in one case and below it in the
    // other.
    struct { uint32_t first, mounted; } cases[] = {{200, 500}, {500, 200}};
    for (auto &c : cases) {
        volume v(1 << 20, 64, 4000, 256, c.first);
        int32_t mnt = ufs_create(&v.vol, v.root(), "mnt", UFS_KIND_DIR);
        ASSERT_EQ(ufs_replace_inode(&v.vol, v.root(), uint32_t(mnt), c.mounted), 0);
        EXPECT_EQ(ufs_lookup(&v.vol, v.root(), "mnt"), int32_t(c.mounted)) << c.first;
        ufs_file d = v.open(v.root());
        char name[UFS_NAME_MAX + 1];
        uint32_t ino = 0;
        ASSERT_EQ(ufs_readdir(&v.vol, &d, name, &ino), 0);
        // readdir reports the replaced number, not the directory's own inode.
        EXPECT_EQ(ino, c.mounted);
        ASSERT_EQ(ufs_replace_inode(&v.vol, v.root(), c.mounted, uint32_t(mnt)), 0);
        EXPECT_EQ(ufs_lookup(&v.vol, v.root(), "mnt"), mnt);
        // 999 is not named in the root, so there is nothing to replace.
        EXPECT_EQ(ufs_replace_inode(&v.vol, v.root(), 999, 1), -UFS_ERR_NOT_FOUND);
    }
}

TEST(UfsDir, create_without_room_leaves_directory_and_bitmaps_as_they_were) {
    // Each case must fail while leaving the root's size, both in-memory bitmaps and the root's
    // names unchanged. Anything allocated before the failure must be released.
    struct { const char *what; uint32_t inodes, blocks; int want; } cases[] = {
        {"no inode left", 2, 100, -UFS_ERR_NO_SPACE},
        {"no block for the directory's next record", 64, 2, -UFS_ERR_NO_SPACE},
    };
    for (auto &c : cases) {
        volume v(1 << 16, c.inodes, c.blocks, 256);
        // Fill the root's first block (8 records) so the next record needs a new block.
        for (int i = 0; i < 8 && ufs_free_blocks(&v.vol) > 0; i++) {
            char n[4] = {'f', char('0' + i), 0};
            if (ufs_create(&v.vol, v.root(), n, UFS_KIND_FILE) < 0)
                break;
        }
        std::vector<uint8_t> bitmap(v.vol.super.bitmap, v.vol.super.bitmap + v.vol.super.bitmap_size);
        uint32_t size = v.inode_size(v.root());
        EXPECT_EQ(ufs_create(&v.vol, v.root(), "new", UFS_KIND_DIR), c.want) << c.what;
        EXPECT_EQ(v.inode_size(v.root()), size) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(v.vol.super.bitmap,
                                       v.vol.super.bitmap + v.vol.super.bitmap_size), bitmap)
            << c.what;
        EXPECT_EQ(ufs_lookup(&v.vol, v.root(), "new"), -UFS_ERR_NOT_FOUND) << c.what;
    }
}

TEST(UfsDir, create_on_a_failing_device_undoes_the_new_inode) {
    volume v(1 << 20, 64, 4000, 256);
    v.make_file(v.root(), "a", "");
    std::vector<uint8_t> inodes(v.vol.super.bitmap + v.vol.super.block_bitmap_size,
                                v.vol.super.bitmap + v.vol.super.bitmap_size);
    // The write that would add the root's record fails. create must then clear the inode bit it
    // already set.
    v.mem.fail_writes_from = v.mem.writes + 2;   // the inode bit and inode record, no more
    EXPECT_EQ(ufs_create(&v.vol, v.root(), "b", UFS_KIND_FILE), -UFS_ERR_IO);
    v.mem.fail_writes_from = -1;
    EXPECT_EQ(std::vector<uint8_t>(v.vol.super.bitmap + v.vol.super.block_bitmap_size,
                                   v.vol.super.bitmap + v.vol.super.bitmap_size), inodes);
    EXPECT_EQ(v.list(v.root()), std::vector<std::string>{"a"});
}

}  // namespace
