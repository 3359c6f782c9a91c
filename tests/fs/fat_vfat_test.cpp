// vfat: long-name runs, their aliases, split runs, short-name-only entries, renames that keep
// the node and removals that clear whole runs.
#include <cstring>
#include "fat_test_util.h"
#include "fs/fat/fat.h"
#include "kernel/errors.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct fat_vfat_test : fat_fixture {};

// 66048 is one 512-byte boot sector plus two FATs of 64 sectors (512 + 2*64*512). The root's 512
// slots of 32 bytes take 16384 bytes, after which the first data cluster starts.
constexpr uint32_t SIZE = 8u << 20, ROOT = 66048, DATA = ROOT + 16384;

// Reads tdisk.bytes directly, both inside fat_run and after it; the pointer is only good until
// bytes is reassigned.
const uint8_t *raw(uint32_t off) { return (const uint8_t *)tdisk.bytes.data() + off; }
std::string short_name(uint32_t off) { return std::string((const char *)raw(off), 11); }

// The 13 characters of a long-name slot as UTF-16 units.
std::vector<uint16_t> units(uint32_t off) {
    uint16_t u[13];
    vfat_unpack_name_chars((const vfat_slot *)raw(off), u);
    return std::vector<uint16_t>(u, u + 13);
}

// Each character becomes one unit from its unsigned byte. A 0 terminator is added only when asked
// for and there is room, and the rest is padded with 0xFFFF. For example, "s" terminated gives
// 's', 0 and eleven 0xFFFF.
std::vector<uint16_t> expect_units(const std::string &part, bool terminated) {
    std::vector<uint16_t> u;
    for (char c : part)
        u.push_back((uint8_t)c);
    if (terminated && u.size() < 13)
        u.push_back(0);
    while (u.size() < 13)
        u.push_back(0xFFFF);
    return u;
}

void vfat_volume() { ASSERT_EQ(fat_make(FS_VFAT, "/dev/tdisk", "/f", SIZE), 0); }

TEST_F(fat_vfat_test, a_long_name_takes_one_slot_per_13_characters_before_its_short_entry) {
    // Results are statics because the task lambda captures nothing; they are checked after fat_run
    // returns.
    static std::map<std::string, uint32_t> numbers;
    static int made33, err33;
    static std::string n13(13, 'm'), n14 = "fourteen-chars", n32(32, 'k');
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        vfat_volume();
        // Slot 0 of the root holds the volume label, so the first run starts at slot 1.
        ASSERT_EQ(file_write("/f/notes.txt", "n"), 1);      // slots 1-2
        ASSERT_EQ(file_write("/f/" + n13, ""), 0);           // slots 3-4
        ASSERT_EQ(file_write("/f/" + n14, ""), 0);           // slots 5-7
        ASSERT_EQ(file_write("/f/" + n32, "32"), 2);         // slots 8-11
        err_clear();
        made33 = creat(("/f/" + std::string(33, 'x')).c_str(), 0);
        err33 = err();
        numbers = dir_numbers("/f");
    });
    uint8_t alias[11];
    memcpy(alias, raw(ROOT + 64), 11);
    // The ordinal is 0x40 (last slot) or'd with sequence 1; byte 11 is the long-name attribute and
    // byte 13 the alias checksum.
    EXPECT_EQ(raw(ROOT + 32)[0], 0x41);
    EXPECT_EQ(raw(ROOT + 32)[11], 0x0F);
    EXPECT_EQ(raw(ROOT + 32)[13], vfat_checksum(alias));
    EXPECT_EQ(units(ROOT + 32), expect_units("notes.txt", true));
    EXPECT_EQ(short_name(ROOT + 64), "NOTES   TXT") << "a valid alias, not a stamp";
    // A node's number is INODE_WIDE_FIRST plus the index of its run's first slot.
    EXPECT_EQ(numbers["notes.txt"], INODE_WIDE_FIRST + 1);
    EXPECT_EQ(units(ROOT + 96), expect_units(n13, false)) << "13 characters: no terminator";
    EXPECT_EQ(raw(ROOT + 96)[0], 0x41);
    // 14 characters take two slots stored last part first: slot 5 has ordinal 0x42 with the
    // leftover "s", and slot 6 has ordinal 0x01 with the first 13.
    EXPECT_EQ(raw(ROOT + 5 * 32)[0], 0x42);
    EXPECT_EQ(units(ROOT + 5 * 32), expect_units("s", true)) << "one character, the terminator";
    EXPECT_EQ(units(ROOT + 6 * 32), expect_units(n14.substr(0, 13), false));
    EXPECT_EQ(raw(ROOT + 6 * 32)[0], 0x01);
    // 32 characters make 13 + 13 + 6, so three slots 8 to 10, with the short entry in slot 11.
    EXPECT_EQ(raw(ROOT + 8 * 32)[0], 0x43) << "32 characters: three slots";
    EXPECT_EQ(made33, -1);
    EXPECT_EQ(err33, ERR_NAMETOOLONG);
    EXPECT_EQ(numbers.count(n13), 1u);
    EXPECT_EQ(numbers.count(n14), 1u);
    EXPECT_EQ(numbers.count(n32), 0u) << "32 characters do not fit a listed name and its end";
    EXPECT_EQ(numbers.count("KKKKKK~1"), 1u) << "listed by its alias instead";
}

TEST_F(fat_vfat_test, a_name_of_32_characters_opens_by_both_names_and_40_characters_find_nothing) {
    static std::string by_long, by_alias, by_40;
    static std::string n32 = "abcdefghijklmnopqrstuvwxyz012345";
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        vfat_volume();
        ASSERT_EQ(file_write("/f/" + n32, "long"), 4);
        by_long = file_read("/f/" + n32);
        // The alias is the first six letters, upper-cased, with a ~1 tail.
        by_alias = file_read("/f/ABCDEF~1");
        // The 32-character name with 8 more characters appended; it must not match the stored
        // 32-character name.
        by_40 = file_read("/f/" + n32 + "67890123");
    });
    EXPECT_EQ(by_long, "long");
    EXPECT_EQ(by_alias, "long");
    EXPECT_EQ(by_40, "<error 44>") << "a name is compared whole";
}

TEST_F(fat_vfat_test, aliases_are_valid_8_3_names_unique_in_their_directory) {
    static std::vector<std::string> aliases;
    static const char *names[] = {"notes.txt", "Notes.TXT", "NOTES.TxT", "long file name.text",
                                  "a+b.c", "x.tar.gz", "caf\xE9.txt", "abcdefgh", "abcdefghi"};
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        vfat_volume();
        ASSERT_EQ(mkdir("/f/d", 0), 0);
        for (const char *n : names) {
            ASSERT_EQ(file_write(std::string("/f/d/") + n, ""), 0) << n;
            int16_t e = vfs_open((std::string("/f/d/") + n).c_str(), OPEN_READ, 0);
            ASSERT_GE(e, 0) << n;
            // entry_offset is the byte offset of the node's short entry on the device, read while
            // the entry is open.
            const fat_node *node = fat_node_of(e);
            aliases.push_back(std::string((const char *)raw(node->entry_offset), 11));
            vfs_close(e);
        }
    });
    // Case-only variants of a name already taken get ~1 and ~2. Spaces and earlier dots are
    // dropped, an extension keeps 3 characters, '+' and the 0xE9 byte become '_', and a name that
    // fits 8.3 gets no tail.
    std::vector<std::string> want = {"NOTES   TXT", "NOTES~1 TXT", "NOTES~2 TXT", "LONGFI~1TEX",
                                     "A_B~1   C  ", "XTAR~1  GZ ", "CAF_~1  TXT", "ABCDEFGH   ",
                                     "ABCDEF~1   "};
    EXPECT_EQ(aliases, want);
}

TEST_F(fat_vfat_test, runs_fill_a_cluster_to_its_last_slot_and_split_into_the_next) {
    static uint32_t last_in_cluster, split;
    static bool run_deleted;
    static std::string split_name;
    static std::set<std::string> names;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        vfat_volume();
        // With one 512-byte sector per cluster, a directory cluster holds 16 slots.
        ASSERT_EQ(mkdir("/f/d", 0), 0);  // cluster 2: the dots in slots 0 and 1
        for (int i = 0; i < 6; i++)      // two slots each: 2 to 13
            ASSERT_EQ(file_write("/f/d/f" + std::to_string(i), ""), 0);
        ASSERT_EQ(file_write("/f/d/fourteen-chars", "split"), 5);  // 14, 15 and the next cluster
        split = inode_of("/f/d/fourteen-chars");
        split_name = file_read("/f/d/fourteen-chars");
        ASSERT_EQ(remove("/f/d/fourteen-chars"), 0);
        // DATA + 512 is the directory's second cluster; the run's short entry is its slot 0.
        run_deleted = raw(DATA + 14 * 32)[0] == 0xE5 && raw(DATA + 15 * 32)[0] == 0xE5 &&
                      raw(DATA + 512)[0] == 0xE5;  // the short entry in the directory's next cluster
        ASSERT_EQ(file_write("/f/d/g6", ""), 0);  // 14 and 15: the cluster's last slot
        last_in_cluster = inode_of("/f/d/g6");
        names = dir_names("/f/d");
    });
    // The 512 root slots are numbered first, so slot 14 of the first data cluster is 512 + 14.
    EXPECT_EQ(split, INODE_WIDE_FIRST + 512 + 14);
    EXPECT_EQ(split_name, "split");
    EXPECT_TRUE(run_deleted) << "every slot of the split run";
    // g6's two slots reuse 14 and 15 freed by the removal, so it gets the same number.
    EXPECT_EQ(last_in_cluster, INODE_WIDE_FIRST + 512 + 14);
    EXPECT_EQ(names, (std::set<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "g6"}));
}

TEST_F(fat_vfat_test, entries_without_a_long_name_are_listed_and_found_by_their_8_3_name) {
    static std::set<std::string> listed;
    static std::string upper, lower, in_dir;
    static uint32_t hidden, dir;
    static int made_hidden;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        // msdos entries have no long names: slot 0 label, 1 UP.TXT, 2 OLD, 3 LOW.TXT.
        ASSERT_EQ(fat_make(FS_MSDOS, "/dev/tdisk", "/f", SIZE), 0);
        ASSERT_EQ(file_write("/f/UP.TXT", "up"), 2);
        ASSERT_EQ(mkdir("/f/OLD", 0), 0);
        ASSERT_EQ(file_write("/f/OLD/IN", "in"), 2);
        ASSERT_EQ(file_write("/f/LOW.TXT", "low"), 3);
        ASSERT_EQ(umount("/f"), 0);
        // Byte 12 of a short entry holds the case flags: 0x08 lowers the base name and 0x10 the
        // extension.
        tdisk.bytes[ROOT + 3 * 32 + 12] = 0x18;  // LOW.TXT shown in lower case, as PCs mark it
        ASSERT_EQ(mount(FS_VFAT, "/dev/tdisk", "/f"), 0);
        listed = dir_names("/f");
        upper = file_read("/f/UP.TXT");
        lower = file_read("/f/low.txt");
        in_dir = file_read("/f/OLD/IN");
        dir = inode_of("/f");
        hidden = inode_of("/f/.hidden");
        made_hidden = mkdir("/f/.hidden", 0);
    });
    EXPECT_EQ(listed, (std::set<std::string>{"UP.TXT", "OLD", "low.txt"}));
    EXPECT_EQ(upper, "up");
    EXPECT_EQ(lower, "low");
    EXPECT_EQ(in_dir, "in") << "a directory msdos made is reached too";
    // The name does not create a new node: it resolves to the directory itself, and mkdir on it
    // fails.
    EXPECT_EQ(hidden, dir) << "a name beginning with '.' is the directory";
    EXPECT_EQ(made_hidden, -1);
}

TEST_F(fat_vfat_test, a_rename_keeps_the_node_when_there_is_no_room_for_its_new_run) {
    static int longer, shorter, moved;
    static std::string after_fail, after_short, after_move;
    static uint32_t short_entry_before, short_entry_after;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        vfat_volume();
        ASSERT_EQ(file_write("/f/fives", "data"), 4);  // slots 1-2
        // The root is fixed at 512 slots: label, fives in 1-2, and 254 files of two slots each in
        // 3-510, leaving only slot 511 free.
        for (int i = 0; i < 254; i++)                    // slots 3 to 510
            ASSERT_EQ(file_write("/f/n" + std::to_string(i), ""), 0) << i;
        ASSERT_EQ(file_write("/f/z", ""), -1) << "slot 511 alone takes no run";
        // The new name needs three slots (two long, one short), and no three adjacent slots are
        // free.
        longer = rename("/f/fives", "/f/twenty-characters");
        after_fail = file_read("/f/fives");
        ASSERT_EQ(remove("/f/n0"), 0);  // slots 3-4 free now
        // The short entry stays at slot 2 while slot 1 of the old run is freed.
        shorter = rename("/f/fives", "/f/v");  // fits the old run: in place
        after_short = file_read("/f/v");
        int16_t e = vfs_open("/f/v", OPEN_READ, 0);
        short_entry_after = fat_node_of(e)->entry_offset;
        vfs_close(e);
        short_entry_before = ROOT + 2 * 32;
        moved = rename("/f/v", "/f/twenty-characters");  // slots 1, 3, 4 are free: no three in a row
        // The failed move leaves the file under the name v.
        after_move = file_read("/f/v");
    });
    EXPECT_EQ(longer, -1);
    EXPECT_EQ(after_fail, "data") << "the node survives";
    EXPECT_EQ(shorter, 0);
    EXPECT_EQ(after_short, "data");
    EXPECT_EQ(short_entry_after, short_entry_before) << "the short entry stays where it was";
    EXPECT_EQ(moved, -1);
    EXPECT_EQ(after_move, "data");
}

TEST_F(fat_vfat_test, a_longer_name_moves_the_run_and_a_removal_clears_every_slot_of_it) {
    static int renamed, removed;
    static uint32_t before, after;
    static std::string data;
    static std::set<std::string> names;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        vfat_volume();
        // 700 bytes take two 512-byte clusters, 2 and 3.
        ASSERT_EQ(file_write("/f/short", std::string(700, 's')), 700);  // slots 1-2, clusters 2-3
        ASSERT_EQ(file_write("/f/other", ""), 0);                      // slots 3-4
        before = inode_of("/f/short");
        // 26 characters need two long slots plus the short entry, placed in the first free three
        // in a row, 5 to 7.
        renamed = rename("/f/short", "/f/a-name-of-twenty-six-chars");   // slots 5-7
        after = inode_of("/f/a-name-of-twenty-six-chars");
        data = file_read("/f/a-name-of-twenty-six-chars");
        names = dir_names("/f");
        removed = remove("/f/a-name-of-twenty-six-chars");
    });
    EXPECT_EQ(renamed, 0);
    EXPECT_EQ(before, INODE_WIDE_FIRST + 1);
    EXPECT_EQ(after, INODE_WIDE_FIRST + 5) << "the node's number follows its run";
    EXPECT_EQ(data, std::string(700, 's'));
    EXPECT_EQ(names, (std::set<std::string>{"other", "a-name-of-twenty-six-chars"}));
    EXPECT_EQ(raw(ROOT + 32)[0], 0xE5) << "the old run";
    EXPECT_EQ(raw(ROOT + 64)[0], 0xE5);
    EXPECT_EQ(removed, 0);
    for (int k = 5; k <= 7; k++)
        EXPECT_EQ(raw(ROOT + k * 32)[0], 0xE5) << k;
    // The FAT starts at byte 512 with 2 bytes per cluster, so cluster 2 sits at 516 and cluster 3
    // at 518.
    EXPECT_EQ(fat_get16(raw(512 + 4)), 0) << "cluster 2 free";
    EXPECT_EQ(fat_get16(raw(512 + 6)), 0) << "cluster 3 free";
}

TEST_F(fat_vfat_test, a_run_whose_short_entry_is_a_time_stamp_still_reads_by_its_long_name) {
    static std::set<std::string> names;
    static std::string got;
    tdisk.bytes.assign(SIZE, '\0');
    fat_run([] {
        vfat_volume();
        ASSERT_EQ(file_write("/f/stamped.dat", "old"), 3);
        ASSERT_EQ(umount("/f"), 0);
        // the short name as an earlier writer made it: 0x20, 0, six 5-bit groups of the time, '/'
        const uint8_t stamp[11] = {0x20, 0, 5, 17, 30, 2, 9, 1, '/', 0, 0};
        uint8_t *slot = (uint8_t *)&tdisk.bytes[ROOT + 32];
        memcpy((uint8_t *)&tdisk.bytes[ROOT + 64], stamp, 11);
        // The long slot's checksum is recomputed over the new short name so the run still belongs
        // to it.
        slot[13] = vfat_checksum(stamp);
        ASSERT_EQ(mount(FS_VFAT, "/dev/tdisk", "/f"), 0);
        names = dir_names("/f");
        got = file_read("/f/stamped.dat");
    });
    EXPECT_EQ(names, std::set<std::string>{"stamped.dat"});
    EXPECT_EQ(got, "old");
}

}  // namespace
}  // namespace korvex
