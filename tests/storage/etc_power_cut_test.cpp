// A battery pulled while /etc changes as the setup pages change it: the language's folder tree is
// replaced (the old "/etc/dflt_tree.rc" removed, a new one created and copied in 64-byte pieces)
// and the setup saved (".nsetup" written, copied over ".setup", removed). The change is cut at
// each of its EEPROM page writes in turn, on the emulated board. After each cut the EEPROM's
// volume passes the volume check: no block or inode is free in the bitmap while named, no block
// is reached from two places. A restart then loads the setup and saves it again, as the next OFF
// does, which takes the lowest free numbers; afterwards the volume still passes the check, the
// tree file holds only its own bytes (the old tree, a beginning of the new one, or nothing) and
// the setup is the one saved last.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include "fs/vfs.h"
#include "setup_test_util.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

using etc_power_cut = setup_fixture;

constexpr const char *TREE_PATH = "/etc/dflt_tree.rc";
constexpr uint32_t EEPROM_SIZE = 32768;
constexpr uint8_t NEW_LUMINOSITY = 42, NEXT_LUMINOSITY = 7;

std::string tree_text(char first, size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; i++)
        s[i] = char(first + i % 23);
    return s;
}

const std::string s_tree_old = tree_text('a', 300), s_tree_new = tree_text('A', 420);
std::string s_tree_seen, s_setup_seen;
bool s_tree_there;

// The change the setup pages make: the language's tree, then the setup.
void change_etc() {
    remove(TREE_PATH);
    int fd = open(TREE_PATH, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC, 0);
    for (size_t at = 0; fd >= 0 && at < s_tree_new.size(); at += 64)
        write(fd, s_tree_new.data() + at, (int)std::min<size_t>(64, s_tree_new.size() - at));
    if (fd >= 0)
        close(fd);
    setup_values v{};
    setup_unpack_general(&v);
    v.language = 5;
    v.luminosity = NEW_LUMINOSITY;
    setup_save(&v);
}

// A restart after the cut: the setup loaded, the tree read, the next OFF's save.
void restart_and_save() {
    setup_values v{};
    EXPECT_EQ(setup_load(&v, 0), 0);
    s_tree_there = exists(TREE_PATH);
    s_tree_seen = get_file(TREE_PATH);
    v.luminosity = NEXT_LUMINOSITY;
    EXPECT_EQ(setup_save(&v), SETUP_SIZE);
    s_setup_seen = get_file(SETUP_PATH);
}

// The volume check's result on the volume of the EEPROM (0: sound), or -100 when it does not
// mount.
int check_eeprom(const etc_power_cut &f) { return ufs_check_bytes(f.state(STATE_EEPROM, 0, EEPROM_SIZE)); }

uint32_t s_cut_at, s_writes;

}  // namespace

TEST_F(etc_power_cut, a_change_of_etc_cut_at_any_eeprom_write_leaves_no_number_free_while_named) {
    // The user's /etc: a tree of the language in use and a setup of their own.
    ASSERT_TRUE(setup_power_on(*this, [] {
        setup_values v{};
        EXPECT_EQ(setup_load(&v, 0), 0);
        put_file(TREE_PATH, s_tree_old);
        v.luminosity = 99;
        EXPECT_EQ(setup_save(&v), SETUP_SIZE);
    }));
    const std::string user = state(STATE_EEPROM, 0, EEPROM_SIZE);
    ASSERT_EQ(check_eeprom(*this), 0);
    ASSERT_TRUE(setup_power_on(*this, [] {
        setup_values v{};
        setup_load(&v, 0);
        uint32_t before = power_cut_writes(cut_part::eeprom);
        change_etc();
        s_writes = power_cut_writes(cut_part::eeprom) - before;
    }));
    ASSERT_EQ(check_eeprom(*this), 0);
    ASSERT_GT(s_writes, 20u);
    uint32_t held = 0;
    for (uint32_t n = 1; n <= s_writes; n++) {
        state_write(STATE_EEPROM, 0, user);
        s_cut_at = n;
        bool ran = setup_power_on(*this, [] {
            setup_values v{};
            setup_load(&v, 0);
            power_cut_arm(cut_part::eeprom, s_cut_at);
            change_etc();
        });
        ASSERT_FALSE(ran) << "write " << n << " of " << s_writes << " ends the power-on";
        int after_cut = check_eeprom(*this);
        ASSERT_TRUE(setup_power_on(*this, restart_and_save)) << n;
        int after_save = check_eeprom(*this);
        bool tree_own = !s_tree_there || s_tree_seen == s_tree_old ||
                        s_tree_new.compare(0, s_tree_seen.size(), s_tree_seen) == 0;
        bool setup_next = image_of(s_setup_seen).lumLvl == NEXT_LUMINOSITY;
        EXPECT_EQ(after_cut, 0) << "cut at write " << n << ": the check after the cut";
        EXPECT_EQ(after_save, 0) << "cut at write " << n << ": the check after the next save";
        EXPECT_TRUE(tree_own) << "cut at write " << n << ": the tree holds " << s_tree_seen.size()
                              << " bytes of something else";
        EXPECT_TRUE(setup_next) << "cut at write " << n;
        held += after_cut == 0 && after_save == 0 && tree_own && setup_next;
    }
    ::printf("a change of /etc writes the EEPROM %u times; cut at each: %u held\n",
           (unsigned)s_writes, (unsigned)held);
}

}  // namespace korvex
