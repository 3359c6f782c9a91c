// The RAM root through the file system calls: files, directories, names, status and limits.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "fs/rootfs/rootfs_internal.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/syscall_args.h"
#include "ulib/syscalls.h"
#include "vfs_test_util.h"

namespace korvex {
namespace {

// Checks the RAM root file system through the system calls: create, read, write, seek, truncate,
// rename, remove, directory streams, stat and getcwd. The root works in 32-byte blocks: 40 bytes
// take two, and a cut to 32 leaves one. Names hold at most 8 characters, a file at most 1024
// bytes, and a directory at most 102 entries of 10 bytes each. status presets the size to
// 0xFFFFFFFF, which the tests read as "no such path". free_blocks reads statvfs of the root, so
// block use is measured as a drop from a count taken first.
struct vfs_rootfs_test : vfs_fixture {};

// 0 when statvfs fails.
uint32_t free_blocks() {
    statvfs_record r;
    return statvfs("/", &r) == 0 ? r.free_blocks : 0;
}

stat_record status(const char *path) {
    stat_record s{};
    // Left in place by a failed stat, so a size of 0xFFFFFFFF means the path does not exist.
    s.size = 0xFFFFFFFF;
    stat(path, &s);
    return s;
}

// Writes `data` into a new file; the file's descriptor stays open.
int make_file(const char *path, const std::string &data) {
    // OPEN_TRUNC empties a file that already exists; empty data writes nothing.
    int fd = open(path, OPEN_READ | OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC);
    if (fd >= 0 && !data.empty()) {
        EXPECT_EQ(write(fd, data.data(), (int)data.size()), (int)data.size()) << path;
    }
    return fd;
}

// Reads in 64-byte pieces until end of file; a path that does not open gives an empty string.
std::string read_all(const char *path) {
    int fd = open(path, OPEN_READ);
    std::string out;
    char buf[64];
    for (int n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, (size_t)n);
    close(fd);
    return out;
}

// Lists "." and ".." too, in the order the directory keeps its entries.
std::vector<std::string> names_in(const char *path) {
    std::vector<std::string> out;
    DIR *d = opendir(path);
    while (vfs_dirent *e = d ? readdir(d) : nullptr)
        out.push_back(e->name);
    if (d)
        closedir(d);
    return out;
}

TEST_F(vfs_rootfs_test, after_start_up_the_root_is_inode_0_and_the_next_inode_is_1) {
    vfs_run([] {
        EXPECT_EQ(status("/").inode, 0u);
        EXPECT_EQ(status("/").kind, NODE_DIR);
        // Inode 1 is the first one handed out after the root's 0.
        EXPECT_EQ(status("/dev").inode, 1u);  // the first node the start-up made
        EXPECT_EQ(status("/dev/null").kind, NODE_CHAR);
        EXPECT_EQ(status("/dev/null").device, 0);
        EXPECT_EQ(status("/dev/proc").kind, NODE_BLOCK);
    });
}

TEST_F(vfs_rootfs_test, a_file_is_created_written_read_back_extended_and_truncated) {
    vfs_run([] {
        uint32_t before = free_blocks();
        int fd = make_file("/f", std::string(40, 'x'));
        ASSERT_GE(fd, 0);
        EXPECT_EQ(lseek(fd, 0, 0), 0);
        char buf[50] = {};
        EXPECT_EQ(read(fd, buf, 50), 40);
        close(fd);
        EXPECT_EQ(read_all("/f"), std::string(40, 'x'));
        EXPECT_EQ(status("/f").size, 40u);
        // 40 bytes in 32-byte blocks take two blocks (32 + 8).
        EXPECT_EQ(before - free_blocks(), 2u) << "40 bytes take two blocks";
        struct {
            uint32_t length, size, blocks;
        } cuts[] = {{100, 40, 2}, {32, 32, 1}, {20, 20, 1}, {0, 0, 0}, {10, 0, 0}};
        for (auto &c : cuts) {
            EXPECT_EQ(sys_truncate("/f", (int)c.length), 0) << c.length;
            EXPECT_EQ(status("/f").size, c.size) << c.length;
            EXPECT_EQ(before - free_blocks(), c.blocks) << c.length;
        }
        // an open file written and then cut through its descriptor keeps the cut
        fd = make_file("/g", std::string(70, 'y'));
        EXPECT_EQ(sys_ftruncate(fd, 5), 0);
        close(fd);
        EXPECT_EQ(read_all("/g"), "yyyyy");
    });
}

TEST_F(vfs_rootfs_test, a_seek_beyond_the_end_then_a_write_fills_the_gap_with_zero_bytes) {
    vfs_run([] {
        int fd = make_file("/f", "abc");
        // Whence 1 seeks from the current position: 3 after the write, plus 100, gives 103.
        ASSERT_EQ(lseek(fd, 100, 1), 103);
        ASSERT_EQ(write(fd, "z", 1), 1);
        close(fd);
        std::string got = read_all("/f");
        ASSERT_EQ(got.size(), 104u);
        // The 100 skipped bytes read back as zeros between "abc" and "z": 3 + 100 + 1 = 104.
        EXPECT_EQ(got, "abc" + std::string(100, '\0') + "z");
        fd = open("/f", OPEN_WRITE | OPEN_APPEND);  // append: positioned at the end
        ASSERT_EQ(write(fd, "!", 1), 1);
        close(fd);
        EXPECT_EQ(read_all("/f").back(), '!');
        // The append wrote at 104, so the size is 105.
        EXPECT_EQ(status("/f").size, 105u);
    });
}

TEST_F(vfs_rootfs_test, a_write_reaching_1024_bytes_fails_and_keeps_the_first_1024) {
    vfs_run([] {
        std::string big(1025, 'q');
        int fd = open("/big", OPEN_WRITE | OPEN_CREATE);
        // The write fails as a whole, yet the first 1024 bytes stay in the file.
        EXPECT_EQ(write(fd, big.data(), 1025), -1);
        close(fd);
        EXPECT_EQ(status("/big").size, 1024u);
        EXPECT_EQ(read_all("/big"), big.substr(0, 1024));
    });
}

TEST_F(vfs_rootfs_test, names_of_8_characters_are_made_found_and_listed_9_fail_with_37) {
    vfs_run([] {
        ASSERT_EQ(mkdir("/d", 0), 0);
        struct {
            const char *what;
            int (*call)();
            int want, error;
        } cases[] = {
            {"mkdir of 8", [] { return mkdir("/d/dir45678", 0); }, 0, 0},
            {"creat of 8", [] { int fd = creat("/d/fil45678", 0); return fd < 0 ? -1 : close(fd); }, 0, 0},
            {"mkdir of 9", [] { return mkdir("/d/dir456789", 0); }, -1, ERR_NAMETOOLONG},
            {"open create of 9", [] { return open("/d/fil456789", OPEN_WRITE | OPEN_CREATE); }, -1, ERR_NAMETOOLONG},
            {"rename to 9", [] { return rename("/d/fil45678", "/d/ren456789"); }, -1, ERR_NAMETOOLONG},
        };
        for (auto &c : cases) {
            err_clear();
            EXPECT_EQ(c.call(), c.want) << c.what;
            EXPECT_EQ(err(), c.error) << c.what;
        }
        // Entries are listed in the order they were made.
        std::vector<std::string> want{".", "..", "dir45678", "fil45678"};
        EXPECT_EQ(names_in("/d"), want);
        EXPECT_EQ(status("/d/dir45678").kind, NODE_DIR);
    });
}

TEST_F(vfs_rootfs_test, a_new_directory_has_size_20_and_lists_dot_and_dot_dot) {
    vfs_run([] {
        ASSERT_EQ(mkdir("/d", 0), 0);
        // Two entries of 10 bytes each: "." and "..".
        EXPECT_EQ(status("/d").size, 20u);
        std::vector<std::string> want{".", ".."};
        EXPECT_EQ(names_in("/d"), want);
        EXPECT_EQ(status("/d/..").inode, 0u);
        EXPECT_EQ(status("/d/.").inode, status("/d").inode);
    });
}

TEST_F(vfs_rootfs_test, rmdir_removes_only_empty_directories_that_carry_no_volume) {
    static tfs_install tfs;
    vfs_run([] {
        ASSERT_EQ(mkdir("/d", 0), 0);
        ASSERT_EQ(mkdir("/d/e", 0), 0);
        ASSERT_EQ(mkdir("/m", 0), 0);
        // Set before the mount below, so the volume mounted on /m is made with tfs_empty set.
        tfs_empty = true;
        ASSERT_EQ(mount(FS_KOFS, nullptr, "/m"), 0);
        close(make_file("/f", "x"));
        struct {
            const char *path;
            int want, error;
        } cases[] = {
            {"/d", -1, ERR_NOTEMPTY}, {"/m", -1, ERR_PERM}, {"/f", -1, ERR_NOTDIR},
            {"/nope", -1, ERR_NOENT}, {".", -1, 0},         {"..", -1, 0},
            {"/d/e", 0, 0},           {"/d", 0, 0},
        };
        for (auto &c : cases) {
            err_clear();
            EXPECT_EQ(rmdir(c.path), c.want) << c.path;
            EXPECT_EQ(err(), c.error) << c.path;
        }
        EXPECT_EQ(status("/d").size, 0xFFFFFFFFu) << "gone";
    });
}

TEST_F(vfs_rootfs_test, readdir_seekdir_and_telldir_walk_a_directory_stream) {
    vfs_run([] {
        ASSERT_EQ(mkdir("/d", 0), 0);
        for (const char *n : {"/d/a", "/d/b", "/d/c"})
            close(make_file(n, ""));
        DIR *d = opendir("/d");
        ASSERT_NE(d, nullptr);
        // Position 2 skips "." and "..", so the next entry is the first name made.
        seekdir(d, 2);
        EXPECT_EQ(telldir(d), 2);
        vfs_dirent *e = readdir(d);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, "a");  // the third entry
        EXPECT_EQ(e->inode, status("/d/a").inode);
        EXPECT_EQ(telldir(d), 3);
        vfs_dirent *again = readdir(d);
        // Without a buffer every call returns the same stream buffer and overwrites it.
        EXPECT_EQ(again, e) << "a null buffer is the stream's own buffer every time";
        vfs_dirent mine;
        EXPECT_EQ(readdir(d, &mine), &mine);
        EXPECT_STREQ(mine.name, "c");
        EXPECT_EQ(readdir(d), nullptr);
        args_handle rw{d, 0};
        // Rewound through the trap with the stream handle; the next read starts over at ".".
        syscall_trap(SYS_REWINDDIR, &rw);
        EXPECT_STREQ(readdir(d)->name, ".");
        // A non-zero driver_word on the stream's entry holds the buffer while the stream is open.
        EXPECT_NE(open_file_table[vfs_entry_index(d)].driver_word, 0u);
        EXPECT_EQ(closedir(d), 0);
        EXPECT_EQ(open_file_table[vfs_entry_index(d)].driver_word, 0u) << "closedir frees the buffer";
        err_clear();
        // The last open-file entry is no open stream, so closedir refuses it.
        EXPECT_EQ(closedir((DIR *)&open_file_table[OPEN_FILE_MAX - 1]), -1);  // no stream
        // A pointer outside the open-file table gives nullptr and ERR_BADF.
        EXPECT_EQ(readdir((DIR *)"not an entry"), nullptr);
        EXPECT_EQ(err(), ERR_BADF);
    });
}

TEST_F(vfs_rootfs_test, opendir_of_a_file_fails_with_56_and_leaves_no_entry_taken) {
    vfs_run([] {
        close(make_file("/f", "x"));
        err_clear();
        EXPECT_EQ(opendir("/f"), nullptr);
        EXPECT_EQ(err(), ERR_NOTDIR);
        // A FIFO is not a directory either, and neither failed opendir keeps an entry.
        EXPECT_EQ(opendir("/dev/fifo"), nullptr);
        for (const open_file &e : open_file_table)
            EXPECT_EQ(e.refs, 0);
    });
}

TEST_F(vfs_rootfs_test, rename_works_within_one_directory_and_fails_as_the_table_says) {
    vfs_run([] {
        ASSERT_EQ(mkdir("/a", 0), 0);
        ASSERT_EQ(mkdir("/b", 0), 0);
        close(make_file("/a/x", "1"));
        close(make_file("/a/z", "2"));
        int open_fd = make_file("/a/o", "3");
        struct {
            const char *from, *to;
            int want, error;
        } cases[] = {
            {"/a/x", "/b/y", -1, ERR_NOTSUP},  {"/a/x", "/a/z", -1, ERR_EXIST},
            {"/a/o", "/a/p", -1, ERR_INUSE},   {".", "/a/q", -1, ERR_PERM},
            {"/a/x", "..", -1, ERR_PERM},      {"/a/nope", "/a/q", -1, ERR_NOENT},
            {"/a/x", "/a/nodir/q", -1, ERR_NOENT}, {"/a/x", "/a/y", 0, 0},
        };
        for (auto &c : cases) {
            err_clear();
            EXPECT_EQ(rename(c.from, c.to), c.want) << c.from << " -> " << c.to;
            EXPECT_EQ(err(), c.error) << c.from << " -> " << c.to;
        }
        EXPECT_EQ(read_all("/a/y"), "1");
        close(open_fd);
        // Relative names resolve in the current directory after chdir.
        ASSERT_EQ(chdir("/a"), 0);
        EXPECT_EQ(rename("y", "w"), 0) << "relative names in the current directory";
        EXPECT_EQ(read_all("/a/w"), "1");
    });
}

TEST_F(vfs_rootfs_test, stat_gives_devices_their_number_and_files_one_time_in_all_three_fields) {
    vfs_run([] {
        close(make_file("/f", "abc"));
        stat_record s = status("/f");
        // Files carry device -1; a device node carries its own number, as /dev/head with 6 shows.
        EXPECT_EQ(s.device, -1);
        EXPECT_EQ(s.size, 3u);
        EXPECT_EQ(s.atime, s.mtime);
        EXPECT_EQ(s.ctime, s.mtime);
        EXPECT_EQ(status("/dev/head").device, 6);
        int fd = open("/f", OPEN_READ);
        stat_record f{};
        // The result field is preset to -1 so that the 0 below is shown to come from the call.
        args_fd_buf a{fd, &f, -1};
        ASSERT_EQ(syscall_trap(SYS_FSTAT, &a), 0);
        EXPECT_EQ(a.result, 0);
        EXPECT_EQ(f.inode, s.inode);
        close(fd);
        // Preset to 0 this time, so a -1 shows that fstat of the closed descriptor failed.
        a = {fd, &f, 0};
        syscall_trap(SYS_FSTAT, &a);
        EXPECT_EQ(a.result, -1) << "a closed descriptor";
    });
}

TEST_F(vfs_rootfs_test, remove_takes_files_fifos_and_directories_but_not_devices) {
    vfs_run([] {
        close(make_file("/f", "x"));
        ASSERT_EQ(mkfifo("/p", 0), 0);
        ASSERT_EQ(mkdir("/d", 0), 0);
        struct {
            const char *path;
            int want, error;
        } cases[] = {{"/dev/null", -1, ERR_NOTFILE}, {"/f", 0, 0}, {"/p", 0, 0}, {"/d", 0, 0}};
        for (auto &c : cases) {
            err_clear();
            EXPECT_EQ(remove(c.path), c.want) << c.path;
            EXPECT_EQ(err(), c.error) << c.path;
        }
        // sys_rm refuses a directory with ERR_ISDIR.
        EXPECT_EQ(sys_rm("/dev"), -1);
        EXPECT_EQ(err(), ERR_ISDIR);
        std::vector<std::string> want{"dev"};
        EXPECT_EQ(names_in("/"), want);
    });
}

TEST_F(vfs_rootfs_test, a_full_directory_refuses_the_103rd_name_and_stays_as_it_was) {
    vfs_run([] {
        ASSERT_EQ(mkdir("/d", 0), 0);  // "." and ".." are 2 of its 102 entries
        int made = 0;
        // Stops at the first failed create, so made counts only consecutive successes.
        for (int i = 0; i < 100 && made == i; i++)
            made += mkfifo(("/d/n" + std::to_string(i)).c_str(), 0) == 0;
        ASSERT_EQ(made, 100);
        uint32_t blocks = free_blocks(), size = status("/d").size;
        err_clear();
        EXPECT_EQ(mkfifo("/d/more", 0), -1);
        EXPECT_EQ(err(), ERR_NOSPC);
        EXPECT_EQ(status("/d").size, size);
        // 102 entries of 10 bytes: 1020.
        EXPECT_EQ(size, 1020u);
        EXPECT_EQ(free_blocks(), blocks);
        EXPECT_EQ(status("/d/more").size, 0xFFFFFFFFu);
        ASSERT_EQ(mkfifo("/else", 0), 0);
        // The failed create used no inode, so the next file takes the one right after n99.
        EXPECT_EQ(status("/else").inode, status("/d/n99").inode + 1)
            << "no inode was lost in the failed create";
    });
}

TEST_F(vfs_rootfs_test, an_exclusive_create_of_an_existing_file_fails_with_20_a_plain_one_opens_it) {
    vfs_run([] {
        close(make_file("/f", "keep"));
        err_clear();
        EXPECT_EQ(open("/f", OPEN_WRITE | OPEN_CREATE | OPEN_EXCL), -1);
        EXPECT_EQ(err(), ERR_EXIST);
        int fd = creat("/f", 0);  // adds only the create flag: no truncation
        ASSERT_GE(fd, 0);
        close(fd);
        EXPECT_EQ(read_all("/f"), "keep");
    });
}

TEST_F(vfs_rootfs_test, an_open_refused_for_a_full_descriptor_table_creates_nothing) {
    vfs_run([] {
        close(make_file("/f", "keep"));
        // One open file behind every descriptor, so that the open-file table keeps room.
        std::vector<int> fds{open("/f", OPEN_READ)};
        ASSERT_GE(fds[0], 0);
        // dup shares one open-file entry, so the descriptor table fills while the open-file table
        // keeps room.
        for (int fd; (fd = dup(fds[0])) >= 0;)
            fds.push_back(fd);
        uint32_t blocks = free_blocks();
        for (uint32_t flags : {OPEN_WRITE | OPEN_CREATE, OPEN_WRITE | OPEN_CREATE | OPEN_EXCL}) {
            err_clear();
            EXPECT_EQ(open("/g", (int)flags), -1) << flags;
            // The missing descriptor is found before anything is made, so neither open leaves a
            // file behind.
            EXPECT_EQ(err(), ERR_NOSLOT) << flags;
            EXPECT_EQ(status("/g").size, 0xFFFFFFFFu) << flags << ": no file left behind";
        }
        EXPECT_EQ(free_blocks(), blocks);
        close(fds.back());
        int fd = open("/g", OPEN_WRITE | OPEN_CREATE);
        EXPECT_GE(fd, 0) << "a descriptor given back serves the next open";
        // The open takes the lowest free descriptor, the one just closed.
        EXPECT_EQ(fd, fds.back());
        close(fd);
        fds.pop_back();
        for (int f : fds)
            close(f);
    });
}

TEST_F(vfs_rootfs_test, a_directory_opened_for_writing_is_never_written_or_truncated) {
    vfs_run([] {
        ASSERT_EQ(mkdir("/d", 0), 0);
        close(make_file("/d/a", "x"));
        std::vector<std::string> before = names_in("/d");
        int fd = open("/d", OPEN_READ | OPEN_WRITE);  // allowed: programs hold such descriptors
        ASSERT_GE(fd, 0);
        err_clear();
        // A directory descriptor refuses writes with ERR_ISDIR and ftruncate with -1.
        EXPECT_EQ(write(fd, "garbage!", 8), -1);
        EXPECT_EQ(err(), ERR_ISDIR);
        EXPECT_EQ(sys_ftruncate(fd, 0), -1);
        close(make_file("/d/b", "y"));  // a name added while the descriptor is open
        close(fd);
        err_clear();
        // Truncating a directory at open fails as well, as does sys_truncate below; the listing
        // shows no entry lost.
        EXPECT_EQ(open("/d", OPEN_WRITE | OPEN_TRUNC), -1);
        EXPECT_EQ(err(), ERR_ISDIR);
        EXPECT_EQ(sys_truncate("/d", 0), -1);
        before.push_back("b");
        EXPECT_EQ(names_in("/d"), before);
        EXPECT_EQ(read_all("/d/a"), "x");
    });
}

TEST_F(vfs_rootfs_test, getcwd_builds_the_path_of_the_current_directory) {
    static tfs_install tfs;
    vfs_run([] {
        char buf[64];
        EXPECT_STREQ(getcwd(buf, sizeof buf), "/");
        ASSERT_EQ(mkdir("/usr", 0), 0);
        ASSERT_EQ(mkdir("/var", 0), 0);
        ASSERT_EQ(mkdir("/var/log", 0), 0);
        ASSERT_EQ(chdir("/var/log"), 0);
        EXPECT_STREQ(getcwd(buf, sizeof buf), "/var/log");
        // "/var/log" is 8 characters plus the terminating zero, so 8 bytes fail and 9 fit.
        EXPECT_EQ(getcwd(buf, 8), nullptr) << "\"/var/log\" and its zero need 9";
        EXPECT_STREQ(getcwd(buf, 9), "/var/log");
        ASSERT_EQ(mount(FS_KOFS, nullptr, "/usr"), 0);
        ASSERT_EQ(chdir("/usr/etc"), 0);
        EXPECT_STREQ(getcwd(buf, sizeof buf), "/usr/etc");
        // ".." from a directory on the volume leads to the volume's root, which getcwd names by
        // its mount point /usr.
        ASSERT_EQ(chdir(".."), 0);
        EXPECT_STREQ(getcwd(buf, sizeof buf), "/usr");
        err_clear();
        EXPECT_EQ(chdir("/dev/null"), -1);
        EXPECT_EQ(err(), ERR_NOTDIR);
    });
}

TEST_F(vfs_rootfs_test, a_null_path_fails_every_path_call) {
    vfs_run([] {
        for (int number : {SYS_UMOUNT, SYS_RMDIR, SYS_CHDIR, SYS_RM, SYS_REMOVE, SYS_FDETACH}) {
            args_path a{nullptr, 0};
            // The trap itself succeeds with 0; the null path shows up as -1 in the call's result.
            ASSERT_EQ(syscall_trap(number, &a), 0) << number;
            EXPECT_EQ(a.result, -1) << number;
        }
        EXPECT_EQ(open(nullptr, OPEN_READ), -1);
        EXPECT_EQ(mkdir(nullptr, 0), -1);
        EXPECT_EQ(mount(FS_KOFS, nullptr, nullptr), -1);
        EXPECT_EQ(rename(nullptr, "/x"), -1);
        EXPECT_EQ(stat(nullptr, nullptr), -1);
        EXPECT_EQ(sys_truncate(nullptr, 0), -1);
    });
}

}  // namespace
}  // namespace korvex
