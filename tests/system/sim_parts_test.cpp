// sim_parts_test.cpp - korvex-sim's parts in-process: the control-line parser, the loader's
// choice, and the repair of a state folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include "board_link.h"
#include "sim.h"
#include "sim_test_util.h"

namespace {

// Each line is sorted into one of korvex-sim's own commands, a line forwarded to the running
// image, or a refusal: outer spaces and a trailing carriage return are dropped, inner runs of
// spaces between words are accepted, and words are matched case-sensitively, so "Power on" goes to
// the image. A tab, a NUL, a non-ASCII byte or an inner carriage return refuses the line, as does
// anything longer than SIM_LINE_MAX once the trailing carriage return is dropped.
TEST(sim_command, lines_are_korvex_sim_commands_image_commands_or_refused) {
    struct { std::string line; sim_cmd_kind kind; const char *text; } cases[] = {
        {"power on", sim_cmd_kind::power_on, ""},
        {"  power   on \r", sim_cmd_kind::power_on, ""},
        {"power on boot", sim_cmd_kind::power_on_boot, ""},
        {"power off", sim_cmd_kind::power_off, ""},
        {"power cut", sim_cmd_kind::power_cut, ""},
        {"power cut at eeprom-write 3 ", sim_cmd_kind::forward, "power cut at eeprom-write 3"},
        {"power cut at", sim_cmd_kind::bad, ""},
        {"power cut at x", sim_cmd_kind::forward, "power cut at x"},  // the image refuses it
        {"status", sim_cmd_kind::status, ""},
        {"cable pull", sim_cmd_kind::cable_pull, ""},
        {" cable  plug ", sim_cmd_kind::cable_plug, ""},
        {"cable", sim_cmd_kind::bad, ""},
        {"cable pull now", sim_cmd_kind::bad, ""},
        {"cable cut", sim_cmd_kind::bad, ""},
        {"key ok down", sim_cmd_kind::forward, "key ok down"},
        {"  screenshot  a.png ", sim_cmd_kind::forward, "screenshot  a.png"},
        {"Power on", sim_cmd_kind::forward, "Power on"},   // the image's word, not ours
        {"", sim_cmd_kind::bad, ""},
        {" \r", sim_cmd_kind::bad, ""},
        {"power", sim_cmd_kind::bad, ""},
        {"power on boot now", sim_cmd_kind::bad, ""},
        {"power on off", sim_cmd_kind::bad, ""},
        {"power cut boot", sim_cmd_kind::bad, ""},
        {"status now", sim_cmd_kind::bad, ""},
        {"key\tok", sim_cmd_kind::bad, ""},
        {std::string("key\0ok", 6), sim_cmd_kind::bad, ""},
        {"key \xc3\xa9", sim_cmd_kind::bad, ""},
        {"a\rb", sim_cmd_kind::bad, ""},
        {std::string(SIM_LINE_MAX, 'k'), sim_cmd_kind::forward, ""},
        {std::string(SIM_LINE_MAX, 'k') + "\r", sim_cmd_kind::forward, ""},
        {std::string(SIM_LINE_MAX + 1, 'k'), sim_cmd_kind::bad, ""},
    };
    // The over-long "k" lines give no expected text, so only their kind is checked.
    for (auto &c : cases) {
        sim_cmd cmd = sim_command_parse(c.line.data(), c.line.size());
        EXPECT_EQ(cmd.kind, c.kind) << "line: " << c.line;
        if (c.kind == sim_cmd_kind::bad) {
            // A refusal must carry a non-empty error text, since its error string is read as a C
            // string here.
            EXPECT_TRUE(cmd.error && cmd.error[0]) << "line: " << c.line;
        }
        // Forwarded text is compared only where a case names one; it is trimmed at both ends but
        // keeps inner spacing, as the screenshot case shows.
        if (c.kind == sim_cmd_kind::forward && c.text[0]) {
            EXPECT_STREQ(cmd.text, c.text);
        }
    }
    // "switch N" is the image's line while one runs, and names its position for korvex-sim's
    // own answer while none does, read as the image reads it.
    struct { std::string line; int position; } turns[] = {
        {"switch 7", 7}, {" switch  18 ", 18}, {"switch 007", 7}, {"switch 1", 1},
        {"switch 19", 0}, {"switch 0", 0}, {"switch 0007", 0}, {"switch x", 0},
        {"switch 3 4", 0}, {"switch", 0}, {"switch -3", 0},
    };
    // Every "switch" line parses as switch_turn whatever follows; only a single number from 1 to
    // 18 of at most three digits gives a position, and anything else leaves it 0, so "switch 007"
    // gives 7 while "switch 0007" and "switch 19" give 0.
    for (auto &t : turns) {
        sim_cmd cmd = sim_command_parse(t.line.data(), t.line.size());
        EXPECT_EQ(cmd.kind, sim_cmd_kind::switch_turn) << "line: " << t.line;
        EXPECT_EQ(cmd.position, t.position) << "line: " << t.line;
    }
    // The length 12 covers the leading and trailing spaces, and the text keeps the inner double
    // space after trimming.
    sim_cmd trimmed = sim_command_parse(" switch  18 ", 12);
    EXPECT_STREQ(trimmed.text, "switch  18");
    // "battery PERCENT" and "supply on|off" likewise: the board's parts, korvex-sim's while no
    // image runs.
    struct { std::string line; sim_cmd_kind kind; int value; } board[] = {
        {"battery 80", sim_cmd_kind::battery, 80}, {" battery  0 ", sim_cmd_kind::battery, 0},
        {"battery 100", sim_cmd_kind::battery, 100}, {"battery 080", sim_cmd_kind::battery, 80},
        {"battery 101", sim_cmd_kind::battery, -1}, {"battery 0100", sim_cmd_kind::battery, -1},
        {"battery -1", sim_cmd_kind::battery, -1}, {"battery", sim_cmd_kind::battery, -1},
        {"battery 5 5", sim_cmd_kind::battery, -1}, {"battery 5%", sim_cmd_kind::battery, -1},
        {"supply on", sim_cmd_kind::supply, 1}, {"supply  off ", sim_cmd_kind::supply, 0},
        {"supply", sim_cmd_kind::supply, -1}, {"supply On", sim_cmd_kind::supply, -1},
        {"supply on off", sim_cmd_kind::supply, -1},
    };
    // A value of -1 marks a malformed argument: battery takes 0 to 100 in at most three digits
    // ("080" is taken, "0100" is not), and supply takes only lower-case on (1) or off (0).
    for (auto &b : board) {
        sim_cmd cmd = sim_command_parse(b.line.data(), b.line.size());
        EXPECT_EQ(cmd.kind, b.kind) << "line: " << b.line;
        EXPECT_EQ(cmd.value, b.value) << "line: " << b.line;
    }
}

// The held boot-mode keys win over everything; next a boot mailbox value that carries the marker
// and names an image; last the prod_flag_word, where only 0xABCDEF01 picks korvex-boot.
// mailbox_taken follows the marker alone, so a marked request is consumed even when the keys
// override it or its value names no image.
TEST(sim_loader, keys_then_mailbox_then_prod_flag_word_choose_the_image) {
    constexpr uint32_t M = BOOT_MAILBOX_MARKER;
    struct { uint32_t flag, marker, value; bool key; sim_image image; bool taken; const char *why; }
    cases[] = {
        {0xFFFFFFFF, 0, 0, false, sim_image::app, false, "prod_flag_word 0xFFFFFFFF"},
        {0xABCDEF01, 0, 0, false, sim_image::boot, false, "prod_flag_word 0xABCDEF01"},
        {0xABCDEF00, 0, 0, false, sim_image::app, false, "prod_flag_word 0xABCDEF00"},
        {0xABCDEF00, 0, 0, true, sim_image::boot, false, "boot-mode keys held"},
        {0xABCDEF00, M, 0x10100000, false, sim_image::boot, true, "boot mailbox 0x10100000"},
        {0xABCDEF01, M, 0x10500000, false, sim_image::app, true, "boot mailbox 0x10500000"},
        {0xABCDEF01, M, 0x10500000, true, sim_image::boot, true, "boot-mode keys held"},
        // a value without the marker is not a request
        {0xABCDEF00, 0xAABBCCDC, 0x10100000, false, sim_image::app, false,
         "prod_flag_word 0xABCDEF00"},
        {0xABCDEF00, M, 0x30000000, false, sim_image::app, true,
         "prod_flag_word 0xABCDEF00; boot mailbox 0x30000000 names no image, ignored"},
    };
    for (auto &c : cases) {
        sim_choice got = sim_loader_choose(c.flag, c.marker, c.value, c.key);
        EXPECT_EQ(got.image, c.image) << c.why;
        EXPECT_EQ(got.mailbox_taken, c.taken) << c.why;
        EXPECT_STREQ(got.why, c.why);
    }
}

// A repaired folder gets an EEPROM word at offset 0x7FC0, whose bytes 01 ef cd ab read
// little-endian as 0xABCDEF01. The SRAM's second word, with bytes 00 00 50 10, reads as
// 0x10500000, so the first run follows the mailbox to korvex-app.
TEST(sim_loader, reads_the_eeprom_word_little_endian_and_takes_the_mailbox) {
    sim_temp_dir tmp;
    ASSERT_EQ(sim_state_repair(tmp.path.c_str()), 0);
    sim_file_write(tmp.path + "/eeprom.bin", "\x01\xef\xcd\xab", 0x7FC0);
    sim_file_write(tmp.path + "/sram.bin", std::string("\xdd\xcc\xbb\xaa\x00\x00\x50\x10", 8));
    sim_choice c;
    ASSERT_EQ(sim_loader_run(tmp.path.c_str(), false, &c), 0);
    EXPECT_EQ(c.image, sim_image::app);
    EXPECT_STREQ(c.why, "boot mailbox 0x10500000");
    // Taking the mailbox zeroes all eight SRAM bytes, so the request holds for one start only.
    EXPECT_EQ(sim_file_read(tmp.path + "/sram.bin"), std::string(8, '\0'));
    // With the mailbox cleared, the second run falls back to the flag word and boots korvex-boot.
    ASSERT_EQ(sim_loader_run(tmp.path.c_str(), false, &c), 0);
    EXPECT_EQ(c.image, sim_image::boot);
    EXPECT_STREQ(c.why, "prod_flag_word 0xABCDEF01");
}

// Gives -1 when stat fails, so a missing file never matches an expected size.
off_t size_of(const std::string &path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Repair keeps a file's existing bytes and pads a short file to its full size with the blank byte,
// 0xff for the EEPROM and zero elsewhere; a file at or above its size is left as it is.
TEST(sim_state, short_files_get_a_blank_part_and_whole_or_larger_ones_are_kept) {
    struct { const char *name; std::string before; off_t after; char blank; } cases[] = {
        {"eeprom.bin", std::string(100, 'E'), 32768, '\xff'},
        {"flash0.bin", std::string(4096, 'F'), 32 << 20, '\0'},
        {"sram.bin", "\xdd\xcc\xbb", 8, '\0'},
        {"rtt.bin", "", (off_t)STATE_RTT_SIZE, '\0'},
        {"battery.bin", std::string(STATE_BATTERY_SIZE, 'B'), (off_t)STATE_BATTERY_SIZE, '\0'},
        {"card.img", std::string(4096, 'C'), 256 << 20, '\0'},   // too small for the card's data
        {"flash1.bin", std::string((32 << 20) + 10, 'G'), (32 << 20) + 10, '\0'},  // kept
    };
    sim_temp_dir tmp;
    for (auto &c : cases)
        sim_file_write(tmp.path + "/" + c.name, c.before);
    ASSERT_EQ(sim_state_repair(tmp.path.c_str()), 0);
    for (auto &c : cases) {
        std::string path = tmp.path + "/" + c.name;
        EXPECT_EQ(size_of(path), c.after) << c.name;
        // The head is checked only when the file grew by more than 16 bytes, so the 3-byte
        // sram.bin, which grows to 8, and the unchanged files are skipped.
        std::string head(c.before.size() + 16 < (size_t)c.after ? c.before.size() + 16 : 0, '\0');
        if (head.empty())
            continue;
        int fd = open(path.c_str(), O_RDONLY);
        // pread must return the whole head; a short read would leave zero bytes that look like
        // blank padding.
        ASSERT_EQ(pread(fd, &head[0], head.size(), 0), (ssize_t)head.size());
        close(fd);
        EXPECT_EQ(head, c.before + std::string(16, c.blank)) << c.name;
    }
}

TEST(sim_state, a_card_image_is_kept_in_whole_blocks_and_a_bad_file_stops_the_repair) {
    sim_temp_dir tmp;
    // The one byte written at offset STATE_CARD_MIN_SIZE makes the card image one byte longer than
    // its minimum, so its size is not a whole number of 512-byte blocks.
    sim_file_write(tmp.path + "/card.img", "x", STATE_CARD_MIN_SIZE);   // min + 1 byte
    ASSERT_EQ(sim_state_repair(tmp.path.c_str()), 0);
    EXPECT_EQ(size_of(tmp.path + "/card.img"), (off_t)((STATE_CARD_MIN_SIZE + 511) / 512 * 512));

    // Putting a directory where rtt.bin should be makes repair return a negative value instead of
    // carrying on with the remaining files.
    ASSERT_EQ(unlink((tmp.path + "/rtt.bin").c_str()), 0);
    ASSERT_EQ(mkdir((tmp.path + "/rtt.bin").c_str(), 0777), 0);
    EXPECT_LT(sim_state_repair(tmp.path.c_str()), 0);
}

}  // namespace
