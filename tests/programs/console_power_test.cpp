// The power and restart program on korvex-app's console: the boot-mode word it leaves in the
// EEPROM for the first-stage loader (read from the state folder's file, and the chip's bus
// traffic for the writes it makes), the restart and the switch-off, and its messages.
#include <string>
#include <vector>
#include "console_test_util.h"
#include "fs/vfs.h"
#include "storage.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

constexpr int WORD_AT = 0x7FC0;

uint32_t eeprom_word(const std::string &file) {
    std::string b = console_state_read(file, WORD_AT, 4);
    uint32_t v = 0;
    for (int i = 3; i >= 0 && b.size() == 4; i--)
        v = v << 8 | (uint8_t)b[(size_t)i];
    return v;
}

// From the body: the word as the program will find it.
void set_word(uint32_t v) {
    int fd = open("/dev/hd/hde", OPEN_READ | OPEN_WRITE);
    lseek(fd, WORD_AT, 0);
    write(fd, &v, 4);
    close(fd);
}

// Types the restart after the volumes have been written back; keeps the EEPROM's bus traffic
// of the restart itself.
void restart(const char *before) {
    if (before[0])
        console_command(before);
    console_command("sync");
    eeprom_trace_clear();
    console_send("shutdown -r\r");
    console_wait("never", 0, 10000);
}

struct power_console : console_fixture {};

TEST_F(power_console, restart_with_the_marker_writes_abcdef01_over_a_blank_word_and_restarts) {
    run([] { restart("touch /etc/.prod"); });
    EXPECT_EQ(console_exit, (int)board_exit_reason::restart);
    EXPECT_EQ(eeprom_word(state(STATE_EEPROM)), 0xABCDEF01u) << "was 0xFFFFFFFF, as the factory left it";
}

TEST_F(power_console, restart_without_the_marker_writes_abcdef00) {
    run([] {
        set_word(0xABCDEF01);
        restart("rm /etc/.prod");
    });
    EXPECT_EQ(console_exit, (int)board_exit_reason::restart);
    EXPECT_EQ(eeprom_word(state(STATE_EEPROM)), 0xABCDEF00u);
    EXPECT_NE(std::string(eeprom_trace()).find("7F+ C0+ 00+ EF+ CD+ AB+ P"), std::string::npos)
        << "the word written: " << eeprom_trace();
}

TEST_F(power_console, a_second_restart_in_the_same_state_writes_nothing) {
    run([] {
        set_word(0xABCDEF01);
        restart("touch /etc/.prod");
    });
    std::string trace = eeprom_trace();
    EXPECT_EQ(console_exit, (int)board_exit_reason::restart);
    EXPECT_EQ(eeprom_word(state(STATE_EEPROM)), 0xABCDEF01u);
    EXPECT_NE(trace.find("7F+ C0+ "), std::string::npos) << "the word was read: " << trace;
    EXPECT_EQ(trace.find("7F+ C0+ 01+ EF+"), std::string::npos) << "and not written: " << trace;
}

TEST_F(power_console, without_arguments_it_switches_off) {
    run([] {
        console_send("shutdown\r");
        console_wait("never", 0, 10000);
    });
    EXPECT_EQ(console_exit, (int)board_exit_reason::power_off);
}

TEST_F(power_console, standby_power_save_and_unknown_letters_print_their_lines) {
    static std::vector<std::string> out;
    static const struct {
        const char *line, *answer;
    } cases[] = {
        {"shutdown -s 1", "standby mode on ok\r\n"},
        {"shutdown -s", ""},
        {"shutdown -x", "error: unknown option\r\n"},
        {"shutdown -xs 1", "error: unknown option\r\nstandby mode on ok\r\n"},
        {"shutdown -p 5", "error: power save off not supported\r\nerror: [7] done(255)\r\n"},
        {"shutdown -p 0", "error: power save off not supported\r\nerror: [7] done(255)\r\n"},
        {"shutdown -p", "error: power save on not supported\r\nerror: [7] done(255)\r\n"},
        {"shutdown -p -s 1", "standby mode on ok\r\n"},
        {"shutdown now", ""},
    };
    run([] {
        for (auto &c : cases)
            out.push_back(console_command(c.line));
    });
    ASSERT_EQ(out.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < out.size(); i++) {
        std::string answer = out[i].substr(out[i].find('\n') + 1);
        // the job number differs from run to run: only its place is compared
        size_t job = answer.find("error: [");
        if (job != std::string::npos)
            answer.replace(job + 8, answer.find(']', job) - job - 8, "7");
        EXPECT_EQ(answer, cases[i].answer) << cases[i].line;
    }
}

TEST_F(power_console, standby_with_another_value_switches_off) {
    run([] {
        console_send("shutdown -s 0\r");
        console_wait("never", 0, 10000);
    });
    EXPECT_EQ(console_exit, (int)board_exit_reason::power_off);
}

}  // namespace
}  // namespace korvex
