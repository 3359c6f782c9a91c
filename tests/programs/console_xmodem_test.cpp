// The XMODEM program on the console line of korvex-app, against a scripted peer on the virtual
// clock: the receiver's phases and answers, the duplicate budget, the block number's wrap, the
// sender's packets, the line's read time-out around a transfer, and the command line's
// failures.
#include <algorithm>
#include <string>
#include <vector>
#include "console_test_util.h"
#include "fs/vfs.h"
#include "ulib/syscalls.h"
#include "programs/xmodem/xmodem.h"

namespace korvex {
namespace {

constexpr uint64_t MS = 1000000;

// A packet as a sender puts it on the line.
std::string frame(uint8_t block, const std::string &data, bool crc = true, bool good = true) {
    std::string f;
    f += (char)(data.size() == 1024 ? XMODEM_STX : XMODEM_SOH);
    f += (char)block;
    f += (char)(uint8_t)~block;
    f += data;
    const uint8_t *d = (const uint8_t *)data.data();
    if (crc) {
        uint16_t c = xmodem_crc_update(d, (int)data.size());
        if (!good)
            c ^= 1;
        f += (char)(c >> 8);
        f += (char)c;
    } else {
        uint8_t sum = 0;
        for (uint8_t b : data)
            sum = (uint8_t)(sum + b);
        f += (char)(good ? sum : sum + 1);
    }
    return f;
}

std::string pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = (char)(uint8_t)(i * 7 + seed * 31 + i / 251);
    return s;
}

// The scripted sender: each request of the receiver ("C", NAK, ACK) after the command's echo
// is answered by the next step of the plan (nothing once the plan is used up).
std::vector<std::string> s_plan;
size_t s_next;
size_t s_armed;  // bytes of the line before the receiver's first byte

void sender_answer(uint8_t byte, uint64_t) {
    if (console_line.size() <= s_armed)
        return;
    if ((byte == XMODEM_CRC_ASK || byte == XMODEM_NAK || byte == XMODEM_ACK) && s_next < s_plan.size())
        console_send(s_plan[s_next++]);
}

// Types the command with the plan armed; returns where the receiver's bytes begin.
size_t start_transfer(const std::string &command, std::vector<std::string> plan) {
    s_plan = std::move(plan);
    s_next = 0;
    s_armed = console_line.size() + command.size() + 2;
    console_peer(sender_answer);
    console_send(command + "\r");
    return s_armed;
}

// The receiver's bytes from `from` until the next prompt, and the shell's report before it.
std::string finish(size_t from) {
    size_t end = console_wait(CONSOLE_PROMPT, from, 600000);
    EXPECT_NE(end, std::string::npos) << console_text(from);
    console_peer(nullptr);
    return console_line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

uint64_t time_of(size_t index) { return console_times.at(index); }

struct xmodem_console : console_fixture {};

TEST_F(xmodem_console, eot_before_any_packet_is_acknowledged_after_five_quiet_seconds_and_writes_nothing) {
    static std::string got, file;
    static uint64_t eot_sent, ack_at;
    run([] {
        console_command("touch /etc/x");
        size_t from = start_transfer("xmodem -r /etc/x", {std::string(1, (char)XMODEM_EOT)});
        size_t c = console_wait("C", from - 1);
        eot_sent = time_of(c - 1);
        got = finish(from);
        size_t ack = got.find((char)XMODEM_ACK);
        ack_at = ack == std::string::npos ? 0 : time_of(from + ack);
        file = console_file("/etc/x");
    });
    EXPECT_EQ(got.substr(0, 2), std::string("C") + (char)XMODEM_ACK) << "one C, then the ACK";
    // 50 periods of the driver's 100 ms timer, the first one cut short by the read's start
    EXPECT_GE(ack_at - eot_sent, 4900 * MS) << "the ACK waits for 5 s of silence";
    EXPECT_LE(ack_at - eot_sent, 5300 * MS);
    EXPECT_EQ(got.find("done("), std::string::npos) << "status 0: " << got;
    EXPECT_EQ(file, "");
}

TEST_F(xmodem_console, a_first_packet_numbered_0_is_acknowledged_and_not_written) {
    static std::string got, file;
    run([] {
        console_command("touch /etc/x");
        size_t from = start_transfer("xmodem -r /etc/x",
                                     {frame(0, pattern(128, 1)), frame(1, pattern(128, 2)),
                                      std::string(1, (char)XMODEM_EOT)});
        got = finish(from);
        file = console_file("/etc/x");
    });
    std::string ack(1, (char)XMODEM_ACK);
    EXPECT_EQ(got.substr(0, 4), "C" + ack + ack + ack);
    EXPECT_EQ(file, pattern(128, 2));
}

// 24 repeats of the last packet are acknowledged, the 25th cancels: after a new packet and
// before the first one alike.
TEST_F(xmodem_console, the_twenty_fifth_repeat_in_a_row_cancels_with_three_can_and_status_minus_3) {
    static std::string after_new, before_first, file;
    run([] {
        console_command("touch /etc/x");
        std::vector<std::string> plan(26, frame(1, pattern(128, 3)));
        after_new = finish(start_transfer("xmodem -r /etc/x", plan));
        file = console_file("/etc/x");
        before_first = finish(start_transfer("xmodem -r /etc/x", std::vector<std::string>(25, frame(0, pattern(128, 4)))));
    });
    std::string acks(25, (char)XMODEM_ACK), cans(3, (char)XMODEM_CAN);
    EXPECT_EQ(after_new.substr(0, 1 + 25 + 3), "C" + acks + cans) << "the new packet and 24 repeats";
    EXPECT_NE(after_new.find("done(253)"), std::string::npos) << after_new;
    EXPECT_EQ(file, pattern(128, 3)) << "written once";
    EXPECT_EQ(before_first.substr(0, 1 + 24 + 3), "C" + std::string(24, (char)XMODEM_ACK) + cans);
    EXPECT_NE(before_first.find("done(253)"), std::string::npos) << before_first;
}

TEST_F(xmodem_console, a_bad_packet_is_naked_after_five_quiet_seconds_and_then_the_receiver_only_waits) {
    static std::string got;
    static uint64_t packet_end, nak_at, cans_at;
    run([] {
        console_command("touch /etc/x");
        std::string bad = frame(1, pattern(128, 5), true, false);
        size_t from = start_transfer("xmodem -r /etc/x", {bad});
        got = finish(from);
        size_t nak = got.find((char)XMODEM_NAK), can = got.find((char)XMODEM_CAN);
        nak_at = nak == std::string::npos ? 0 : time_of(from + nak);
        cans_at = can == std::string::npos ? 0 : time_of(from + can);
        packet_end = time_of(from) + 133 * 10 * 1000000000ull / 115200;
    });
    std::string cans(3, (char)XMODEM_CAN);
    EXPECT_EQ(got.substr(0, 5), "C" + std::string(1, (char)XMODEM_NAK) + cans)
        << "no C or NAK while the next header is awaited";
    EXPECT_GE(nak_at - packet_end, 4900 * MS);
    EXPECT_LE(nak_at - packet_end, 5400 * MS);
    EXPECT_GE(cans_at - nak_at, 80000 * MS) << "16 silent waits of 5 s, then the flush";
    EXPECT_NE(got.find("done(254)"), std::string::npos) << got;
}

// A packet whose block number is neither expected nor a repeat, or whose complement is wrong,
// is bad as well; a checksum packet after the change to NAK runs the transfer in checksum mode.
TEST_F(xmodem_console, checksum_mode_follows_sixteen_unanswered_c_and_bad_numbers_are_naked) {
    static std::string got, file;
    run([] {
        console_command("touch /etc/x");
        std::string wrong_complement = frame(1, pattern(128, 6), false);
        wrong_complement[2] = 0;
        std::vector<std::string> plan;
        // nothing for the 16 C requests
        size_t from = start_transfer("xmodem -r /etc/x", {});
        console_wait(std::string(16, 'C') + (char)XMODEM_NAK, from, 200000);
        s_plan = {wrong_complement, frame(5, pattern(128, 6), false), frame(1, pattern(128, 6), false),
                  frame(2, pattern(1024, 7), false), std::string(1, (char)XMODEM_EOT)};
        s_next = 1;
        console_send(s_plan[0]);
        got = finish(from);
        file = console_file("/etc/x");
    });
    std::string nak(1, (char)XMODEM_NAK), ack(1, (char)XMODEM_ACK);
    EXPECT_EQ(got.substr(0, 16 + 1 + 2 + 3), std::string(16, 'C') + nak + nak + nak + ack + ack + ack);
    EXPECT_EQ(file, pattern(128, 6) + pattern(1024, 7)) << "128- and 1024-byte packets mixed";
    EXPECT_EQ(got.find("done("), std::string::npos) << got;
}

// Past block 255 the number wraps to 0; a repeat of 255 once it has been taken (its ACK lost)
// is acknowledged like any repeat, and the file holds every packet once.
TEST_F(xmodem_console, a_repeat_of_block_255_after_the_wrap_is_acknowledged_and_the_transfer_goes_on) {
    static std::string got, file, sent;
    run([] {
        console_command("mkfs -t ufsx -n 100 -b 1024 -s 512 -d /dev/hd/sd0");
        console_command("mount -t ufsx /dev/hd/sd0 /mem");
        console_command("touch /mem/x");
        std::vector<std::string> plan;
        for (int i = 1; i <= 258; i++) {
            std::string data = pattern(128, i);
            plan.push_back(frame((uint8_t)i, data));
            if (i == 255)
                plan.push_back(frame(255, data));  // its ACK lost: 255 again, the expected number 0
            sent += data;
        }
        plan.push_back(std::string(1, (char)XMODEM_EOT));
        got = finish(start_transfer("xmodem -r /mem/x", plan));
        file = console_file("/mem/x");
    });
    EXPECT_EQ(got.find((char)XMODEM_NAK), std::string::npos);
    EXPECT_EQ(got.find("done("), std::string::npos) << got;
    EXPECT_EQ(std::count(got.begin(), got.end(), (char)XMODEM_ACK), 258 + 1 + 1);
    EXPECT_EQ(file.size(), sent.size());
    EXPECT_TRUE(file == sent);
}


// ---------------------------------------------------------------- the sender

// The scripted receiver: takes the instrument's packets after its start byte, checks each and
// answers by the plan ('A' ACK, 'N' NAK; ACK once the plan is used up), then ACKs the EOT.
struct receiver_peer {
    bool crc = true;
    std::string plan;
    size_t answered = 0;
    std::string pending;          // bytes of the packet being received
    std::vector<std::string> packets;
    int bad = 0;                  // packets whose number, complement or check was wrong
    int eots = 0;
} s_rx;

void receiver_answer(uint8_t byte, uint64_t) {
    if (console_line.size() <= s_armed)
        return;
    if (s_rx.pending.empty() && byte == XMODEM_EOT) {
        s_rx.eots++;
        console_send(std::string(1, (char)XMODEM_ACK));
        return;
    }
    s_rx.pending += (char)byte;
    size_t len = (uint8_t)s_rx.pending[0] == XMODEM_STX ? 1024 : 128;
    if (s_rx.pending.size() < 3 + len + (s_rx.crc ? 2 : 1))
        return;
    std::string data = s_rx.pending.substr(3, len);
    if (frame((uint8_t)s_rx.pending[1], data, s_rx.crc) != s_rx.pending)
        s_rx.bad++;
    s_rx.packets.push_back(s_rx.pending);
    s_rx.pending.clear();
    char a = s_rx.answered < s_rx.plan.size() ? s_rx.plan[s_rx.answered] : 'A';
    s_rx.answered++;
    console_send(std::string(1, (char)(a == 'N' ? XMODEM_NAK : XMODEM_ACK)));
}

// Starts "command" and the receiver with its first request (CRC "C" or NAK).
size_t start_send(const std::string &command, bool crc, const std::string &plan = "") {
    s_rx = receiver_peer{};
    s_rx.crc = crc;
    s_rx.plan = plan;
    s_armed = console_line.size() + command.size() + 2;
    console_peer(receiver_answer);
    console_send(command + "\r");
    console_wait(command + "\r\n", s_armed - command.size() - 2);
    console_send(std::string(1, (char)(crc ? XMODEM_CRC_ASK : XMODEM_NAK)));
    return s_armed;
}

TEST_F(xmodem_console, the_sender_fills_its_last_packet_with_1a_resends_what_is_naked_and_ends_with_eot) {
    static std::string big, small, report;
    static receiver_peer first, second;
    run([] {
        big = pattern(1500, 8);
        small = pattern(256, 9);
        console_command("touch /etc/b");
        console_command("touch /etc/s");
        int fd = open("/etc/b", OPEN_WRITE);
        write(fd, big.data(), (int)big.size());
        close(fd);
        fd = open("/etc/s", OPEN_WRITE);
        write(fd, small.data(), (int)small.size());
        close(fd);
        size_t from = start_send("xmodem -s -k /etc/b", true, "AN");
        report = finish(from);
        first = s_rx;
        finish(start_send("xmodem -s /etc/s", false));
        second = s_rx;
    });
    ASSERT_EQ(first.packets.size(), 3u) << "the second packet sent twice";
    EXPECT_EQ(first.bad, 0);
    EXPECT_EQ(first.packets[1], first.packets[2]);
    std::string filled = big + std::string(2048 - 1500, (char)XMODEM_FILL);
    EXPECT_EQ(first.packets[0].substr(3, 1024) + first.packets[1].substr(3, 1024), filled);
    EXPECT_EQ((uint8_t)first.packets[1][1], 2);
    EXPECT_EQ(first.eots, 1);
    EXPECT_EQ(report.find("done("), std::string::npos) << report;

    ASSERT_EQ(second.packets.size(), 2u) << "a multiple of 128: no filled packet";
    EXPECT_EQ(second.bad, 0) << "checksum mode";
    EXPECT_EQ(second.packets[0].substr(3, 128) + second.packets[1].substr(3, 128), small);
    EXPECT_EQ(second.eots, 1);
}

TEST_F(xmodem_console, an_empty_or_missing_file_sends_only_eot) {
    static receiver_peer empty, missing;
    static bool created;
    run([] {
        console_command("touch /etc/e");
        finish(start_send("xmodem -s /etc/e", true));
        empty = s_rx;
        finish(start_send("xmodem -s /etc/new", true));
        missing = s_rx;
        stat_record st;
        created = stat("/etc/new", &st) == 0 && st.size == 0;
    });
    EXPECT_TRUE(empty.packets.empty());
    EXPECT_EQ(empty.eots, 1);
    EXPECT_TRUE(missing.packets.empty());
    EXPECT_EQ(missing.eots, 1);
    EXPECT_TRUE(created);
}

// ---------------------------------------------------------------- the command line

TEST_F(xmodem_console, bad_command_lines_end_at_once_with_their_status_and_nothing_on_the_line) {
    static std::vector<std::string> out;
    static const struct {
        const char *line;
        const char *status;
    } cases[] = {
        {"xmodem -q -r /etc/x", "done(255)"},        // unknown option
        {"xmodem /etc/x", "done(255)"},              // no -r or -s
        {"xmodem -r", "done(255)"},                  // no file
        {"xmodem -r -d /dev/nosuch /etc/x", "done(255)"},  // a device that does not open
        {"xmodem -r /etc/nosuch", "done(253)"},      // receive into a missing file
        {"xmodem -s /etc", "done(252)"},             // a directory
    };
    run([] {
        console_command("touch /etc/x");
        for (auto &c : cases)
            out.push_back(console_command(c.line));
    });
    for (size_t i = 0; i < out.size(); i++) {
        EXPECT_NE(out[i].find(cases[i].status), std::string::npos) << cases[i].line << ": " << out[i];
        EXPECT_EQ(out[i].find('C'), std::string::npos) << cases[i].line << ": nothing sent";
    }
}

// The line has the 5 s read time-out only while a transfer runs: after it, none, whatever it
// had before; a run that ends before the transfer leaves the settings alone.
TEST_F(xmodem_console, after_a_transfer_the_line_has_no_read_time_out_and_an_offset_writes_in_place) {
    static std::string before, after_refused, after_transfer, file;
    run([] {
        console_command("touch /etc/x");
        int fd = open("/etc/x", OPEN_WRITE);
        write(fd, std::string(512, 'o').data(), 512);
        close(fd);
        console_command("stty time 7");
        before = console_command("stty -g");
        console_command("xmodem -r /etc/nosuch");
        after_refused = console_command("stty -g");
        finish(start_transfer("xmodem -r -a 256 /etc/x",
                              {frame(1, pattern(128, 10)), std::string(1, (char)XMODEM_EOT)}));
        after_transfer = console_command("stty -g");
        file = console_file("/etc/x");
    });
    // the saved form: six mode words, then the control characters; time is the sixth of these
    auto time_of_saved = [](const std::string &s) {
        size_t at = 0;
        for (int i = 0; i < 12 && at != std::string::npos; i++)
            at = s.find(':', at + 1);
        return at == std::string::npos ? std::string() : s.substr(at + 1, s.find(':', at + 1) - at - 1);
    };
    EXPECT_EQ(time_of_saved(before), "7") << before;
    EXPECT_EQ(time_of_saved(after_refused), "7") << after_refused;
    EXPECT_EQ(time_of_saved(after_transfer), "0") << after_transfer;
    EXPECT_EQ(file, std::string(256, 'o') + pattern(128, 10) + std::string(128, 'o'));
}

}  // namespace
}  // namespace korvex
