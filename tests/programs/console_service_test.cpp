// The service and test programs on korvex-app's console, on the whole board in virtual time:
// the port commands as the shared memory receives them and btb reads them back, keys typed by
// Vkb as tstkb shows them, the buzzer's tones, the backlight, the shared-memory spy, the child
// program, the card record, and the EEPROM's and the card's volumes made again.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "console_test_util.h"
#include "drivers/mem/dev_mem.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "outside.h"
#include "storage.h"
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

// The manager reads the key device too, and takes what it reads first: it is ended before a
// test that must see every byte in tstkb.
void end_the_manager() {
    std::string ps = console_command("ps");
    size_t at = ps.find("   mgr/mgrd\r\n");
    ASSERT_NE(at, std::string::npos) << ps;
    size_t row = ps.rfind('\n', at);
    int pid = atoi(ps.c_str() + (row == std::string::npos ? 0 : row + 1));
    ASSERT_GT(pid, 0) << ps;
    console_command("kill -9 " + std::to_string(pid));
    EXPECT_EQ(console_command("ps").find("mgr/mgrd"), std::string::npos);
}

TEST_F(service_console, tstkb_shows_the_switch_at_its_start_then_each_key_and_move) {
    static std::string text;
    run([] {
        end_the_manager();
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
        if (i > 0) {
            EXPECT_NEAR((double)(tones[0][i].start_ms - tones[0][i - 1].start_ms), 1000, 2);
        }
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

TEST_F(service_console, tstlum_sets_the_backlight_to_each_number_until_minus_one_or_the_end_of_its_input) {
    static std::vector<uint32_t> levels;
    static std::string text, from_file;
    run([] {
        size_t from = console_line.size();
        console_send("tstlum\r");
        console_wait("tstlum\r\n", from);
        for (const char *typed : {"30\r", "abc 100\r", "0\r"}) {
            console_send(typed);
            cyg_thread_delay(100);
            levels.push_back(lcdc_backlight());
        }
        console_send("-1\r");
        console_wait(CONSOLE_PROMPT, from);
        text = console_text(from);
        startup_write_file("/etc/lum", "70 x\n");
        from_file = answer(console_command("tstlum < /etc/lum"));
        levels.push_back(lcdc_backlight());
    });
    // the driver's level (0-100) over the backlight's PWM range: level x 58 / 100 x 255 / 100
    EXPECT_EQ(levels, (std::vector<uint32_t>{43, 147, 0, 102}));
    EXPECT_EQ(text, "tstlum\nExiting tstlum \n" + CONSOLE_PROMPT);
    EXPECT_EQ(from_file, "Exiting tstlum \r\n");
}

TEST_F(service_console, tstspy_prints_a_block_each_time_another_descriptor_writes_its_zone) {
    static std::string text;
    run([] {
        // the blocks' zones with their buffers, as the measurement manager declares them
        static uint8_t prm_msrd[2], res_msrd[1], res_dropout[28], prm_loop[46], res_loop[88];
        int mem = open("/dev/mem", OPEN_READ | OPEN_WRITE);
        const struct {
            int addr, size;
            uint8_t *buffer;
        } zones[] = {{0x100, 2, prm_msrd}, {0x1100, 1, res_msrd}, {0x2600, 28, res_dropout},
                     {0x400, 46, prm_loop}, {0x2100, 88, res_loop}};
        for (auto &z : zones)
            ioctl(mem, (int)MEM_DEFINE_ZONE, z.addr, z.size, z.buffer);
        console_command("tstspy &");
        size_t from = console_line.size();
        cyg_thread_delay(50);
        float dropout[5] = {1.5f, 0.25f, 0.5f, 16.0f, 230.0f};  // DeltaV, Zline1, Zline2, In, Un
        uint8_t block[28] = {};
        memcpy(block, dropout, sizeof dropout);
        block[20] = 7;   // ov_error
        block[24] = 9;   // ov_warning
        lseek(mem, 0x2600, 0);
        write(mem, block, sizeof block);
        cyg_thread_delay(50);
        uint8_t loop[46] = {};
        loop[2] = 5;     // iv_Function
        loop[29] = 1;    // iv_dropout_meas
        lseek(mem, 0x400, 0);
        write(mem, loop, sizeof loop);
        cyg_thread_delay(50);
        text = console_text(from);
        close(mem);
    });
    EXPECT_EQ(text, "res_dropout.ov_DeltaV       = 1.500000\n"
                    "res_dropout.ov_In           = 16.000000\n"
                    "res_dropout.ov_Un           = 230.000000\n"
                    "res_dropout.ov_Zline1       = 0.250000\n"
                    "res_dropout.ov_Zline2       = 0.500000\n"
                    "res_dropout.ov_error        = 7\n"
                    "res_dropout.ov_warning      = 9\n"
                    "prm_loop.iv_Function         = 5\n"
                    "prm_loop.iv_dropout_meas     = 1\n");
}

TEST_F(service_console, sd_info_prints_a_zero_record_the_card_driver_does_not_fill) {
    static std::string out;
    run([] { out = answer(console_command("sd_info")); });
    static const char want[] = "SD_type = SD_UNKNOWN\tSD_size = 0 bytes\tSD_state = SD_MISSING\r\n\n"
                               "MaxDataTransRate = 0.00 Mhz\r\n"
                               "DataReadAccessTime = 0.000 uS\r\n\n"
                               "Prod_Snum = 0x0\tProd_Rev = 0.0\r\n\n"
                               "ManufacturerID = 0\tManufacturingDate = ,2000\r\n"
                               "OEMId = \0\0\tProdName = \0\0\0\0\0\r\n\n"
                               "VDD_voltage available:\r\n\r\n"
                               "ErrorType = 0\r\n";
    EXPECT_EQ(out, std::string(want, sizeof want - 1));
}

TEST_F(service_console, btb_reads_and_writes_the_r8c_registers_through_r8c0) {
    static std::vector<std::string> out;
    run([] {
        // the R8C link is the one the measurement manager made at its start
        int r8c0 = open("/dev/r8c0", OPEN_READ);
        ASSERT_GE(r8c0, 0) << "published by the manager";
        close(r8c0);
        for (const char *line : {"btb -f /usr/share/btb/.fr8c r8c_res.version",
                                 "btb -f /usr/share/btb/.fr8c r8c_prm.bound_voltage",
                                 "btb -f /usr/share/btb/.fr8c r8c_prm.bound_temp=500",
                                 "btb -f /usr/share/btb/.fr8c r8c_prm.bound_temp"})
            out.push_back(answer(console_command(line)));
    });
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], "r8c_res.version= 600\r\n");  // the scenario's r8c.version
    EXPECT_EQ(out[1], "r8c_prm.bound_voltage= 158\r\n");
    EXPECT_EQ(out[2], "r8c_prm.bound_temp=500\r\n");
    EXPECT_EQ(out[3], "r8c_prm.bound_temp= 500\r\n");
}

// The "Destroy" mark written at the EEPROM's first byte, as the chip's bus carried it.
const char DESTROY_ON_THE_BUS[] = "S A0+ 00+ 00+ 44+ 65+ 73+ 74+ 72+ 6F+ 79+ 00+ P";

TEST_F(service_console, format_eep_and_format_sdc_make_the_etc_and_card_volumes_again) {
    static std::vector<std::string> out;
    static std::string trace;
    run([] {
        console_command("echo x > /etc/old");
        eeprom_trace_clear();
        out.push_back(console_text(console_line.size()));
        size_t from = console_line.size();
        console_command("format_eep");
        out[0] = console_text(from);
        trace = eeprom_trace();
        for (const char *line : {"ls /etc", "df /etc", "format_sdc", "df /mem", "echo y > /mem/new", "cat /mem/new"})
            out.push_back(answer(console_command(line)));
    });
    ASSERT_EQ(out.size(), 7u);
    EXPECT_EQ(out[0], "format_eep\numount \ndestroy \nmkfs \nmount \nEnd \n" + CONSOLE_PROMPT);
    EXPECT_NE(trace.find(DESTROY_ON_THE_BUS), std::string::npos) << trace;
    EXPECT_EQ(out[1], "ls /etc\r\n\r\ntotal 0\r\n") << "a fresh /etc: the old file is gone";
    EXPECT_EQ(out[2].find("error"), std::string::npos) << out[2];
    // a new card has no volume (the start-up script's mount failed): format_sdc makes one
    EXPECT_EQ(out[3], "umount sdcard \ndestroy sdcard \nmkfs \nmount sdcard \nmkfs done\n");
    EXPECT_EQ(out[4].find("error"), std::string::npos) << out[4];
    EXPECT_EQ(out[6].substr(0, 2), "y\r") << "the new card volume keeps a file";
    EXPECT_EQ(console_state_read(state(STATE_CARD), 0, 7), "ufs 1.5");
}

TEST_F(service_console, format_eep_marks_and_remakes_the_volume_while_etc_is_in_use) {
    static std::string trace, listing;
    run([] {
        int busy = open("/etc/busy", OPEN_READ | OPEN_WRITE | OPEN_CREATE);  // umount refuses
        eeprom_trace_clear();
        console_command("format_eep");
        trace = eeprom_trace();
        close(busy);
        listing = answer(console_command("ls /etc"));
    });
    EXPECT_NE(trace.find(DESTROY_ON_THE_BUS), std::string::npos) << trace;
    EXPECT_EQ(listing, "ls /etc\r\n\r\ntotal 0\r\n");
    EXPECT_EQ(console_state_read(state(STATE_EEPROM), 0, 7), "ufs 1.5");
}

}  // namespace
}  // namespace korvex
