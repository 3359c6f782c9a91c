// The measurement co-processor's resident bootloader on its line, as the updater drives it
// through the instrument's relay: the menu's answers read the updater's way (case-insensitive
// searches, the blank check's fixed columns), erasing, the XMODEM download of an S-record
// image made by srecord's srec_cat, the refused downloads, and leaving for the firmware, which
// restarts the instrument and identifies the new version.
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include "coproc.h"
#include "m16c_store.h"
#include "serial_m16c_port.h"

using m16c_boot = board_fixture;
using namespace m16c_test;

namespace {

// The updater's filter of an answer: letters, digits and "-.:/+=*", up to the first '#' (or
// of the first 133 characters when there is none).
std::string filtered(const std::string &answer) {
    size_t end = answer.find('#');
    std::string from = answer.substr(0, end == std::string::npos ? 133 : end);
    std::string out;
    for (char c : from)
        if (isalnum((unsigned char)c) || strchr("-.:/+=*", c))
            out += c;
    return out;
}

// The blank check as the updater judges it: "Ok" and a 'k' in each of the ten columns.
bool blank_check_passes(const std::string &answer) {
    std::string f = filtered(answer);
    if (f.find("Ok") == std::string::npos)
        return false;
    for (size_t at = 9; at <= 90; at += 9)
        if (at >= f.size() || f[at] != 'k')
            return false;
    return true;
}

// One erase as the updater sends it: "8", the block digit, "o". What came before the answer
// to "o" and what came with it.
struct erase_answer {
    std::string before, after;
};
erase_answer erase(m16c_port &m, int block) {
    erase_answer a;
    a.before = m.talk("8");
    a.before += m.talk(std::string(1, (char)('0' + block)));
    a.after = m.talk("o", 400);
    return a;
}

// XMODEM frames of 128 bytes with 8-bit sums, the last block filled by repeating its text as
// the updater does.
std::string xmodem_frame(uint8_t number, const std::string &text) {
    std::string data = text;
    while (data.size() < 128)
        data += text.substr(0, 128 - data.size());
    uint8_t sum = 0;
    for (unsigned char c : data)
        sum = (uint8_t)(sum + c);
    return std::string{(char)SOH, (char)number, (char)~number} + data + (char)sum;
}

// Sends an image block by block; the answers byte by byte.
std::string xmodem_send(m16c_port &m, const std::string &image) {
    std::string answers;
    uint8_t n = 1;
    for (size_t at = 0; at < image.size(); at += 128, n++)
        answers += m.talk(xmodem_frame(n, image.substr(at, 128)), 5);
    return answers;
}

std::string host_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string test_image() { return host_file(M16C_TEST_IMAGE); }

}  // namespace

TEST_F(m16c_boot, the_menu_erases_and_checks_blocks_as_the_updater_reads_it) {
    run([] {
        m16c_port m;
        m.reset(true, true, 115200);
        EXPECT_TRUE(m16c_get_state().inside == m16c_inside::bootloader);
        EXPECT_TRUE(has(m.talk("\r"), "BL"));
        // a new co-processor's block 0 holds its firmware: the check fails in column 9
        std::string check = m.talk("1");
        EXPECT_FALSE(blank_check_passes(check)) << check;
        EXPECT_TRUE(has(m.talk("\r\n"), "BL#2"));
        for (int b = 0; b < 8; b++) {
            erase_answer a = erase(m, b);
            EXPECT_FALSE(has(a.before, "k")) << "block " << b << ": " << a.before;
            EXPECT_TRUE(has(a.after, "Ok")) << "block " << b << ": " << a.after;
            EXPECT_TRUE(has(m.talk("\r\n"), "BL#2")) << "block " << b;
            EXPECT_TRUE(m16c_flash_is_blank(b)) << "block " << b;
        }
        check = m.talk("1");
        EXPECT_TRUE(blank_check_passes(check)) << check;
        EXPECT_TRUE(has(m.talk("\r\n"), "BL#2"));
        // no such block, and an erase not confirmed
        m.talk("8");
        EXPECT_TRUE(has(m.talk("x"), "No such sector"));
        m.talk("8");
        m.talk("3");
        EXPECT_TRUE(has(m.talk("n"), "Cancelled"));
    });
    EXPECT_FALSE(m16c_flash_has_firmware());
}

TEST_F(m16c_boot, a_download_programs_the_image_and_leaving_restarts_the_instrument) {
    std::string image = test_image();
    ASSERT_FALSE(image.empty());
    std::string after_eot, after_ok;
    run([&] {
        m16c_port m;
        m.reset(true, false, 115200);
        for (int b = 0; b < 8; b++)
            erase(m, b);
        m.talk("\r\n");
        EXPECT_EQ(m.talk("4"), "4\r\nDownload an S-record image (o/n) ? ");
        EXPECT_EQ(m.talk("o"), std::string("o\r\nStart\r\n") + (char)NAK);
        std::string acks = xmodem_send(m, image);
        EXPECT_EQ(acks, std::string((image.size() + 127) / 128, (char)ACK));
        after_eot = m.talk(std::string(1, (char)EOT), 300);
        after_ok = m.talk("\r\n");
        m.talk("9");
    });
    EXPECT_EQ(after_eot, std::string(1, (char)ACK) + "\r\nOK\r\n");
    EXPECT_TRUE(has(after_ok, "BL#"));
    ASSERT_EQ(g_ends.size(), 1u) << "the board restarts the instrument";
    EXPECT_TRUE(g_ends[0].reason == board_exit_reason::restart);
    EXPECT_TRUE(m16c_get_state().inside == m16c_inside::engine) << "its firmware runs";
    // what srec_cat put in: the text at 0x80000, and 0x12 0x34 0x56 across two blocks
    char version[16] = "";
    ASSERT_TRUE(m16c_flash_version(version));
    EXPECT_STREQ(version, "v01r05b02");
    uint8_t ident[M16C_IDENT_SIZE];
    m16c_ident_block(ident);
    EXPECT_NE(std::string((char *)ident + 4, 38).find("v01r05b02"), std::string::npos);
    std::string flash = host_file(path(STATE_M16C_FLASH));
    ASSERT_EQ(flash.size(), STATE_M16C_FLASH_SIZE);
    EXPECT_EQ(flash.substr(16, 24), "M16C stdln v01r05b02 M16");
    EXPECT_EQ(flash.substr(16 + 0x18, 1), "\xFF");
    EXPECT_EQ(flash.substr(16 + 0x1FFF0, 6), "\x12\x34\x56\x12\x34\x56");
    EXPECT_EQ(flash.substr(16 + 0x2000E, 3), "\x12\x34\xFF") << "the data ends at 0xA0010";
}

TEST_F(m16c_boot, downloads_it_cannot_program_are_refused_and_leave_the_flash_as_it_was) {
    std::string good = test_image();
    ASSERT_FALSE(good.empty());
    std::string bad_sum = good, no_end = good.substr(0, good.find("S8"));
    no_end.resize((no_end.size() + 127) / 128 * 128, '\0');  // a zero byte ends the text
    bad_sum[bad_sum.find("S2") + 10] ^= 1;  // a data digit of the first data record
    struct {
        const char *what;
        std::string image;
        bool erase_first;
        const char *answer;
    } cases[] = {
        {"a bad checksum", bad_sum, true, "FAILED: record 2: bad checksum"},
        {"no termination record", no_end, true, "FAILED: record 5: the image ends without"},
        {"not a record", "hello\r\n", true, "FAILED: record 1: does not start with 'S'"},
        {"flash not erased", good, false, "FAILED: sector not erased at 0x80000"},
    };
    for (auto &c : cases) {
        write_file(path(STATE_M16C_FLASH), "");  // a new co-processor each time
        power_on();
        std::string answer;
        bool unchanged = false;
        run([&] {
            m16c_port m;
            m.reset(true, false, 115200);
            for (int b = 0; c.erase_first && b < 8; b++)
                erase(m, b);
            std::string before = host_file(path(STATE_M16C_FLASH));
            m.talk("4");
            m.talk("o");
            xmodem_send(m, c.image);
            answer = m.talk(std::string(1, (char)EOT), 300);
            unchanged = host_file(path(STATE_M16C_FLASH)) == before;
        });
        EXPECT_EQ(answer.substr(0, 3), std::string(1, (char)ACK) + "\r\n") << c.what;
        EXPECT_NE(answer.find(c.answer), std::string::npos) << c.what << ": " << answer;
        EXPECT_FALSE(has(answer, "OK")) << c.what;
        EXPECT_TRUE(unchanged) << c.what;
    }
}

TEST_F(m16c_boot, the_receiver_asks_again_for_damaged_blocks_and_stops_at_a_cancel) {
    std::string image = test_image();
    struct {
        const char *what;
        std::string frames;  // after the first good block
        std::string answers;
    } cases[] = {
        {"a bad sum", [] {
             std::string f = xmodem_frame(2, "x");
             f.back() ^= 1;
             return f;
         }(), std::string(1, (char)NAK)},
        {"a bad complement", [] {
             std::string f = xmodem_frame(2, "x");
             f[2] = 0;
             return f;
         }(), std::string(1, (char)NAK)},
        {"the first block again", xmodem_frame(1, image.substr(0, 128)), std::string(1, (char)ACK)},
        {"a block out of sequence", xmodem_frame(3, "x"),
         std::string{(char)CAN, (char)CAN} + "\r\nFAILED: block out of sequence\r\n"},
        {"a cancel", std::string(1, (char)CAN), "\r\nFAILED: the transfer was cancelled\r\n"},
    };
    for (auto &c : cases) {
        power_on();
        std::string answers;
        uint64_t nak_after_pause = 0;
        run([&] {
            m16c_port m;
            m.reset(true, false, 115200);
            m.talk("4");
            m.talk("o");
            m.talk(xmodem_frame(1, image.substr(0, 128)), 5);
            answers = m.talk(c.frames, 5);
            if (answers.size() == 1) {  // still receiving: a block stopped half-way
                m.send(std::string(1, (char)SOH));
                uint64_t t = now_ms();
                m.take(1500);
                nak_after_pause = now_ms() - t;
            }
        });
        EXPECT_EQ(answers, c.answers) << c.what;
        if (c.answers.size() == 1) {
            EXPECT_GE(nak_after_pause, 1000u) << c.what;
        }
    }
}
