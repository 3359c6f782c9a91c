// The state folder: files opened at the size their part needs, a missing or short one
// repaired with a blank part, existing bytes never rewritten, mappings shared with the file.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include "board_test_util.h"

using board_state = board_fixture;

// Exercises state_open, state_map and state_set_dir on the fixture's folder dir, together with a
// power_on and raw bus reads. state_open creates a file or extends it to the requested size,
// filling only the new bytes with the blank value and reporting through state_fix what it did; a
// longer file keeps its extra bytes. state_map maps the file so that writes through the mapping
// reach it, and it refuses an address already in use. The last test switches the bus's strict mode
// off to capture what each unmodelled access prints, then switches it back on, where such an
// access ends the process.
TEST_F(board_state, missing_and_short_files_are_repaired_with_a_blank_part) {
    struct {
        const char *what;
        const char *before;  // nullptr: no file
        uint64_t size;
        uint8_t blank;
        state_fix fix;
        std::string after;
    } cases[] = {
        {"missing, zero blank", nullptr, 8, 0x00, state_fix::created, std::string(8, '\0')},
        {"missing, erased blank", nullptr, 6, 0xFF, state_fix::created, std::string(6, '\xFF')},
        {"empty", "", 4, 0xFF, state_fix::created, std::string(4, '\xFF')},
        {"short", "abc", 8, 0xFF, state_fix::extended, "abc" + std::string(5, '\xFF')},
        {"short, zero blank", "abc", 8, 0x00, state_fix::extended, "abc" + std::string(5, '\0')},
        {"whole", "abcdefgh", 8, 0xFF, state_fix::none, "abcdefgh"},
        {"longer: kept", "abcdefghij", 8, 0xFF, state_fix::none, "abcdefghij"},
    };
    for (auto &c : cases) {
        std::string p = path("part.bin");
        unlink(p.c_str());
        if (c.before)
            write_file(p, c.before);
        // fix starts as extended, so a state_open that never set it would fail the "created" and
        // "none" cases.
        state_fix fix = state_fix::extended;
        int fd = state_open("part.bin", c.size, c.blank, &fix);
        ASSERT_GE(fd, 0) << c.what;
        close(fd);
        EXPECT_EQ(fix, c.fix) << c.what;
        EXPECT_EQ(read_file(p), c.after) << c.what;
    }
}

TEST_F(board_state, a_zero_blank_part_is_a_hole_that_takes_no_disk_space) {
    // 64 MiB with a zero blank: fewer than 1 MiB of allocated blocks (st_blocks counts 512-byte
    // units) shows the size was set as a hole, not written out.
    int fd = state_open("sparse.bin", 64ull << 20, 0x00, nullptr);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    EXPECT_EQ((uint64_t)st.st_size, 64ull << 20);
    EXPECT_LT((uint64_t)st.st_blocks * 512, 1ull << 20);
}

TEST_F(board_state, a_mapped_file_shares_its_bytes_and_a_taken_address_fails) {
    uint8_t *m = (uint8_t *)state_map("eeprom.bin", 4096, 0xFF, nullptr, true, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[100], 0xFF);
    m[0] = 'K';
    EXPECT_EQ(read_file(path("eeprom.bin"))[0], 'K');
    // Asking for the file again at m, an address already mapped, returns nullptr and leaves the
    // first mapping and its 'K' untouched.
    void *again = state_map("eeprom.bin", 4096, 0xFF, m, false, nullptr);
    EXPECT_EQ(again, nullptr) << "never replaces a mapping in place";
    EXPECT_EQ(m[0], 'K');
    munmap(m, 4096);
}

TEST_F(board_state, what_is_no_regular_file_or_folder_is_refused) {
    ASSERT_EQ(mkdir(path("folder.bin").c_str(), 0755), 0);
    EXPECT_LT(state_open("folder.bin", 16, 0x00, nullptr), 0);
    write_file(path("plain"), "x");
    EXPECT_LT(state_set_dir(path("plain").c_str()), 0);
    EXPECT_STREQ(state_dir(), dir.c_str()) << "the folder in use stays";
}

TEST_F(board_state, a_power_on_repairs_the_boards_own_files) {
    // Only the first word's four bytes are present; power_on extends the file to 8 bytes with a
    // zero blank, so the marker survives and the second word reads 0.
    write_file(path(STATE_MAILBOX), "\xDD\xCC\xBB\xAA");  // cut after the marker
    unlink(path(STATE_RTT).c_str());
    power_on();
    EXPECT_EQ(read_file(path(STATE_MAILBOX)), std::string("\xDD\xCC\xBB\xAA\0\0\0\0", 8));
    EXPECT_EQ(read_file(path(STATE_RTT)).size(), STATE_RTT_SIZE);
    EXPECT_EQ(hw_read32(MAILBOX), 0xAABBCCDDu);
    EXPECT_EQ(hw_read32(MAILBOX + 4), 0u);
}

TEST_F(board_state, a_missing_state_folder_is_created) {
    // The subfolder doesn't exist yet, and power_on must create it; the four characters of "/new"
    // are stripped again afterwards.
    dir += "/new";
    power_on();
    struct stat st;
    EXPECT_EQ(stat(path(STATE_RTT).c_str(), &st), 0);
    dir.resize(dir.size() - 4);
}

TEST_F(board_state, accesses_no_model_implements_are_loud) {
    struct {
        const char *what;
        uint32_t addr;
        int width;
        const char *says;
    } cases[] = {
        {"vector register, not modelled", 0xFFFFF100, 4, "aic: register not modelled"},
        {"periodic interval timer, unclaimed", 0xFFFFFD30, 4, "unclaimed address 0xfffffd30"},
        {"reserved timer register", TC1 + 0x08, 4, "tc: no such readable register"},
        {"byte read of a timer register", RTT_VR, 1, "rtt: no such register"},
        {"SRAM beyond the mailbox", MAILBOX + 8, 4, "unclaimed address 0x00327008"},
        {"unaligned mailbox word", MAILBOX + 2, 4, "sram: unaligned access"},
    };
    // In non-strict mode an unmodelled access prints its message and carries on, so each case's
    // stderr can be captured.
    bus_set_strict(false);
    for (auto &c : cases) {
        testing::internal::CaptureStderr();
        if (c.width == 4)
            hw_read32(c.addr);
        else
            hw_read8(c.addr);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.says), std::string::npos) << c.what << ": " << err;
    }
    bus_set_strict(true);
    // In strict mode a write to the same unmodelled AIC register ends the process; EXPECT_DEATH
    // runs it in a child and matches that child's stderr.
    EXPECT_DEATH(hw_write32(0xFFFFF104, 0), "aic: register not modelled");
}
