// msdos: 8.3 names as stored, listed and looked up; slots, clusters and inode numbers of the
// nodes it creates, removes and renames.
#include <cstring>
#include "fat_test_util.h"
#include "fs/fat/fat.h"
#include "kernel/errors.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

// Adds nothing to fat_fixture; it gives these tests their suite name.
struct fat_msdos_test : fat_fixture {};

// The same 8 MiB msdos layout: the root table at ROOT, and the data area starting with cluster 2
// at DATA.
constexpr uint32_t SIZE = 8u << 20, FAT1 = 512, FAT2 = 512 + 64 * 512, ROOT = 66048,
                   DATA = ROOT + 16384;

// Views the 32 bytes at an absolute image offset as a directory entry.
const fat16_dirent &slot_at(uint32_t off) { return *(const fat16_dirent *)(tdisk.bytes.data() + off); }
// The 11 raw name bytes as stored: 8 for the base, then 3 for the extension, padded with spaces
// and with no dot.
std::string name_of(uint32_t off) { return std::string((const char *)slot_at(off).name, 11); }
// Entry n of the first FAT by default, or of the copy at FAT2.
uint16_t fat_entry(uint32_t n, uint32_t fat = FAT1) {
    return fat_get16((const uint8_t *)tdisk.bytes.data() + fat + 2 * n);
}

// First converts names to their 11 stored bytes, then converts stored bytes back to the names
// shown.
TEST(fat_names, an_8_3_name_converts_as_a_pc_stores_it_or_is_refused) {
    struct {
        const char *name;
        const char *bytes;  // null: refused
    } cases[] = {
        {"report.txt", "report  txt"},     // case kept
        {"REPORT.TXT", "REPORT  TXT"},
        {"abcdefgh.txt", "abcdefghtxt"},
        {"abcdefgh.txt1", "abcdefghtxt"},  // cut to 12 characters first
        {"abcdefghi.txt", nullptr},        // a base of nine
        {"a.text", nullptr},               // an extension of four
        {"a.b.c", nullptr},                // a dot inside: PCs flag such a short name
        {"my file", "my file    "},        // an inner space stays
        {" lead", nullptr},
        {"a*b", nullptr},
        {"x:y", nullptr},
        {"tab\t", nullptr},
        {"a.", "a          "},
        {".profile", ".          "},       // the directory itself
        {"..x", "..         "},
        {"", nullptr},
        {"\xE5x", "\x05x         "},       // a first byte 0xE5 would read as deleted
    };
    for (auto &c : cases) {
        uint8_t out[11];
        int r = msdos_make_name(c.name, out);
        // A null bytes field means the name must be refused with -1.
        EXPECT_EQ(r, c.bytes ? 0 : -1) << c.name;
        // All 11 bytes are compared, padding spaces included, and only when the conversion
        // succeeded.
        if (c.bytes && r == 0) {
            EXPECT_EQ(std::string((char *)out, 11), std::string(c.bytes, 11)) << c.name;
        }
    }
    struct {
        const char *bytes;
        // Entry flags that lower the case when a name is shown. As the two ABC rows show, 0x08
        // lowers the base and 0x10 the extension.
        uint8_t case_bits;
        const char *shown;
    } shown[] = {
        {"report  txt", 0, "report.txt"},
        {"my file    ", 0, "my file"},
        {"NOEXT      ", 0, "NOEXT"},
        {"ABC     TXT", 0x18, "abc.txt"},
        {"ABC     TXT", 0x08, "abc.TXT"},
        {"\x05X         ", 0, "\xE5X"},
    };
    for (auto &c : shown) {
        // Room for 8 base characters, a dot, 3 extension characters and the terminator.
        char out[13];
        // A blank extension is shown without a dot, and a first byte of 0x05 is shown as 0xE5.
        msdos_print_name((const uint8_t *)c.bytes, c.case_bits, out);
        EXPECT_STREQ(out, c.shown) << c.bytes;
    }
}

TEST_F(fat_msdos_test, names_are_stored_listed_and_found_as_given) {
    static std::set<std::string> names;
    static std::map<std::string, uint32_t> numbers;
    static std::string upper, spaced, dots, profile_made;
    static uint32_t dir_number, profile, root;
    static int made_profile;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        ASSERT_EQ(fat_make(FS_MSDOS, "/dev/tdisk", "/f", SIZE), 0);
        ASSERT_EQ(file_write("/f/report.txt", "r"), 1);
        ASSERT_EQ(file_write("/f/my file", "spaced"), 6);
        ASSERT_EQ(mkdir("/f/dir", 0), 0);
        names = dir_names("/f");
        numbers = dir_numbers("/f");
        // Looked up with the case changed, so the open fails and file_read returns its error text.
        upper = file_read("/f/REPORT.TXT");
        spaced = file_read("/f/my file");
        DIR *d = opendir("/f/dir");
        for (vfs_dirent *e; d && (e = readdir(d));)
            dots += std::string(e->name) + " ";
        closedir(d);
        dir_number = inode_of("/f/dir");
        root = inode_of("/f");
        // ".profile" converts to ".", so the lookup resolves to /f itself.
        profile = inode_of("/f/.profile");
        // The same conversion makes the name that of the directory itself, so mkdir refuses it.
        made_profile = mkdir("/f/.profile", 0);
    });
    EXPECT_EQ(name_of(ROOT), "SOVAKVOLUME") << "slot 0 keeps the label, never listed";
    EXPECT_EQ(name_of(ROOT + 32), "report  txt");
    EXPECT_EQ(names, (std::set<std::string>{"report.txt", "my file", "dir"}));
    EXPECT_EQ(numbers["report.txt"], INODE_WIDE_FIRST + 1) << "root slot 1: local 1";
    EXPECT_EQ(numbers["my file"], INODE_WIDE_FIRST + 2);
    EXPECT_EQ(upper, "<error 44>") << "names differing in case are different names";
    EXPECT_EQ(spaced, "spaced") << "a listed name opens";
    EXPECT_EQ(dots, ". .. ");
    // Root slot 3, after the two files.
    EXPECT_EQ(dir_number, INODE_WIDE_FIRST + 3);
    EXPECT_EQ(profile, root);
    EXPECT_EQ(made_profile, -1);
}

TEST_F(fat_msdos_test, a_subdirectory_grows_by_a_zeroed_cluster_when_its_slots_are_used) {
    static uint32_t fourteenth, fifteenth, dotdot, deep_dotdot, d1, g;
    static std::map<std::string, uint32_t> deep;
    static std::string zeroed;
    // Filling with 0x77 rather than zeros proves that the zeros in the new cluster were written by
    // the code, not left in the image.
    tdisk.bytes.assign(SIZE, '\x77');
    fat_run([] {
        ASSERT_EQ(fat_make(FS_MSDOS, "/dev/tdisk", "/f", SIZE), 0);
        ASSERT_EQ(mkdir("/f/d", 0), 0);  // cluster 2
        // "." and ".." take slots 0 and 1 of the 16-slot cluster, so n1 to n14 fill slots 2 to 15
        // and n15 needs a second cluster.
        for (int i = 1; i <= 15; i++)
            ASSERT_EQ(file_write("/f/d/n" + std::to_string(i), ""), 0) << i;
        // Numbers continue from the root's 512 slots into the data area as byte offset from ROOT
        // over 32. So slot 15 of cluster 2 is 512 + 15, and slot 0 of cluster 3 is 512 + 16.
        fourteenth = inode_of("/f/d/n14");
        fifteenth = inode_of("/f/d/n15");
        // ".." of a root child resolves to the root, whose number is INODE_WIDE_FIRST.
        dotdot = inode_of("/f/d/..");
        // Cluster 3 starts at DATA + 512, and these are the 480 bytes after n15's 32-byte slot.
        zeroed = tdisk.bytes.substr(DATA + 512 + 32, 480);
        ASSERT_EQ(mkdir("/f/d/e", 0), 0);
        ASSERT_EQ(mkdir("/f/d/e/g", 0), 0);
        deep_dotdot = inode_of("/f/d/e/g/..");
        d1 = inode_of("/f/d/e");
        g = inode_of("/f/d/e/g");
        DIR *dir = opendir("/f/d/e/g");
        for (vfs_dirent *e; dir && (e = readdir(dir));)
            deep[e->name] = e->inode;
        closedir(dir);
    });
    EXPECT_EQ(fourteenth, INODE_WIDE_FIRST + 512 + 15) << "the first cluster's last slot";
    EXPECT_EQ(fat_entry(2), 3) << "a second cluster linked";
    EXPECT_EQ(fat_entry(2, FAT2), 3);
    EXPECT_EQ(fifteenth, INODE_WIDE_FIRST + 512 + 16) << "its first slot";
    EXPECT_EQ(zeroed, std::string(480, '\0')) << "the rest of the new cluster";
    EXPECT_EQ(dotdot, INODE_WIDE_FIRST);
    EXPECT_EQ(deep_dotdot, d1) << "the parent found in its own parent by its cluster";
    EXPECT_EQ(deep[".."], d1);
    EXPECT_EQ(deep["."], g);
}

TEST_F(fat_msdos_test, renames_keep_the_slot_and_removals_give_clusters_back_lowest_first) {
    static int dir_ext, file_renamed, bad_name;
    static uint32_t before, after;
    static std::string data;
    static uint16_t reused;
    static uint8_t deleted;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        ASSERT_EQ(fat_make(FS_MSDOS, "/dev/tdisk", "/f", SIZE), 0);
        ASSERT_EQ(file_write("/f/first", std::string(1200, 'f')), 1200);  // clusters 2-4
        // logs takes cluster 5 and a.txt takes cluster 6, after first's clusters 2 to 4.
        ASSERT_EQ(mkdir("/f/logs", 0), 0);
        ASSERT_EQ(file_write("/f/a.txt", "aaa"), 3);
        dir_ext = rename("/f/logs", "/f/logs.old");
        // Refused, so a.txt keeps its name for the lookups below.
        bad_name = rename("/f/a.txt", "/f/a.b.c");
        // The number follows the slot, and a rename in place keeps the slot.
        before = inode_of("/f/a.txt");
        file_renamed = rename("/f/a.txt", "/f/b.dat");
        after = inode_of("/f/b.dat");
        data = file_read("/f/b.dat");
        ASSERT_EQ(remove("/f/first"), 0);
        // The first byte of root slot 1, where first was stored.
        deleted = (uint8_t)tdisk.bytes[ROOT + 32];
        ASSERT_EQ(file_write("/f/next", "n"), 1);  // the deleted slot again
        reused = slot_at(ROOT + 32).cluster;
    });
    EXPECT_EQ(dir_ext, -1) << "a directory gets no extension";
    EXPECT_EQ(bad_name, -1);
    EXPECT_EQ(file_renamed, 0);
    EXPECT_EQ(after, before);
    EXPECT_EQ(data, "aaa");
    EXPECT_EQ(deleted, 0xE5);
    // Clusters 3 and 4 must read 0 in both FATs; cluster 2 is shown free by its reuse.
    for (uint32_t c : {3u, 4u}) {
        EXPECT_EQ(fat_entry(c), 0) << c;
        EXPECT_EQ(fat_entry(c, FAT2), 0) << c;
    }
    EXPECT_EQ(reused, 2) << "the lowest freed cluster again";
}

TEST_F(fat_msdos_test, invalid_names_write_nothing_and_long_names_read_as_their_aliases) {
    static int bad[3];
    static bool untouched;
    static std::set<std::string> names;
    static std::string by_alias;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        // Written as vfat with a long name, then remounted as msdos to read it back.
        ASSERT_EQ(fat_make(FS_VFAT, "/dev/tdisk", "/f", SIZE), 0);
        ASSERT_EQ(file_write("/f/notes.txt", "n"), 1);
        ASSERT_EQ(file_write("/f/Long Name.text", "long"), 4);
        ASSERT_EQ(umount("/f"), 0);
        ASSERT_EQ(mount(FS_MSDOS, "/dev/tdisk", "/f"), 0);
        names = dir_names("/f");
        // The alias stored for the long name opens the same file.
        by_alias = file_read("/f/LONGNA~1.TEX");
        // A copy of the whole image, compared after the three refused calls.
        std::string before = tdisk.bytes;
        // Three names that must be refused: a nine-character base, a dot inside, and a '?'.
        bad[0] = creat("/f/abcdefghi.txt", 0);
        bad[1] = mkdir("/f/a.b.c", 0);
        bad[2] = creat("/f/x?y", 0);
        untouched = tdisk.bytes == before;
    });
    EXPECT_EQ(names, (std::set<std::string>{"NOTES.TXT", "LONGNA~1.TEX"})) << "no long-name slot listed";
    EXPECT_EQ(by_alias, "long");
    for (int r : bad)
        EXPECT_EQ(r, -1);
    EXPECT_TRUE(untouched);
}

}  // namespace
}  // namespace korvex
