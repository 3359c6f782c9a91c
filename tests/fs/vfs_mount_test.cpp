// The mount table: file-system types, global inode ranges and the volume calls.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/syscall_args.h"
#include "ulib/syscalls.h"
#include "vfs_test_util.h"

namespace korvex {
namespace {

// Checks the mount table: the file-system types, the global inode ranges each volume takes and the
// results of mount, umount, mkfs, sync and statvfs. Every mounted volume has a slot with a
// superblock pointer, a first global inode and a count; slot 0 is the root, which takes 0 to 127.
// The fixture's tfs_install stands behind the FS_KOFS mounts, and tfs_count sets how many inodes
// the next one claims: 10 after the root's 128 starts at 128, and the next one starts at 138.
// inode_of reads the global number of a path through stat, and slot_of maps a first inode back to
// its slot.
struct vfs_mount_test : vfs_fixture {
    tfs_install tfs;
};

// INODE_NONE when stat fails.
uint32_t inode_of(const char *path) {
    stat_record s;
    return stat(path, &s) == 0 ? s.inode : INODE_NONE;
}

// Only slots in use (non-null super) are matched, so a freed slot with an old first value is not
// found.
int slot_of(uint32_t first) {
    for (int i = 0; i < MOUNT_MAX; i++)
        if (mount_table[i].super && mount_table[i].first == first)
            return i;
    return -1;
}

// A failing ASSERT returns from this helper only; the test goes on with the directories already
// made.
void make_dirs(std::initializer_list<const char *> paths) {
    for (const char *p : paths)
        ASSERT_EQ(mkdir(p, 0), 0) << p;
}

TEST_F(vfs_mount_test, fs_table_names_all_six_types_in_order) {
    const char *names[] = {"rootfs", "ufs", "ufsx", "kofs", "msdos", "vfat"};
    for (int i = 0; i < FS_TYPE_COUNT; i++) {
        // The table index is the type number, so these names must keep their order.
        EXPECT_STREQ(fs_table[i].name, names[i]);
        EXPECT_EQ(vfs_fs_type_of(names[i]), i);
    }
    // The entry after the last type has null ops and ends the table.
    EXPECT_EQ(fs_table[FS_TYPE_COUNT].ops, nullptr);
    EXPECT_EQ(vfs_fs_type_of("fat"), -1);
}

TEST_F(vfs_mount_test, volume_types_mounted_without_their_device_fail_with_29_and_leave_every_slot_free) {
    vfs_run([] {
        make_dirs({"/mnt"});
        uint32_t own = inode_of("/mnt");
        for (int type : {FS_UFS, FS_UFSX, FS_MSDOS, FS_VFAT}) {
            err_clear();
            // A volume type with a null device fails with ERR_IO, not with ERR_INVAL.
            EXPECT_EQ(mount(type, nullptr, "/mnt"), -1) << type;
            EXPECT_EQ(err(), ERR_IO) << type;
        }
        for (int type : {-1, FS_TYPE_COUNT, 100}) {
            err_clear();
            EXPECT_EQ(mount(type, nullptr, "/mnt"), -1) << type;
            EXPECT_EQ(err(), ERR_INVAL) << type;
        }
        // Slot 0 is the root; no failed mount may have taken any other slot.
        for (int i = 1; i < MOUNT_MAX; i++)
            EXPECT_EQ(mount_table[i].super, nullptr) << i;
        EXPECT_EQ(inode_of("/mnt"), own);  // the mount point still names its own directory
    });
}

TEST_F(vfs_mount_test, ranges_follow_each_other_in_slot_order_from_the_roots_128) {
    vfs_run([] {
        EXPECT_EQ(mount_table[0].first, 0u);
        EXPECT_EQ(mount_table[0].count, 128u);
        make_dirs({"/a", "/b", "/c"});
        tfs_count = 10;
        ASSERT_EQ(mount(FS_KOFS, nullptr, "/a"), 0);
        tfs_count = 20;
        ASSERT_EQ(mount(FS_KOFS, nullptr, "/b"), 0);
        ASSERT_EQ(mount(FS_KOFS, nullptr, "/c"), 0);  // the same type twice: two ranges
        // The volume's root takes its first inode: /a gets 128..137, /b 138..157, /c 158..177
        // (tfs_count is still 20).
        EXPECT_EQ(inode_of("/a"), 128u);
        EXPECT_EQ(inode_of("/b"), 138u);
        EXPECT_EQ(inode_of("/c"), 158u);
        // /b/etc is the next inode after the volume root's 138.
        EXPECT_EQ(inode_of("/b/etc"), 139u);
        // a larger volume no longer fits where /b was: it goes to the first later free slot
        ASSERT_EQ(umount("/b"), 0);
        // 30 inodes do not fit the 20 freed at 138..157; slot 3 is /c, so /d takes slot 4 at 158 +
        // 20 = 178.
        tfs_count = 30;
        make_dirs({"/d"});
        ASSERT_EQ(mount(FS_KOFS, nullptr, "/d"), 0);
        EXPECT_EQ(slot_of(inode_of("/d")), 4);
        EXPECT_EQ(inode_of("/d"), 178u);
        tfs_count = 20;  // one that fits takes the freed slot again
        ASSERT_EQ(mount(FS_KOFS, nullptr, "/b"), 0);
        EXPECT_EQ(slot_of(inode_of("/b")), 2);
    });
}

TEST_F(vfs_mount_test, global_inode_numbers_stay_below_65535_a_mount_past_it_fails_instead_of_wrapping) {
    vfs_run([] {
        make_dirs({"/a", "/b", "/c"});
        uint32_t own_c = inode_of("/c");
        tfs_count = 40000;
        ASSERT_EQ(mount(FS_KOFS, nullptr, "/a"), 0);
        // 65535 - 128 - 40000 = 25407, and /b starts at 128 + 40000 = 40128 and ends at 40128 +
        // 25407 = 65535.
        tfs_count = 65535 - 128 - 40000;  // ends exactly at the limit
        ASSERT_EQ(mount(FS_KOFS, nullptr, "/b"), 0);
        EXPECT_EQ(inode_of("/b"), 40128u);
        // Nothing is left, so even one inode fails; 0xFFFFFFF0 would wrap a 32-bit sum and must
        // fail too.
        for (uint32_t count : {1u, 40000u, 0xFFFFFFF0u}) {
            tfs_count = count;
            err_clear();
            EXPECT_EQ(mount(FS_KOFS, nullptr, "/c"), -1) << count;
            EXPECT_EQ(err(), ERR_NOENT) << count;
            EXPECT_EQ(inode_of("/c"), own_c) << "the mount point is unchanged";
        }
        // Slots 0 to 2 hold root, /a and /b; no failed mount took a later slot.
        for (int i = 3; i < MOUNT_MAX; i++)
            EXPECT_EQ(mount_table[i].super, nullptr) << i;
        for (const mount_entry &m : mount_table) {
            if (m.super) {
                EXPECT_LE(m.first + m.count, 65535u);
            }
        }
    });
}

// The volumes the instrument mounts together: rootfs, the built-in image, kofs, the data image
// and the EEPROM, then the card on /mem and its RAM copy on /mem1, each remade by the PC's
// format (12000 nodes), the erase (10900 or 12500) or the updater (13000) and mounted again,
// in the orders those take. Every remount finds a range.
TEST_F(vfs_mount_test, the_instruments_volumes_find_ranges_through_every_format_and_erase) {
    struct step {
        const char *dir;
        uint32_t count;
    };
    struct sequence {
        const char *name;
        // Unused steps are zero-filled, and a null dir ends the loop below.
        step steps[6];
    };
    static const sequence sequences[] = {
        {"factory card, PC format, erase in tree mode",
         {{"/mem", 10900}, {"/mem1", 10900}, {"/mem", 12000}, {"/mem1", 10900}, {"/mem", 10900}}},
        {"factory card, erase in tabular mode, PC format",
         {{"/mem", 10900}, {"/mem1", 10900}, {"/mem1", 12500}, {"/mem", 12500}, {"/mem", 12000}}},
        {"updater's card, both erases",
         {{"/mem", 13000}, {"/mem1", 13000}, {"/mem1", 12500}, {"/mem", 12500}, {"/mem1", 10900},
          {"/mem", 10900}}},
        {"the widest spread", {{"/mem", 12500}, {"/mem1", 12500}, {"/mem1", 13000}, {"/mem", 13000}}},
    };
    // The code run by vfs_run captures nothing, so the sequence and the results pass through these
    // statics.
    static const sequence *current;
    static std::string failed;
    static uint32_t highest;
    for (const sequence &q : sequences) {
        current = &q;
        failed.clear();
        highest = 0;
        vfs_run([] {
            make_dirs({"/usr", "/kernel", "/mnt", "/etc", "/mem", "/mem1"});
            // With the root's 128 these fixed ranges take 128 + 512 + 4096 + 5892 + 100 = 10728
            // inodes.
            const step fixed[] = {{"/usr", 512}, {"/kernel", 4096}, {"/mnt", 5892}, {"/etc", 100}};
            for (const step &s : fixed) {
                tfs_count = s.count;
                ASSERT_EQ(mount(FS_KOFS, nullptr, s.dir), 0) << s.dir;
            }
            for (const step &s : current->steps) {
                if (!s.dir)
                    break;
                // The result is not checked: on the first two steps there is nothing to unmount.
                umount(s.dir);  // not mounted yet on the first two steps
                tfs_count = s.count;
                if (mount(FS_KOFS, nullptr, s.dir) != 0)
                    failed += std::string(s.dir) + " " + std::to_string(s.count) + "; ";
            }
            for (const mount_entry &m : mount_table)
                if (m.super)
                    highest = std::max(highest, m.first + m.count);
        });
        EXPECT_EQ(failed, "") << q.name;
        // 49228 is the 10728 of the fixed ranges plus 38500, the sum of 13000, 12500 and 13000.
        EXPECT_LE(highest, 49228u) << q.name;
    }
}

TEST_F(vfs_mount_test, mount_and_umount_fail_as_the_table_says) {
    vfs_run([] {
        make_dirs({"/mnt"});
        // A plain file, used below as a device path, as a mkfs target and as a mount point.
        int16_t f = vfs_open("/file", OPEN_WRITE | OPEN_CREATE, 0);
        vfs_close(f);
        struct {
            const char *what;
            int (*call)();
            int want, error;
        } cases[] = {
            {"a device path that is a file", [] { return mount(FS_KOFS, "/file", "/mnt"); }, -1, ERR_NODEV},
            {"a missing directory", [] { return mount(FS_KOFS, nullptr, "/nope/x"); }, -1, ERR_NOENT},
            {"a missing mount point", [] { return mount(FS_KOFS, nullptr, "/nope"); }, -1, ERR_NOENT},
            {"umount of a missing directory", [] { return umount("/nope/x"); }, -1, ERR_NOENT},
            {"umount of no mount point", [] { return umount("/mnt"); }, -1, 0},
            {"umount of the root", [] { return umount("/"); }, -1, 0},
            {"mkfs on a file", [] { mkfs_params p{}; return mkfs(FS_KOFS, "/file", &p); }, -1, ERR_NOENT},
            {"mount on a regular file", [] { return mount(FS_KOFS, nullptr, "/file"); }, 0, 0},
        };
        for (auto &c : cases) {
            err_clear();
            EXPECT_EQ(c.call(), c.want) << c.what;
            EXPECT_EQ(err(), c.error) << c.what;
        }
        // Counts the open-file entries still held; every case above must have given its entries
        // back.
        int used = 0;
        for (const open_file &e : open_file_table)
            used += e.refs != 0;
        EXPECT_EQ(used, 0) << "every failure gives its entries back";
    });
}

TEST_F(vfs_mount_test, the_root_lists_a_mount_point_under_the_volumes_first_inode_until_umount) {
    vfs_run([] {
        make_dirs({"/usr"});
        uint32_t own = inode_of("/usr");
        tfs_count = 5;
        ASSERT_EQ(mount(FS_KOFS, nullptr, "/usr"), 0);
        DIR *d = opendir("/");
        ASSERT_NE(d, nullptr);
        uint32_t listed = INODE_NONE;
        while (vfs_dirent *e = readdir(d))
            if (strcmp(e->name, "usr") == 0)
                listed = e->inode;
        closedir(d);
        // While mounted, the root lists /usr under the volume's first inode, 128, not under its
        // own.
        EXPECT_EQ(listed, 128u);
        ASSERT_EQ(umount("/usr"), 0);
        EXPECT_EQ(inode_of("/usr"), own);
    });
}

TEST_F(vfs_mount_test, sync_runs_only_over_device_volumes_and_returns_0) {
    vfs_run([] {
        make_dirs({"/k"});
        ASSERT_EQ(mount(FS_KOFS, nullptr, "/k"), 0);
        // Preset to -1 so that a 0 in result shows the call wrote it.
        args_result a{-1};
        ASSERT_EQ(syscall_trap(SYS_SYNC, &a), 0);
        EXPECT_EQ(a.result, 0);
        statvfs_record r;
        ASSERT_EQ(statvfs("/k/etc", &r), 0);
        // /k/etc answers with the volume's own block size, while the root below answers 32 with
        // names of at most 8.
        EXPECT_EQ(r.block_size, 512u);  // the volume's own statistics
        ASSERT_EQ(statvfs("/", &r), 0);
        EXPECT_EQ(r.block_size, 32u);
        EXPECT_EQ(r.name_max, 8u);
    });
}

TEST_F(vfs_mount_test, a_volume_keeps_its_device_open_until_umount_and_mkfs_gives_the_types_result) {
    vfs_run([] {
        make_dirs({"/k"});
        ASSERT_EQ(mount(FS_KOFS, "/dev/null", "/k"), 0);
        // Slot 1 is the first slot after the root, so it holds this mount.
        const mount_entry &m = mount_table[1];
        ASSERT_GE(m.device, 0);
        open_file &dev = open_file_table[m.device];
        EXPECT_EQ(dev.kind, NODE_CHAR);
        // The device entry stays open once for reading and once for writing while the volume is
        // mounted.
        EXPECT_EQ(dev.readers, 1);
        EXPECT_EQ(dev.writers, 1);
        sync();  // umount and mount again in place
        // After the remount the volume has the same range: root 128, etc 129.
        EXPECT_EQ(m.first, 128u);
        EXPECT_EQ(inode_of("/k/etc"), 129u);
        ASSERT_EQ(umount("/k"), 0);
        EXPECT_EQ(dev.refs, 0) << "the device entry closed with the volume";
        mkfs_params p{10, 20, 32, 0};
        // mkfs returns what the type's own call returned, here 7, and closes the device entry
        // again.
        EXPECT_EQ(mkfs(FS_KOFS, "/dev/null", &p), 7);
        for (const open_file &e : open_file_table)
            EXPECT_EQ(e.refs, 0) << "mkfs gives its device entry back";
        EXPECT_EQ(vfs_scan_dir("/"), 0);
        EXPECT_EQ(vfs_scan_dir("/dev/null"), -1);
    });
}

}  // namespace
}  // namespace korvex
