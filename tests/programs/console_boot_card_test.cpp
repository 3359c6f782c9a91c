// tstsd and r8cd in korvex-boot, typed at the console shell on the whole board: the card speed
// test on an SDHC and an SDSC card linked as "/dev/hd/sdhd0" (its passes predicted from the
// standard library's generator seeded with 0), its open error without the link; r8cd without
// its serial node, and in a test configuration with one.
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>
#include "board_link.h"
#include "console_test_util.h"
#include "coproc.h"
#include "drivers/device.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct boot_card : console_fixture {};

// The passes tstsd makes: the C standard's example generator from seed 0, a size of the table
// by each number modulo 8, while the total is at most 1 MiB.
struct pass {
    int size;
    char fill;
};
std::vector<pass> expected_passes() {
    static const int sizes[8] = {15, 2048, 511, 3051, 46, 127, 728, 30};
    std::vector<pass> passes;
    uint32_t state = 0, total = 0;
    char fill = 'e';
    while (total <= 0x100000) {
        state = state * 1103515245u + 12345u;
        int size = sizes[(state / 65536u % 32768u) % 8];
        passes.push_back({size, fill});
        total += (uint32_t)size;
        fill = fill == 'z' ? 'a' : (char)(fill + 1);
    }
    return passes;
}

std::string s_out;
std::string s_card_start;  // the card's first bytes after the run

void run_tstsd() {
    EXPECT_EQ(console_command("mount /dev/sd /dev/mci /dev/hd/sdhd0"),
              "mount /dev/sd /dev/mci /dev/hd/sdhd0\r\n");
    s_out = console_command("tstsd", 600000);
    int fd = open("/dev/hd/sdhd0", OPEN_READ);
    lseek(fd, 0, 0);  // the attached window keeps one position for every open
    char buf[128];
    int n = read(fd, buf, sizeof buf);
    s_card_start.assign(buf, n > 0 ? (size_t)n : 0);
    close(fd);
}

void check_run(const std::string &out, int type, uint64_t capacity) {
    char head[160];
    snprintf(head, sizeof head, "tstsd\r\nSD_size = %d Mbytes\r\n"
             "SD_type (0->Unknown, 1->SD, 2->SDHC, 3->MMC) = %d\r\n",
             (int)(capacity >> 20), type);
    EXPECT_EQ(out.substr(0, strlen(head)), head);
    std::vector<pass> passes = expected_passes();
    size_t at = strlen(head);
    int total = 0;
    for (size_t i = 0; i < passes.size(); i++) {
        std::regex line(std::to_string(i + 1) + "\\) WR " + passes[i].fill + " \\(" +
                        std::to_string(passes[i].size) + "\\) [0-9]+ ms\r\n" +
                        std::to_string(i + 1) + "\\] rd \\(" + std::to_string(passes[i].size) +
                        "\\) [0-9]+ ms\r\n");
        std::smatch m;
        std::string rest = out.substr(at);
        ASSERT_TRUE(std::regex_search(rest, m, line, std::regex_constants::match_continuous))
            << "pass " << i + 1 << ": " << rest.substr(0, 80);
        at += (size_t)m.length(0);
        total += passes[i].size;
    }
    std::string summary = out.substr(at);
    EXPECT_EQ(summary.find("(EE)"), std::string::npos) << "every block read back equal";
    EXPECT_TRUE(std::regex_search(summary, std::regex("^" + std::to_string(total) +
                                                     " bytes written in [0-9]+ sec\r\n")))
        << summary.substr(0, 80);
    // per size: the slowest 3051-byte write took time on the card's model
    std::smatch m;
    ASSERT_TRUE(std::regex_search(summary, m, std::regex("3051 bytes\r\nwrite min:([0-9]+) - MAX:([0-9]+) ms\r\n"
                                                         "read  min:([0-9]+) - MAX:([0-9]+) ms\r\n-------------\r\n")))
        << summary;
    EXPECT_GT(std::stoi(m[2]), 0);
    EXPECT_LE(std::stoi(m[1]), std::stoi(m[2]));
    EXPECT_EQ(std::regex_search(summary, std::regex("-------------\r\n$")), true);
    std::string want;
    for (size_t i = 0; want.size() < 128; i++)
        want += std::string((size_t)passes[i].size, passes[i].fill);
    EXPECT_EQ(s_card_start, want.substr(0, 128)) << "the passes wrote the card from its start";
}

uint64_t card_capacity(const std::string &dir) {
    std::ifstream f(dir + "/" + STATE_CARD, std::ios::binary | std::ios::ate);
    return (uint64_t)f.tellg();
}

TEST_F(boot_card, tstsd_times_an_sdhc_card) {
    run(run_tstsd);
    check_run(s_out, 2, card_capacity(board.dir));
}

TEST_F(boot_card, tstsd_times_an_sdsc_card) {
    std::ofstream(state(STATE_CARD_TYPE)) << "sdsc\n";
    run(run_tstsd);
    check_run(s_out, 1, card_capacity(board.dir));
}

TEST_F(boot_card, tstsd_without_the_card_linked_says_it_cannot_open_it) {
    static std::string out;
    run([] { out = console_command("tstsd"); });
    EXPECT_TRUE(std::regex_match(out, std::regex("tstsd\r\n\\(EE\\) Can't open /dev/hd/sdhd0\r\n"
                                                 "error: \\[[0-9]\\] done\\(255\\)\r\n")))
        << out;
}

TEST_F(boot_card, r8cd_without_its_serial_node_fails_and_a_missing_value_is_reported) {
    static std::string plain, no_value;
    run([] {
        plain = console_command("r8cd");
        no_value = console_command("r8cd -v");
    });
    EXPECT_TRUE(std::regex_match(plain, std::regex("r8cd\r\nerror: cannot open device r8cs2\r\n"
                                                   "error: \\[[0-9]\\] done\\(255\\)\r\n")))
        << plain;
    EXPECT_EQ(no_value, "r8cd -v\r\nerror: //not enough parameter\r\n");
}

// A test configuration: korvex-boot has no driver row for the supervisor's line, so the test
// lends it the row of the gpio device and makes "/dev/r8cs2" name it.
TEST_F(boot_card, r8cd_binds_the_window_prints_the_version_arms_the_alarm_and_reports_events) {
    static std::string setup, alarms;
    static uint8_t enable;
    run([] {
        device_table[DEV_GPIO] = &dev_ttys2_desc;
        ASSERT_GE(dev_ttys2_desc.load(0), 0);
        kernel_booting = 1;
        vfs_mknod("/dev/r8cs2", NODE_CHAR, DEV_GPIO);
        kernel_booting = 0;
        r8c_set_reg(R8C_REG_ENABLE_INTERRUPT, 0);
        size_t from = console_line.size();
        console_command("r8cd -v 1 &");
        console_wait("enable_interrupt=0xff\r\n", from);
        setup = console_line.substr(from);
        enable = r8c_get_reg(R8C_REG_ENABLE_INTERRUPT);
        from = console_line.size();
        r8c_raise_event(0x01);
        cyg_thread_delay(100);
        r8c_raise_event(0x40);
        cyg_thread_delay(100);
        alarms = console_line.substr(from);
    });
    // the shell's prompt comes back at once: r8cd runs in the background
    EXPECT_EQ(setup, "r8cd -v 1 &\r\n" + CONSOLE_PROMPT +
                         "\r\nr8c.version=0x0258\r\n\r\nr8c.enable_interrupt=0xff\r\n");
    EXPECT_EQ(enable, 0xff) << "armed at the enable_interrupt register";
    EXPECT_EQ(r8c_get_reg(48), 0) << "the calibration register left alone";
    EXPECT_EQ(alarms, "\r\nr8c.alarm=0x01\r\n\r\nr8c.alarm=0x40\r\n");
}

}  // namespace
}  // namespace korvex
