// ufs and ufsx as file-system types of the VFS: the built-in images read through the system
// calls, and a volume made, filled, unmounted and mounted again on the RAM disk.
#include <dirent.h>
#include <sys/stat.h>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include "drivers/device.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "ulib/syscalls.h"
#include "vfs_test_util.h"

namespace korvex {
namespace {

// Checks ufs volumes through the VFS system calls: a built-in image is compared file by file with
// the host tree it was built from, and a volume made on the RAM disk is written, unmounted and
// read again. Each host-side expectation goes into the globals below before vfs_run, and each
// read-back comes out through them, because the code run by vfs_run captures nothing. The image
// bytes live in s_volume and the device reads them through the pointer given to dev_hda_image_set.
// That pointer must be set before vfs_run and cleared by TearDown. The initializer sets a 32 MiB
// heap (32u << 20 = 33554432 bytes) at static start-up, before any test runs.
const bool s_heap = (cpu_heap_configure(32u << 20), true);  // room for the RAM disk

std::string host_read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every regular file below dir, by its path relative to dir ("etc/.boot"), with its bytes;
// every directory with the set of its names.
void host_tree(const std::string &dir, const std::string &rel, std::map<std::string, std::string> *files,
               std::map<std::string, std::set<std::string>> *dirs) {
    ::DIR *d = ::opendir((dir + "/" + rel).c_str());
    // A failing ASSERT here returns only from host_tree, not from the test, so the failure is
    // recorded and the rest of the tree is skipped.
    ASSERT_NE(d, nullptr) << rel;
    // Taken through operator[] so that an empty directory still gets an entry and its empty name
    // set is compared too.
    std::set<std::string> &names = (*dirs)[rel];
    while (dirent *e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        names.insert(name);
        // At the top rel is empty, so names carry no leading slash: "etc", then "etc/.boot" one
        // level down.
        std::string sub = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        // stat follows links, so a link to a directory is walked as a directory.
        ASSERT_EQ(::stat((dir + "/" + sub).c_str(), &st), 0);
        if (S_ISDIR(st.st_mode))
            host_tree(dir, sub, files, dirs);
        else
            (*files)[sub] = host_read(dir + "/" + sub);
    }
    ::closedir(d);
}

// The whole file through open, read and close of the calling program; "<error N>" on failure.
std::string sys_read_file(const std::string &path) {
    int fd = open(path.c_str(), OPEN_READ);
    if (fd < 0)
        return "<error " + std::to_string(err()) + ">";
    std::string out;
    char buf[700];  // not a multiple of the block size: reads cross blocks
    // The loop ends on 0 (end of file) or on a negative count, so a read error mid-file returns
    // the bytes read so far, and the test sees that as a mismatch.
    for (int n; (n = read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    close(fd);
    return out;
}

// Set of the names in a VFS directory without "." and ".."; a directory that does not open gives
// an empty set.
std::set<std::string> sys_names(const std::string &path) {
    std::set<std::string> names;
    DIR *d = opendir(path.c_str());
    // Qualified so that the VFS readdir is called and not the host one from dirent.h.
    for (vfs_dirent *e; d && (e = korvex::readdir(d));)
        if (strcmp(e->name, ".") && strcmp(e->name, ".."))
            names.insert(e->name);
    if (d)
        closedir(d);
    return names;
}

// s_files and s_dirs hold what the host tree holds; s_got and s_got_dirs hold what the VFS
// returned for the same relative keys.
std::string s_volume;
std::map<std::string, std::string> s_files, s_got;
std::map<std::string, std::set<std::string>> s_dirs, s_got_dirs;

// The program side: mount the image on /usr and read back every file and directory.
void read_back_image() {
    vfs_mkdir("/dev/hd", 0);
    ASSERT_EQ(vfs_mknod("/dev/hd/hda", NODE_BLOCK, DEV_HDA), 0);
    ASSERT_EQ(mkdir("/usr", 0), 0);
    // Mounts the image on the device node made just above; the image bytes must already be set for
    // DEV_HDA.
    ASSERT_EQ(mount(FS_UFS, "/dev/hd/hda", "/usr"), 0);
    for (auto &f : s_files)
        s_got[f.first] = sys_read_file("/usr/" + f.first);
    for (auto &d : s_dirs)
        s_got_dirs[d.first] = sys_names("/usr/" + d.first);
}

struct ufs_vfs : vfs_fixture {
    // The device keeps a pointer into s_volume, which the next test reassigns, so the pointer is
    // dropped after every test.
    void TearDown() override { dev_hda_image_set(nullptr, 0); }
};

TEST_F(ufs_vfs, every_file_of_each_built_in_image_reads_back_through_the_system_calls_as_built) {
    // The order matters: the check after the loop reads s_got left by the last image, and
    // etc/.boot belongs to "boot".
    for (const char *image : {"app", "boot"}) {
        s_volume = host_read(std::string(KORVEX_ROOTFS_BUILD_DIR) + "/" + image + ".ufs");
        // Cleared for each image so that the second comparison does not carry the first image's
        // names.
        s_files.clear();
        s_dirs.clear();
        s_got.clear();
        s_got_dirs.clear();
        host_tree(std::string(KORVEX_ROOTFS_BUILD_DIR) + "/" + image, "", &s_files, &s_dirs);
        // A missing or empty build directory would make both comparisons pass with nothing
        // compared; more than 10 files rules that out.
        ASSERT_GT(s_files.size(), 10u) << image;
        dev_hda_image_set((const uint8_t *)s_volume.data(), (uint32_t)s_volume.size());
        vfs_run(read_back_image);
        // EXPECT_TRUE on == so that a mismatch prints the two sizes and not the whole file
        // contents.
        for (auto &f : s_files)
            EXPECT_TRUE(s_got[f.first] == f.second) << image << ": " << f.first << " ("
                                                     << s_got[f.first].size() << " bytes read of "
                                                     << f.second.size() << ")";
        for (auto &d : s_dirs)
            EXPECT_EQ(s_got_dirs[d.first], d.second) << image << ": /" << d.first;
    }
    // the start-up files as they are written in the source tree
    EXPECT_EQ(s_got["etc/.boot"], host_read(std::string(KORVEX_ROOTFS_SOURCE_DIR) + "/boot/etc/.boot"));
}

TEST_F(ufs_vfs, the_built_in_image_refuses_every_change_with_an_input_output_error) {
    // Static because the code run by vfs_run captures nothing; results are checked after it
    // returns.
    static int created, err_created, wrote, err_wrote, opened;
    s_volume = host_read(std::string(KORVEX_ROOTFS_BUILD_DIR) + "/app.ufs");
    dev_hda_image_set((const uint8_t *)s_volume.data(), (uint32_t)s_volume.size());
    vfs_run([] {
        vfs_mkdir("/dev/hd", 0);
        vfs_mknod("/dev/hd/hda", NODE_BLOCK, DEV_HDA);
        mkdir("/usr", 0);
        ASSERT_EQ(mount(FS_UFS, "/dev/hd/hda", "/usr"), 0);
        // Cleared so that err() below reports only what creat set.
        err_clear();
        created = creat("/usr/etc/new", 0);
        err_created = err();
        // Opening for writing is allowed (the test expects a descriptor); only the write itself is
        // refused.
        opened = open("/usr/etc/.init", OPEN_WRITE);
        // Cleared again so that err_wrote shows only the write's error.
        err_clear();
        wrote = write(opened, "x", 1);
        err_wrote = err();
        close(opened);
    });
    EXPECT_EQ(created, -1);
    EXPECT_EQ(err_created, ERR_IO);
    EXPECT_GE(opened, 0);
    EXPECT_EQ(wrote, -1);
    EXPECT_EQ(err_wrote, ERR_IO);
    // The image buffer still matches the host file byte for byte, so the refused write left the
    // volume untouched.
    EXPECT_TRUE(s_volume == host_read(std::string(KORVEX_ROOTFS_BUILD_DIR) + "/app.ufs"));
}

// ---------------------------------------------------------------- a volume on the RAM disk
mkfs_params ram_params(uint32_t nodes, uint32_t blocks) {
    // Node and block counts as given, a block size of 256 (the statvfs check below reads 256 back)
    // and RAM_SIZE as the last field.
    return mkfs_params{nodes, blocks, 256, RAM_SIZE};
}

TEST_F(ufs_vfs, a_volume_made_on_the_ram_disk_keeps_its_files_and_folders_over_an_unmount) {
    static std::string first, second;
    static std::set<std::string> names, after;
    static statvfs_record sv;
    static int made;
    vfs_run([] {
        mkfs_params p = ram_params(64, 1000);
        made = mkfs(FS_UFS, "/dev/ram", &p);
        ASSERT_EQ(mkdir("/mem", 0), 0);
        // Made as FS_UFS but mounted as FS_UFSX, then mounted again as FS_UFS below, so the same
        // volume is read under both types.
        ASSERT_EQ(mount(FS_UFSX, "/dev/ram", "/mem"), 0);
        ASSERT_EQ(mkdir("/mem/d", 0), 0);
        int fd = open("/mem/d/f", OPEN_WRITE | OPEN_CREATE);
        std::string text;
        for (int i = 0; i < 100; i++)
            text += "line " + std::to_string(i) + "\n";
        ASSERT_EQ(write(fd, text.data(), (int)text.size()), (int)text.size());
        close(fd);
        first = sys_read_file("/mem/d/f");
        EXPECT_EQ(first, text);
        EXPECT_EQ(rename("/mem/d/f", "/mem/d/g"), 0);
        int h = creat("/mem/d/h", 0);
        EXPECT_GE(h, 0);
        close(h);
        names = sys_names("/mem/d");
        EXPECT_EQ(statvfs("/mem", &sv), 0);
        ASSERT_EQ(umount("/mem"), 0);
        // With the volume gone, /mem lists its own empty directory.
        EXPECT_EQ(sys_names("/mem"), std::set<std::string>{});
        ASSERT_EQ(mount(FS_UFS, "/dev/ram", "/mem"), 0);
        after = sys_names("/mem/d");
        second = sys_read_file("/mem/d/g");
    });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(names, (std::set<std::string>{"g", "h"}));
    EXPECT_EQ(after, names);
    EXPECT_EQ(second, first);
    EXPECT_EQ(sv.block_size, 256u);
    // The block count is rounded up past the next multiple of 8 even when it is already one: 1000
    // / 8 + 1 = 126, times 8 = 1008. The node count is rounded down: 64 / 8 * 8 = 64.
    EXPECT_EQ(sv.blocks, (1000u / 8 + 1) * 8);
    EXPECT_EQ(sv.nodes, (64u / 8) * 8);
    EXPECT_EQ(sv.name_max, 30u);
    // The two directories and two files took blocks, so fewer than all remain free.
    EXPECT_LT(sv.free_blocks, sv.blocks);
}

TEST_F(ufs_vfs, names_of_30_characters_are_kept_and_31_are_refused_with_37) {
    static int made30, made31, err31, renamed31, err_rename;
    static std::set<std::string> names;
    vfs_run([] {
        mkfs_params p = ram_params(64, 200);
        ASSERT_EQ(mkfs(FS_UFS, "/dev/ram", &p), 0);
        mkdir("/mem", 0);
        ASSERT_EQ(mount(FS_UFS, "/dev/ram", "/mem"), 0);
        std::string n30(30, 'a'), n31(31, 'b');
        made30 = creat(("/mem/" + n30).c_str(), 0);
        close(made30);
        err_clear();
        made31 = creat(("/mem/" + n31).c_str(), 0);
        err31 = err();
        err_clear();
        // A rename to a 31-character name is refused too, and the check below shows that the
        // 30-character name was kept.
        renamed31 = rename(("/mem/" + n30).c_str(), ("/mem/" + n31).c_str());
        err_rename = err();
        names = sys_names("/mem");
    });
    EXPECT_GE(made30, 0);
    EXPECT_EQ(made31, -1);
    EXPECT_EQ(err31, ERR_NAMETOOLONG);
    EXPECT_EQ(renamed31, -1);
    EXPECT_EQ(err_rename, ERR_NAMETOOLONG);
    EXPECT_EQ(names, std::set<std::string>{std::string(30, 'a')});
}

TEST_F(ufs_vfs, a_write_the_volume_cannot_hold_returns_what_fitted_with_error_51) {
    static int wrote, err_wrote, size;
    vfs_run([] {
        mkfs_params p = ram_params(16, 20);  // 20 blocks of 256 bytes
        ASSERT_EQ(mkfs(FS_UFS, "/dev/ram", &p), 0);
        mkdir("/mem", 0);
        ASSERT_EQ(mount(FS_UFS, "/dev/ram", "/mem"), 0);
        int fd = open("/mem/big", OPEN_WRITE | OPEN_CREATE);
        // Static, so zero-filled; 8192 bytes are more than the 20 blocks of 256 (5120 bytes) the
        // whole volume holds.
        static char data[8192];
        err_clear();
        wrote = write(fd, data, sizeof data);
        err_wrote = err();
        close(fd);
        stat_record st;
        size = stat("/mem/big", &st) == 0 ? (int)st.size : -1;
    });
    EXPECT_GT(wrote, 0);
    EXPECT_LT(wrote, 8192);
    EXPECT_EQ(err_wrote, ERR_NOSPC);
    // The file's size equals the count the write returned: nothing past what was reported is kept.
    EXPECT_EQ(size, wrote);
}

// A write far past the end: a gap the volume cannot hold fails at once, and a gap that reaches
// past the largest file (32-byte blocks: 8735 bytes, on a volume of 32000) stops there.
TEST_F(ufs_vfs, a_write_whose_gap_the_volume_cannot_hold_fails_with_51_and_writes_no_data) {
    struct gap_case {
        const char *name;
        mkfs_params params;
        int32_t offset;
        uint32_t size_at_most;  // what the fill may have left before it stopped
    };
    // The first offset is close to the top of int32_t: 0x7FFFFFF0 plus 4 bytes is still positive.
    // The second is far beyond the 5120 bytes of a 20-block volume. The third lies past the
    // largest file of 32-byte blocks.
    static const gap_case cases[] = {
        {"far past a small volume", mkfs_params{16, 20, 256, RAM_SIZE}, 0x7FFFFFF0, 0},
        {"past the free blocks", mkfs_params{16, 20, 256, RAM_SIZE}, 100000, 0},
        {"past the largest file", mkfs_params{16, 1000, 32, RAM_SIZE}, 20000, 8735},
    };
    static int wrote[3], error[3];
    static uint32_t size[3];
    static int after[3];
    vfs_run([] {
        // Made once; each case then makes a new volume on /dev/ram, mounts it here and unmounts it
        // before the next case.
        mkdir("/mem", 0);
        for (int i = 0; i < 3; i++) {
            mkfs_params p = cases[i].params;
            ASSERT_EQ(mkfs(FS_UFS, "/dev/ram", &p), 0) << cases[i].name;
            ASSERT_EQ(mount(FS_UFS, "/dev/ram", "/mem"), 0) << cases[i].name;
            int fd = open("/mem/far", OPEN_READ | OPEN_WRITE | OPEN_CREATE);
            // Whence 0 seeks from the start, so the new position equals the offset.
            ASSERT_EQ(lseek(fd, cases[i].offset, 0), cases[i].offset);
            err_clear();
            wrote[i] = write(fd, "abcd", 4);
            error[i] = err();
            stat_record st;
            // 0xFFFFFFFF marks a failed stat, which then fails the size check below.
            size[i] = stat("/mem/far", &st) == 0 ? st.size : 0xFFFFFFFF;
            lseek(fd, 0, 0);
            // A short write at offset 0 after the failed one must still succeed with 2.
            after[i] = write(fd, "ok", 2);  // the file is still usable
            close(fd);
            ASSERT_EQ(umount("/mem"), 0);
        }
    });
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(wrote[i], -1) << cases[i].name;
        EXPECT_EQ(error[i], ERR_NOSPC) << cases[i].name;
        EXPECT_LE(size[i], cases[i].size_at_most) << cases[i].name;
        EXPECT_EQ(after[i], 2) << cases[i].name;
    }
}

TEST_F(ufs_vfs, a_device_without_a_volume_does_not_mount) {
    static int mounted, error;
    vfs_run([] {
        int fd = open("/dev/ram", OPEN_WRITE);
        static char zeros[512];
        // Zeros over the first 512 bytes of the RAM disk, so the mount finds no volume there and
        // fails with ERR_IO.
        write(fd, zeros, sizeof zeros);
        close(fd);
        mkdir("/mem", 0);
        err_clear();
        mounted = mount(FS_UFS, "/dev/ram", "/mem");
        error = err();
    });
    EXPECT_EQ(mounted, -1);
    EXPECT_EQ(error, ERR_IO);
}

}  // namespace
}  // namespace korvex
