// The service and test programs on korvex-app's console, on the whole board in virtual time:
// the port commands as the shared memory receives them and btb reads them back, keys typed by
// Vkb as tstkb shows them, the buzzer's tones, the backlight, the shared-memory spy, the child
// program, the card record, and the EEPROM's and the card's volumes made again.
#include <cstring>
#include <string>
#include <vector>
#include "console_test_util.h"
#include "drivers/mem/dev_mem.h"
#include "fs/vfs.h"
#include "outside.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct service_console : console_fixture {};

std::string answer(const std::string &out) { return out.substr(out.find('\n') + 1); }

// The job number of a report differs from run to run: "error: [N] done(S)" becomes
// "error: [] done(S)".
std::string unnumbered(std::string s) {
    for (size_t at = 0; (at = s.find("error: [", at)) != std::string::npos; at += 8)
        s.erase(at + 8, s.find(']', at) - at - 8);
    return s;
}

// From the body: argv run as a child of the body, standard input from the file `input`; the
// child's pid.
int start_with_input(const char *input, std::vector<const char *> argv) {
    std::vector<char *> v;
    for (const char *w : argv)
        v.push_back((char *)w);
    v.push_back(nullptr);
    int pid = vfork();
    if (pid == 0) {
        close(0);
        if (open(input, OPEN_READ) != 0)
            exit(100);
        execv(v[0], v.data());
        exit(101);
    }
    return pid;
}

std::string mem_bytes(int addr, int n) {
    int fd = open("/dev/mem", OPEN_READ | OPEN_NONBLOCK);
    std::string out(n, '\0');
    lseek(fd, addr, 0);
    int got = read(fd, &out[0], n);
    close(fd);
    return got == n ? out : "";
}

TEST_F(service_console, tstport_writes_its_command_to_gpio0_where_btb_reads_it_back_by_name) {
    static std::vector<std::string> out;
    static std::string zone, interactive;
    run([] {
        out.push_back(unnumbered(answer(console_command("tstport -t a -n 3 -b 1 -v 1"))));  // no gpio0 yet
        console_command("mount /dev/gpio /dev/mem /dev/gpio0");
        out.push_back(answer(console_command("tstport -t a -n 3 -b 1 -v 1")));
        zone = mem_bytes(GPIO_ZONE, 4);
        startup_write_file("/etc/g", "# the port command\n\n/g|/dev/mem@3072;\nt:%c#1@0;\nn:%d#1@1;\n"
                                     "b:%d#1@2;\nv:%d#1@3;\n");
        startup_write_file("/etc/gc", "g.t\ng.n\ng.b\ng.v\n");
        out.push_back(answer(console_command("btb -f /etc/g -i /etc/gc")));
        out.push_back(answer(console_command("tstport -t r -n 5 -v 0")));
        // one run, several lines: a field keeps its value until a line names it, -n is read
        // with the port letter of that moment, BS erases, a line stops at 64 characters
        size_t from = console_line.size();
        console_send("tstport\r");
        console_wait("$>", from);
        console_send("-t b -n 2 -b 4 -v 1\r-v 0\r-n 7 -t r\r-v 3\b1\r");
        console_send("-b 6 " + std::string(70, 'x') + "\r\x18");
        console_wait(CONSOLE_PROMPT, from);
        interactive = console_text(from);
    });
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "error: cannot open gpio device\r\nerror: [] done(255)\r\n");
    EXPECT_EQ(out[1], "setport t:a,p:3,b:1\r\n");
    EXPECT_EQ(zone, std::string("a\3\1\1", 4));
    EXPECT_EQ(out[2], "g.t= a\r\ng.n= 3\r\ng.b= 1\r\ng.v= 1\r\n");
    EXPECT_EQ(out[3], "clrport t:r,p:5,b:0\r\n");
    EXPECT_EQ(interactive, "tstport\n$>-t b -n 2 -b 4 -v 1\nsetport t:b,p:2,b:4\n$>-v 0\nclrport t:b,p:2,b:4\n"
                           "$>-n 7 -t r\nclrport t:r,p:\7,b:4\n$>-v 3\b \b1\nsetport t:r,p:\7,b:4\n"
                           "$>-b 6 " + std::string(59, 'x') + "\nsetport t:r,p:\7,b:6\n$>\n" + CONSOLE_PROMPT);
}

TEST_F(service_console, vkb_types_a_switch_position_and_a_key_that_tstkb_shows_raw) {
    static std::string shown;
    static int status = -1;
    run([] {
        startup_write_file("/var/keys", "5\xC5" "e");  // 0xC5 is above 127: ignored
        size_t from = console_line.size();
        console_send("tstkb -x\r");
        console_wait("tstkb -x\r\n", from);
        cyg_thread_delay(100);  // tstkb has taken the key device
        int pid = start_with_input("/var/keys", {"/usr/bin/Vkb"});
        waitpid(pid, &status, 0);
        size_t end = console_wait("\xea", from);
        shown = console_line.substr(from, end == std::string::npos ? std::string::npos : end - from);
        console_send("\x18");
        console_wait(CONSOLE_PROMPT, from);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown, "tstkb -x\r\n5\xea");  // rotary position 6 is '5'; key 10 is 'j' | 0x80
}

TEST_F(service_console, tstkb_shows_the_switch_at_its_start_then_each_key_and_move) {
    static std::string text;
    run([] {
        switch_set(3);
        cyg_thread_delay(300);
        size_t from = console_line.size();
        console_send("tstkb\r");
        console_wait("rotary position:", from);
        cyg_thread_delay(50);
        key_press(key_number("test"));
        cyg_thread_delay(400);
        switch_set(4);
        cyg_thread_delay(400);
        console_send("\x18");
        console_wait(CONSOLE_PROMPT, from);
        text = console_text(from);
    });
    EXPECT_EQ(text, "tstkb\nrotary position:0x32 (50)\nkb:0xe4 (228)\nkb:0x64 (100)\nkb:0x33 (51)\n" + CONSOLE_PROMPT);
}

TEST_F(service_console, tstsound_plays_its_tones_one_second_apart) {
    static std::vector<std::string> out;
    static std::vector<buzzer_tone> tones[3];
    run([] {
        const char *lines[] = {"tstsound -n 3 -f 1000", "tstsound -l 9 -d 100", "tstsound -h"};
        for (int i = 0; i < 3; i++) {
            out.push_back(answer(console_command(lines[i])));
            buzzer_tone t[BUZZER_LOG_MAX];
            int n = buzzer_tones(t, BUZZER_LOG_MAX);
            tones[i].assign(t, t + n);
        }
    });
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "tstsound: bye !\r\n");
    EXPECT_EQ(out[2], "tstsound: help\r\ntstsound: -f [frequency Hz] -d [duration ms] -l [level 0..4] -n "
                      "[repetition]\r\ntstsound: bye !\r\n");
    ASSERT_EQ(tones[0].size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(tones[0][i].hz, 1000u);
        EXPECT_NEAR((double)tones[0][i].length_ms, 500, 5);  // first to last toggle, in ticks
        if (i > 0)
            EXPECT_NEAR((double)(tones[0][i].start_ms - tones[0][i - 1].start_ms), 1000, 2);
    }
    ASSERT_EQ(tones[1].size(), 4u);
    EXPECT_EQ(tones[1][3].hz, 800u);
    EXPECT_NEAR((double)tones[1][3].duty_percent, 50, 1) << "level 9 is level 4: half duty";
    EXPECT_NEAR((double)tones[1][3].length_ms, 100, 5);
    ASSERT_EQ(tones[2].size(), 5u);
    EXPECT_EQ(tones[2][4].hz, 800u);
    EXPECT_NEAR((double)tones[2][4].duty_percent, 25, 1);
    EXPECT_NEAR((double)tones[2][4].length_ms, 500, 5);
}

}  // namespace
}  // namespace korvex
