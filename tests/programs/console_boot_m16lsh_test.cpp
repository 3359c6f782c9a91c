// m16lsh in korvex-boot, typed at the console shell on the whole board: the lines of each reset
// way, the relay into the co-processor's bootloader at 115200 bit/s and into its production
// shell at 9600, the time the programming reset takes, and replies to the production-mode
// request that are refused before any reset.
#include <string>
#include "board.h"
#include "console_test_util.h"
#include "coproc.h"
#include "serial.h"
#include "ulib/helpers.h"

namespace korvex {
namespace {

struct boot_m16lsh : console_fixture {};

const std::string PROG_LINES =
    "m16lsh\r\nprepare to reset m16c...\r\n"
    "use hardware signal to switch m16c in production mode\r\n"
    "m16c65 ready to switch in prog mode\r\nm16c65 reset. please wait some seconds...\r\n"
    "m16c65 ready to prog\r\narm9 switch in full transparent mode now. bye!...\r\n";
const std::string PROD_LINES =
    "m16lsh\r\nprepare to reset m16c...\r\n"
    "use hardware signal to switch m16c in production mode\r\n"
    "m16c ready to switch in prod mode\r\nm16c reset. please wait some seconds...\r\n"
    "m16 shell ready\r\narm9 switch in full transparent mode now. bye!...\r\n";

// Types a command line and waits for text after it; what came from the line on.
std::string type_until(const std::string &line, const std::string &text) {
    size_t from = console_line.size();
    console_send(line);
    size_t end = console_wait(text, from, 30000);
    EXPECT_NE(end, std::string::npos) << "waiting for " << text << " after " << line << ":\n"
                                      << console_text(from);
    return console_line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// USART1's rate rounded to the nearest standard one it stands for (within 1 %).
uint32_t us1_rate() {
    double r = serial_get_format(serial_port::us1).rate;
    for (uint32_t standard : {9600u, 115200u, 512000u})
        if (r > standard * 0.99 && r < standard * 1.01)
            return standard;
    return (uint32_t)r;
}

TEST_F(boot_m16lsh, prog_mode_prints_the_seven_lines_and_relays_the_bootloader_at_115200) {
    static std::string lines, menu;
    static uint64_t reset_ns;
    static uint32_t rate;
    run([] {
        lines = type_until("m16lsh -r -f -p\r", "bye!...\r\n");
        size_t said = console_line.rfind("seconds...\r\n") + 11, ready = console_line.rfind("m16c65 ready to prog");
        reset_ns = console_times.at(ready) - console_times.at(said);
        cyg_thread_delay(50);  // the relay opens its line
        rate = us1_rate();
        menu = type_until("\r", "BL#2> ");
        type_until("9\r\n", "Run\r\n");
        console_wait("never", console_line.size(), 1000);  // the board restarts the instrument
    });
    EXPECT_EQ(lines, "m16lsh -r -f -p\r\n" + PROG_LINES);
    // boot line and mode line 100 ms, the reset pulse 100 ms, the bootloader's 10 ms
    EXPECT_GE(reset_ns, 210000000u);
    EXPECT_LT(reset_ns, 215000000u);
    EXPECT_EQ(rate, 115200u);
    EXPECT_NE(menu.find("BL"), std::string::npos) << menu;
    EXPECT_EQ(console_exit, (int)board_exit_reason::restart);
}

TEST_F(boot_m16lsh, prod_mode_ends_m16_shell_ready_and_relays_the_co_processor_shell_at_9600) {
    static std::string lines, listing;
    static uint32_t rate;
    static m16c_inside inside;
    run([] {
        lines = type_until("m16lsh -r -f\r", "bye!...\r\n");
        cyg_thread_delay(50);
        rate = us1_rate();
        inside = m16c_get_state().inside;
        type_until("\r", "mireth#1$ ");
        listing = type_until("ls -a /etc\r", "mireth#1$ ");
    });
    EXPECT_EQ(lines, "m16lsh -r -f\r\n" + PROD_LINES);
    EXPECT_EQ(rate, 9600u);
    EXPECT_TRUE(inside == m16c_inside::production);
    EXPECT_EQ(listing, "ls -a /etc\r\nls /etc\r\n.  ..  .adjust  .oldadj  \r\n\r\ntotal 4\r\nmireth#1$ ");
}

const char *const WAY_LINES[] = {"m16lsh", "m16lsh -r 1", "m16lsh -r1"};

TEST_F(boot_m16lsh, no_option_prints_nothing_and_the_eeprom_and_line_signal_ways_reach_the_shell) {
    static std::string answers[3];
    static m16c_inside insides[3];
    run([] {
        for (int i = 0; i < 3; i++) {
            std::string out = console_command(WAY_LINES[i]);
            answers[i] = out.substr(out.find('\n') + 1);
            insides[i] = m16c_get_state().inside;
        }
    });
    EXPECT_EQ(answers[0], "") << "nothing printed, status 0";
    EXPECT_TRUE(insides[0] == m16c_inside::engine);
    EXPECT_EQ(answers[1], "m16lsh\r\nprepare to reset m16c...\r\n"
                          "use eeprom to switch m16c in production mode\r\n"
                          "prepare m16c to switch in prod mode...\r\n"
                          "m16c ready to switch in prod mode\r\n"
                          "m16c reset. please wait some seconds...\r\nm16 shell ready\r\n");
    EXPECT_TRUE(insides[1] == m16c_inside::production);
    // -r1: the 1 is an ignored letter, so the line-signal way runs
    EXPECT_EQ(answers[2], "m16lsh\r\nprepare to reset m16c...\r\n"
                          "use hardware signal to switch m16c in production mode\r\n"
                          "m16c ready to switch in prod mode\r\n"
                          "m16c reset. please wait some seconds...\r\nm16 shell ready\r\n");
    EXPECT_TRUE(insides[2] == m16c_inside::production);
}

// A peer standing in for the co-processor: it answers every SLIP frame it receives with the
// given line bytes, and counts its starts.
std::string s_reply;
int s_peer_starts;
uint32_t peer_start(void *, bool, bool) {
    s_peer_starts++;
    return M16C_LINK_RATE;
}
void peer_stop(void *) {}
void peer_receive(void *, uint8_t byte, uint64_t) {
    static bool inside;
    if (byte != 0xC0)
        inside = true;
    else if (inside) {
        inside = false;
        m16c_send((const uint8_t *)s_reply.data(), (int)s_reply.size(), cpu_now_ns());
    }
}
const m16c_peer s_test_peer = {nullptr, peer_start, peer_stop, peer_receive};

// A reply frame: the length field, address 0x1100, data, the zero byte and the CRC's low byte,
// spoilt as told; extra bytes before the frame's end.
std::string reply_frame(uint16_t length, const std::string &data, bool bad_crc, const std::string &extra) {
    std::string f{(char)length, (char)(length >> 8), 0x00, 0x11};
    f += data;
    uint16_t crc = 0xFFFF;
    for (unsigned char c : f)
        crc = crc16_update(crc, c);
    f += '\0';
    f += (char)((crc & 0xFF) ^ (bad_crc ? 1 : 0));
    return "\xC0" + f + extra + "\xC0";
}

TEST_F(boot_m16lsh, a_production_reply_of_a_wrong_crc_or_length_ends_with_minus_1_and_no_reset) {
    struct {
        const char *what;
        std::string reply;
        bool accepted;
    } cases[] = {
        {"a good reply", reply_frame(1, std::string(1, '\0'), false, ""), true},
        {"a wrong CRC", reply_frame(1, std::string(1, '\0'), true, ""), false},
        {"a length field of 2", reply_frame(2, std::string(2, '\0'), false, ""), false},
        {"a count that is not the length plus 6", reply_frame(1, std::string(1, '\0'), false, "zz"),
         false},
        {"4 bytes", std::string("\xC0\x01\x00\x00\x11\xC0", 6), false},
    };
    static std::string replies[5], answers[5];
    static int starts[5];
    for (int i = 0; i < 5; i++)
        replies[i] = cases[i].reply;
    run([] {
        m16c_set_peer(&s_test_peer);
        for (int i = 0; i < 5; i++) {
            s_reply = replies[i];
            s_peer_starts = 0;
            answers[i] = console_command("m16lsh -r 1");
            starts[i] = s_peer_starts;
        }
        m16c_set_peer(nullptr);
    });
    for (int i = 0; i < 5; i++) {
        auto &c = cases[i];
        bool ready = answers[i].find("m16 shell ready") != std::string::npos;
        EXPECT_EQ(ready, c.accepted) << c.what << ":\n" << answers[i];
        EXPECT_EQ(answers[i].find("done(255)") != std::string::npos, !c.accepted) << c.what;
        EXPECT_EQ(starts[i], c.accepted ? 1 : 0) << c.what;
    }
}

}  // namespace
}  // namespace korvex
