// The temporary folders of the test programs: new and empty, and gone afterwards with
// everything in them, without following a link out of them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include "test_temp_dir.h"

namespace {

// Uses lstat, so a symbolic link counts by itself: a dangling link still exists, and a link whose
// target is gone is not reported as missing.
bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Sets the length with ftruncate, then writes one byte at offset 0, so the file is size bytes long
// when size is at least 1; with 0 it ends up 1 byte long. A failed ASSERT returns from here, which
// callers catch with ASSERT_NO_FATAL_FAILURE.
void put_file(const std::string &path, off_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(ftruncate(fd, size), 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    close(fd);
}

TEST(test_temp_dir, a_folder_is_new_and_empty_and_goes_with_its_tree_but_not_what_links_name) {
    // Holds the targets of the links made inside t, so the checks after t's removal can see
    // whether removal reached through a link.
    test_temp_dir outside("temp-dir-test-outside");
    ASSERT_FALSE(outside.path.empty());
    ASSERT_NO_FATAL_FAILURE(put_file(outside.path + "/kept", 10));
    ASSERT_EQ(mkdir((outside.path + "/kept-dir").c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(put_file(outside.path + "/kept-dir/inner", 10));

    std::string made;
    {
        // Scoped so that t's destructor, and with it the removal, runs before the checks below.
        test_temp_dir t("temp-dir-test");
        made = t.path;
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.rfind("/tmp/temp-dir-test.", 0), 0u) << made;
        test_temp_dir other("temp-dir-test");
        EXPECT_NE(other.path, made) << "each record its own folder";
        // rmdir succeeds only on an empty folder; other's destructor then finds nothing and still
        // succeeds through the ENOENT case.
        EXPECT_EQ(rmdir(other.path.c_str()), 0) << "made empty";
        ASSERT_EQ(mkdir((made + "/a").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((made + "/a/b").c_str(), 0755), 0);
        // 256 << 20 is 268435456 bytes, set by ftruncate without writing them.
        ASSERT_NO_FATAL_FAILURE(put_file(made + "/a/big.img", 256 << 20));  // sparse
        ASSERT_NO_FATAL_FAILURE(put_file(made + "/a/b/.hidden", 0));
        ASSERT_EQ(symlink((outside.path + "/kept").c_str(), (made + "/link").c_str()), 0);
        ASSERT_EQ(symlink((outside.path + "/kept-dir").c_str(), (made + "/a/dir-link").c_str()), 0);
        ASSERT_EQ(symlink("/no/such/target", (made + "/dangling").c_str()), 0);
    }
    EXPECT_FALSE(exists(made)) << made << " left behind";
    EXPECT_TRUE(exists(outside.path + "/kept"));
    EXPECT_TRUE(exists(outside.path + "/kept-dir/inner")) << "a link to a folder was followed";
}

// After the explicit removal, t's destructor removes the same path again when the test ends.
TEST(test_temp_dir, removing_a_folder_that_is_not_there_or_no_path_succeeds) {
    test_temp_dir t("temp-dir-test");
    ASSERT_TRUE(test_temp_dir_remove(t.path));
    EXPECT_FALSE(exists(t.path));
    EXPECT_TRUE(test_temp_dir_remove(t.path));
    EXPECT_TRUE(test_temp_dir_remove(""));
    std::string file = test_temp_dir_make("temp-dir-test");
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(rmdir(file.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(put_file(file, 3));
    EXPECT_TRUE(test_temp_dir_remove(file)) << "a plain file in the folder's place";
    EXPECT_FALSE(exists(file));
}

}  // namespace
