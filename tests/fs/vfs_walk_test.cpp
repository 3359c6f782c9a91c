// The open-file table and the path walks.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "ulib/syscalls.h"
#include "vfs_test_util.h"

namespace korvex {
namespace {

// Tests the VFS path walks and the open-file table that backs them. vfs_walk resolves a path to an
// entry. On a miss it hands back the last directory it reached and the missing name. vfs_walk_root
// hands back the parent directory of the last name. The cases check the resulting inode numbers,
// recorded errors and missing names, and that every entry is released afterwards. Further cases
// cover running out of entries, a file in the middle of a path, and the way ".." leaves a mounted
// volume.
struct vfs_walk_test : vfs_fixture {};

uint32_t inode_of(const char *path) {
    int16_t e;
    // A failed walk can still hand back an entry (a miss returns the directory where it stopped),
    // so the entry is released whenever e is non-negative.
    if (vfs_walk(path, &e, nullptr) < 0) {
        if (e >= 0)
            vfs_entry_release(e);
        return INODE_NONE;
    }
    uint32_t i = open_file_table[e].inode;
    vfs_entry_release(e);
    return i;
}

int entries_in_use() {
    int n = 0;
    // Counts the entries with a nonzero reference count. The tests use it to check that a walk and
    // its release leave nothing taken.
    for (const open_file &e : open_file_table)
        n += e.refs != 0;
    return n;
}

// "/usr/etc/rc" (a file) and "/abcdefgh" (a directory whose name is 8 characters long).
void make_tree() {
    // An ASSERT failure here returns only from make_tree, not from the test body, so the caller
    // carries on after a failed step.
    ASSERT_EQ(vfs_mkdir("/usr", 0), 0);
    ASSERT_EQ(vfs_mkdir("/usr/etc", 0), 0);
    int16_t f = vfs_open("/usr/etc/rc", OPEN_WRITE | OPEN_CREATE, 0);
    ASSERT_GE(f, 0);
    vfs_close(f);
    ASSERT_EQ(vfs_mkdir("/abcdefgh", 0), 0);
}

TEST_F(vfs_walk_test, paths_resolve_component_by_component_as_the_table_says) {
    vfs_run([] {
        make_tree();
        uint32_t usr = inode_of("/usr"), etc = inode_of("/usr/etc"), rc = inode_of("/usr/etc/rc");
        std::string dots = "/usr";
        // Grows "/usr" by "/." at a time: 4, 6, ... 64 characters, that is 30 "/." pairs, which
        // still resolve to /usr. Adding "." turns the last pair into "/..", giving a 65-character
        // path that is refused for its length before its components are resolved.
        while (dots.size() < 64)
            dots += dots.size() == 63 ? "/" : "/.";
        ASSERT_EQ(dots.size(), 64u);
        std::string too_long = dots + ".";
        struct {
            std::string path;
            int want;
            uint32_t inode;  // of *out on success
            int error;       // recorded on failure (0: none)
            const char *missing;  // name handed back on a miss
            bool missing_last;
        } cases[] = {
            {"/", 0, 0, 0, nullptr, false},
            {"/usr//etc/", 0, etc, 0, nullptr, false},
            {"usr/etc", 0, etc, 0, nullptr, false},  // relative: from the current directory "/"
            {"/usr/etc/rc", 0, rc, 0, nullptr, false},
            {"/usr/etc/rc/", 0, rc, 0, nullptr, false},
            {"/..", 0, 0, 0, nullptr, false},
            {"/usr/..", 0, 0, 0, nullptr, false},
            {"/usr/etc/./../etc", 0, etc, 0, nullptr, false},
            {"/abcdefgh", 0, inode_of("/abcdefgh"), 0, nullptr, false},
            {dots, 0, usr, 0, nullptr, false},  // exactly 64 characters
            {"/abcdefghi", -1, 0, 0, "abcdefghi", true},  // 9 characters never match 8
            {"/nope", -1, 0, 0, "nope", true},
            {"/usr/nope/x", -1, usr, 0, "nope", false},
            {"/usr/etc/rc/x", -1, INODE_NONE, ERR_NOTDIR, nullptr, false},
            {"", -1, INODE_NONE, ERR_INVAL, nullptr, false},
            {too_long, -1, INODE_NONE, ERR_NAMETOOLONG, nullptr, false},
        };
        for (auto &c : cases) {
            err_clear();
            // The out value is preset to 99 so the checks can tell whether the walk wrote it. A
            // failure other than a miss must set it to -1.
            int16_t out = 99;
            char *name = nullptr;
            int r = vfs_walk(c.path.c_str(), &out, &name);
            EXPECT_EQ(r, c.want) << c.path;
            // A miss records no error (error 0). Only the NOTDIR, INVAL and NAMETOOLONG cases
            // leave a code.
            EXPECT_EQ(err(), c.error) << c.path;
            if (c.want == 0) {
                ASSERT_GE(out, 0) << c.path;
                EXPECT_EQ(open_file_table[out].inode, c.inode) << c.path;
                EXPECT_EQ(open_file_table[out].kind, 0u) << "handed back stored: " << c.path;
            } else if (c.missing) {
                ASSERT_GE(out, 0) << c.path;
                EXPECT_EQ(open_file_table[out].inode, c.inode) << c.path;
                EXPECT_STREQ(name, c.missing) << c.path;
                EXPECT_EQ(vfs_walk_name_is_last(), c.missing_last) << c.path;
            } else {
                EXPECT_EQ(out, -1) << "no entry for the caller to misuse: " << c.path;
            }
            if (out >= 0)
                vfs_entry_release(out);
            EXPECT_EQ(entries_in_use(), 0) << "nothing left taken: " << c.path;
        }
    });
}

TEST_F(vfs_walk_test, the_43rd_entry_fails_with_40_and_a_release_frees_the_lowest_index) {
    vfs_run([] {
        int16_t got[OPEN_FILE_MAX];
        for (int i = 0; i < OPEN_FILE_MAX; i++)
            ASSERT_EQ(got[i] = vfs_entry_alloc(0, -1), i);
        err_clear();
        EXPECT_EQ(vfs_entry_alloc(0, -1), -1);
        EXPECT_EQ(err(), ERR_NFILE);
        EXPECT_EQ(vfs_entry_release(got[17]), 0);
        EXPECT_EQ(vfs_entry_release(got[5]), 0);
        // After indexes 17 and 5 are freed, the lowest free index is taken first: 5, then 17.
        EXPECT_EQ(vfs_entry_alloc(0, -1), 5);
        EXPECT_EQ(vfs_entry_alloc(0, -1), 17);
        err_clear();
        int16_t out;
        // The table is full again here, so the walk cannot get its first entry.
        EXPECT_EQ(vfs_walk("/dev", &out, nullptr), -1);  // no entry for the walk itself
        EXPECT_EQ(err(), ERR_NFILE);
        EXPECT_EQ(vfs_entry_release(-1), -1);
    });
}

TEST_F(vfs_walk_test, a_walk_that_needs_a_second_entry_releases_the_first_when_none_is_left) {
    vfs_run([] {
        make_tree();
        // Leaves exactly one free entry. The walk takes it for its start, cannot get a second one
        // for the next component, and must release the first before it fails.
        for (int i = 0; i < OPEN_FILE_MAX - 1; i++)
            ASSERT_GE(vfs_entry_alloc(0, -1), 0);
        err_clear();
        int16_t out;
        EXPECT_EQ(vfs_walk("/usr/etc", &out, nullptr), -1);
        EXPECT_EQ(err(), ERR_NFILE);
        EXPECT_EQ(entries_in_use(), OPEN_FILE_MAX - 1);
    });
}

TEST_F(vfs_walk_test, a_file_inside_a_path_fails_every_path_call_with_56_and_creates_nothing) {
    vfs_run([] {
        make_tree();
        struct {
            const char *what;
            int (*call)();
        } calls[] = {
            {"open create", [] { return open("/usr/etc/rc/x", OPEN_WRITE | OPEN_CREATE); }},
            {"mkdir", [] { return mkdir("/usr/etc/rc/d", 0); }},
            {"mkfifo", [] { return mkfifo("/usr/etc/rc/f", 0); }},
            {"stat", [] { stat_record s; return stat("/usr/etc/rc/x", &s); }},
        };
        for (auto &c : calls) {
            err_clear();
            EXPECT_EQ(c.call(), -1) << c.what;
            EXPECT_EQ(err(), ERR_NOTDIR) << c.what;
        }
        int16_t out;
        char name[32];
        err_clear();
        // The file rc sits in the middle of this path, so the parent walk fails with ERR_NOTDIR.
        // The out value is released anyway, and releasing -1 only returns -1.
        EXPECT_EQ(vfs_walk_root("/usr/etc/rc/x/y", &out, name), -1);
        EXPECT_EQ(err(), ERR_NOTDIR);
        vfs_entry_release(out);
        stat_record s;
        // The failed calls left rc as it was: it is still a file.
        ASSERT_EQ(stat("/usr/etc/rc", &s), 0);
        EXPECT_EQ(s.kind, NODE_FILE);
        EXPECT_EQ(entries_in_use(), 0);
    });
}

TEST_F(vfs_walk_test, a_missing_directory_on_the_way_is_never_created_in_its_parent) {
    vfs_run([] {
        make_tree();
        err_clear();
        EXPECT_EQ(open("/usr/nodir/f", OPEN_WRITE | OPEN_CREATE), -1);
        EXPECT_EQ(err(), ERR_NOENT);
        EXPECT_EQ(mkdir("/usr/nodir/d", 0), -1);
        // The failed open and mkdir must not have created the missing directory on the way.
        EXPECT_EQ(inode_of("/usr/nodir"), INODE_NONE);
    });
}

TEST_F(vfs_walk_test, the_parent_walk_gives_the_last_names_directory_and_refuses_long_names) {
    vfs_run([] {
        make_tree();
        int16_t out;
        char name[32];
        ASSERT_EQ(vfs_walk_root("/usr/etc/rc", &out, name), 0);
        EXPECT_EQ(open_file_table[out].inode, inode_of("/usr/etc"));
        EXPECT_STREQ(name, "rc");
        vfs_entry_release(out);
        ASSERT_EQ(vfs_walk_root("/", &out, name), 0);
        EXPECT_EQ(open_file_table[out].inode, 0u);
        vfs_entry_release(out);
        std::string longest = "/usr/" + std::string(31, 'n'), too_long = longest + "n";
        err_clear();
        // A 31-character last name is within the limit and fits name[32] with its NUL. The walk
        // fails only because the name does not exist, so no error is recorded. A 32-character name
        // records ERR_NAMETOOLONG.
        EXPECT_EQ(vfs_walk_root(longest.c_str(), &out, name), -1);  // the name must exist
        EXPECT_EQ(err(), 0);
        EXPECT_EQ(strlen(name), 31u);
        vfs_entry_release(out);
        EXPECT_EQ(vfs_walk_root(too_long.c_str(), &out, name), -1);
        EXPECT_EQ(err(), ERR_NAMETOOLONG);
        vfs_entry_release(out);
        EXPECT_EQ(entries_in_use(), 0);
    });
}

TEST_F(vfs_walk_test, at_a_mount_root_dot_dot_leaves_the_volume_by_the_way_the_walk_came_in) {
    // Constructed when the test body first runs. As a static it keeps the test type in FS_KOFS
    // until the program ends.
    static tfs_install tfs;
    vfs_run([] {
        make_tree();
        ASSERT_EQ(vfs_mount(FS_KOFS, nullptr, "/usr"), 0);
        uint32_t first = inode_of("/usr");
        // The mount root reports inode 128 and etc reports 129, matching tfs_dir's mapping of
        // local 0 and 1 onto the mount's first inode.
        EXPECT_EQ(first, 128u);
        EXPECT_EQ(inode_of("/usr/etc"), first + 1);
        EXPECT_EQ(inode_of("/usr/etc/.."), first);
        // ".." at the mount root leaves the volume for the directory the walk came in from, which
        // here is the outer root, inode 0.
        EXPECT_EQ(inode_of("/usr/.."), 0u);
        EXPECT_EQ(inode_of("/usr/./.."), 0u);  // "." keeps the way out
        EXPECT_EQ(inode_of("/usr/etc/../.."), 0u);
        ASSERT_EQ(chdir("/usr"), 0);
        EXPECT_EQ(inode_of("etc"), first + 1);
        EXPECT_EQ(inode_of(".."), 0u);  // a start at a mount root has no way in: the root
    });
}

}  // namespace
}  // namespace korvex
