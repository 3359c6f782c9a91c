// A battery pulled while the setup is saved: the save of changed settings is cut at each of its
// EEPROM page writes in turn, on the emulated board, and after every restart the setup in use
// (and the file "/etc/.setup") is the old record or the new one, whole; /etc passes the volume
// check and the next save works. The settings changed lie from the record's start to its end,
// so that a record rewritten in place and cut half way would show a mix of both. The same on an
// /etc the user has filled up, with no block or no inode left for the new record's file: the
// save keeps the change all the same, and the backup comes back as it was.
#include <string>
#include "fs/vfs.h"
#include "setup_test_util.h"
#include "storage_driver_util.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

using setup_power_cut = setup_fixture;

constexpr uint8_t OLD_LUMINOSITY = 99, NEW_LUMINOSITY = 42, NEXT_LUMINOSITY = 7;

constexpr uint32_t EEPROM_SIZE = 32768;

std::string s_old, s_new, s_live, s_file, s_backup, s_backup_after;
uint32_t s_writes;
bool s_nsetup_left;
int s_next_save, s_save;

// How /etc stands before the save: as the factory left it, or filled up by the user.
void (*s_fill)();

void etc_as_made() {}

// A file of 64-byte pieces until the volume takes no more.
void etc_without_a_block() {
    int fd = open("/etc/fill", OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
    ASSERT_GE(fd, 0);
    char piece[64] = {};
    while (write(fd, piece, sizeof piece) == (int)sizeof piece) {
    }
    close(fd);
    statvfs_record st;
    ASSERT_EQ(statvfs("/etc", &st), 0);
    ASSERT_EQ(st.available_blocks, 0u);
}

// Empty files until no inode is left; in a folder of their own, which keeps the lookups in /etc
// (each reads the whole folder from the EEPROM) as short as the test's time wants.
void etc_without_an_inode() {
    ASSERT_EQ(mkdir("/etc/t", 0), 0);
    for (int i = 0;; i++) {
        char path[24];
        snprintf(path, sizeof path, "/etc/t/%d", i);
        int fd = open(path, OPEN_WRITE | OPEN_CREATE, 0);
        if (fd < 0)
            break;
        close(fd);
    }
    statvfs_record st;
    ASSERT_EQ(statvfs("/etc", &st), 0);
    ASSERT_EQ(st.available_nodes, 0u);
    ASSERT_GT(st.available_blocks, 20u);
}

// A restart after the cut: what the store loads, then a further save.
void restart_and_check() {
    setup_values v{};
    EXPECT_EQ(setup_load(&v, 0), 0);
    s_live = image_bytes(setup_live);
    s_file = get_file(SETUP_PATH);
    s_nsetup_left = exists("/etc/.nsetup");
    v.luminosity = NEXT_LUMINOSITY;
    s_next_save = setup_save(&v);
    EXPECT_EQ(image_of(get_file(SETUP_PATH)).lumLvl, NEXT_LUMINOSITY)
        << "the volume takes the next save";
}

// The changed settings: language (byte 9), luminosity (60), an insulation threshold (95),
// the last trip-time limit (290) and the sort order (308).
void change_settings(setup_values *v) {
    v->language = 5;
    v->luminosity = NEW_LUMINOSITY;
    v->insul_alarms[4] = 75000.0f;
    v->rcd_limits[SETUP_RCD_LIMITS - 1] = 0.5f;
    v->sort_order = 2;
}

void save_new_settings() {
    setup_values v{};
    setup_load(&v, 0);
    change_settings(&v);
    s_save = setup_save(&v);
    s_backup_after = get_file(SETUP_BACKUP_PATH);
}

// The save is cut at each of its page writes from first to last (counted from 1), each time on
// the EEPROM as the factory left it; after each cut the next start finds the old or the new
// record whole. How many cuts kept the old record and found the new one go to *old_seen and
// *new_seen.
void cut_each_write(setup_fixture &f, double from, double to, int *old_seen, int *new_seen) {
    // The instrument as it left the factory: its setup made at the first start; then /etc as the
    // user left it.
    ASSERT_TRUE(setup_power_on(f, [] {
        setup_values v{};
        EXPECT_EQ(setup_load(&v, 0), 0);
        s_old = image_bytes(setup_live);
        s_backup = get_file(SETUP_BACKUP_PATH);
        s_fill();
    }));
    const std::string factory = f.state(STATE_EEPROM, 0, EEPROM_SIZE);
    // The save that is cut: how many page writes it takes whole, and what it writes.
    ASSERT_TRUE(setup_power_on(f, [] {
        uint32_t before = power_cut_writes(cut_part::eeprom);
        save_new_settings();
        s_writes = power_cut_writes(cut_part::eeprom) - before;
        s_new = image_bytes(setup_live);
        s_file = get_file(SETUP_PATH);
        s_nsetup_left = exists("/etc/.nsetup");
    }));
    ASSERT_EQ(image_of(s_old).lumLvl, OLD_LUMINOSITY);
    ASSERT_EQ(image_of(s_new).lumLvl, NEW_LUMINOSITY);
    EXPECT_EQ(s_save, SETUP_SIZE) << "the change is kept";
    EXPECT_EQ(s_file, s_new);
    EXPECT_EQ(s_backup_after, s_backup) << "the backup as it was";
    EXPECT_FALSE(s_nsetup_left);
    EXPECT_EQ(ufs_check_bytes(f.state(STATE_EEPROM, 0, EEPROM_SIZE)), 0) << "after the save";
    ASSERT_GT(s_writes, 10u);
    uint32_t first = 1 + (uint32_t)(from * s_writes), last = (uint32_t)(to * s_writes);
    for (uint32_t n = first; n <= last; n++) {
        f.state_write(STATE_EEPROM, 0, factory);
        static uint32_t cut_at;
        cut_at = n;
        bool ran = setup_power_on(f, [] {
            setup_values v{};
            setup_live = image_of(s_old);  // as the start before loaded it
            setup_unpack_general(&v);
            change_settings(&v);
            power_cut_arm(cut_part::eeprom, cut_at);
            setup_save(&v);
        });
        ASSERT_FALSE(ran) << "write " << n << " of " << s_writes << " ends the power-on";
        int after_cut = ufs_check_bytes(f.state(STATE_EEPROM, 0, EEPROM_SIZE));
        ASSERT_TRUE(setup_power_on(f, restart_and_check)) << n;
        bool is_old = s_live == s_old, is_new = s_live == s_new;
        EXPECT_EQ(after_cut, 0) << "cut at write " << n << ": the volume check";
        EXPECT_TRUE(is_old || is_new) << "cut at write " << n << ": lumLvl "
                                      << (int)image_of(s_live).lumLvl;
        EXPECT_EQ(s_file, s_live) << "cut at write " << n << ": the file holds what is in use";
        EXPECT_FALSE(s_nsetup_left) << "cut at write " << n;
        EXPECT_EQ(s_next_save, SETUP_SIZE) << "cut at write " << n;
        EXPECT_EQ(ufs_check_bytes(f.state(STATE_EEPROM, 0, EEPROM_SIZE)), 0)
            << "cut at write " << n << ": the volume check after the next save";
        *old_seen += is_old;
        *new_seen += is_new;
    }
}

}  // namespace

// The cuts in two halves, which run side by side.
TEST_F(setup_power_cut, a_save_cut_at_each_of_its_first_eeprom_writes_leaves_the_old_or_the_new_record) {
    s_fill = etc_as_made;
    int old_seen = 0, new_seen = 0;
    cut_each_write(*this, 0.0, 0.5, &old_seen, &new_seen);
    EXPECT_GT(old_seen, 0) << "early cuts keep the old record";
}

TEST_F(setup_power_cut, a_save_cut_at_each_of_its_last_eeprom_writes_leaves_the_old_or_the_new_record) {
    s_fill = etc_as_made;
    int old_seen = 0, new_seen = 0;
    cut_each_write(*this, 0.5, 1.0, &old_seen, &new_seen);
    EXPECT_GT(new_seen, 0) << "late cuts find the new one whole";
}

TEST_F(setup_power_cut, a_save_on_an_etc_without_a_free_block_keeps_the_change_cut_anywhere_old_or_new) {
    s_fill = etc_without_a_block;
    int old_seen = 0, new_seen = 0;
    cut_each_write(*this, 0.0, 1.0, &old_seen, &new_seen);
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
}

TEST_F(setup_power_cut, a_save_on_an_etc_without_a_free_inode_keeps_the_change_cut_anywhere_old_or_new) {
    s_fill = etc_without_an_inode;
    int old_seen = 0, new_seen = 0;
    cut_each_write(*this, 0.0, 1.0, &old_seen, &new_seen);
    EXPECT_GT(old_seen, 0);
    EXPECT_GT(new_seen, 0);
}

}  // namespace korvex
