// ttys0 against a peer on USART0: reception in segments closed by the line going quiet, the
// receive ring filling up and resuming, the read timer, select, transmission and its limit,
// the settings record and the speed codes.
#include <cstring>
#include "bus.h"
#include "drivers/tty/dev_tty.h"
#include "hal.h"
#include "kernel/task.h"
#include "tty_test_util.h"
#include "ulib/select.h"

namespace korvex {

using ttys0_test = tty_fixture;

// USART0's base address and the offset of its baud rate register.
constexpr uint32_t US0 = 0xFFFB0000, US_BRGR = 0x20;

// The bit period comes from the divisor actually programmed, so expected times follow the real
// rate rather than the nominal one.
static double bit_ns() { return 1e9 / usart_rate(US0); }

static std::string pattern(size_t n) {
    std::string s(n, '\0');
    // Adding i / 256 shifts each 256-byte block, so a repeated or misplaced block shows up as a
    // mismatch.
    for (size_t i = 0; i < n; i++)
        s[i] = (char)(i * 13 + i / 256);
    return s;
}

TEST_F(ttys0_test, bytes_from_the_line_are_read_once_it_has_been_quiet_for_800_bit_periods) {
    tty_run(*this, [] {
        static line_peer peer;
        peer.connect();
        int fd = dopen("/dev/ttys0", OPEN_READ | OPEN_WRITE);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(dioctl(fd, TTY_SET_SPEED, 115200), 0);
        uint64_t t0 = cpu_now_ns();
        peer.send("hello");
        char buf[16];
        int n = dread(fd, buf, sizeof buf);  // blocks until the segment closes
        ASSERT_EQ(n, 5);
        EXPECT_EQ(std::string(buf, 5), "hello");
        // 5 characters of 10 bits each plus 800 quiet bits make 850 bit periods, about 7.4 ms at
        // 115200.
        double quiet = (5 * 10 + 800) * bit_ns();
        EXPECT_GE((double)(cpu_now_ns() - t0), quiet);
        // The extra 2 ms allow for the time-out noticing the quiet line only on its next tick.
        EXPECT_LE((double)(cpu_now_ns() - t0), quiet + 2e6) << "the time-out's next tick";
        peer.send("0123456789");
        // A 4-byte read leaves the other 6 bytes of the segment for the next read.
        EXPECT_EQ(dread(fd, buf, 4), 4) << "a read takes part of a segment";
        EXPECT_EQ(dread(fd, buf + 4, 12), 6);
        EXPECT_EQ(std::string(buf, 10), "0123456789");
    });
}

// 64 segments hold 131072 bytes. Once they are full the receiver stops and what comes is lost;
// reading everything starts it again and new bytes land from the start of a segment.
TEST_F(ttys0_test, a_full_receive_ring_stops_and_resumes_without_corrupting_data) {
    tty_run(*this, [] {
        static line_peer peer;
        peer.connect();
        int fd = dopen("/dev/ttys0", OPEN_READ | OPEN_WRITE);
        ASSERT_EQ(dioctl(fd, TTY_SET_SPEED, 400000), 0);
        static std::string sent;
        // 3000 more bytes than the 64 segments hold.
        sent = pattern(131072 + 3000);
        peer.send(sent);
        // Waits for every byte to cross the line: 134072 bytes * 10 bits at 2.5 us per bit is
        // about 3352 ms, plus 50 ticks.
        cyg_thread_delay((cyg_tick_count_t)(sent.size() * 10 * bit_ns() / 1e6) + 50);
        // The line accepted everything, so the overflow bytes were sent and lost; they were not
        // held back.
        EXPECT_TRUE(peer.to_send.empty());
        static std::string got;
        got.clear();
        char buf[5000];
        // ASSERT_GT stops the loop on an error or an empty read, so it cannot spin forever.
        while (got.size() < 131072) {
            int n = dread(fd, buf, sizeof buf);
            ASSERT_GT(n, 0);
            got.append(buf, (size_t)n);
        }
        EXPECT_EQ(got.size(), 131072u);
        // Only the ring's first 131072 bytes come back, in the order they were sent.
        EXPECT_TRUE(got == sent.substr(0, 131072)) << "the ring's bytes, in order";
        peer.send("tail");
        int n = dread(fd, buf, sizeof buf);
        // After the ring is drained, reception resumes and returns only the new bytes.
        EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "tail") << "the bytes during the stop are lost";
    });
}

TEST_F(ttys0_test, with_the_read_timer_at_5_a_read_of_a_quiet_line_returns_0_after_half_a_second) {
    tty_run(*this, [] {
        int fd = dopen("/dev/ttys0", OPEN_READ);
        termios t;
        ASSERT_EQ(dioctl(fd, TTY_GET_ATTR, (intptr_t)&t), 0);
        // VTIME counts tenths of a second, so 5 gives 0.5 s, checked as 400 to 600 ms.
        t.c_cc[TTY_VTIME] = 5;
        ASSERT_EQ(dioctl(fd, TTY_SET_ATTR, (intptr_t)&t), 0);
        uint32_t t0 = now();
        char c;
        // A read that times out returns 0 bytes, not an error.
        EXPECT_EQ(dread(fd, &c, 1), 0);
        EXPECT_GE(now() - t0, 400u);
        EXPECT_LE(now() - t0, 600u);
    });
}

TEST_F(ttys0_test, select_reports_the_line_readable_when_a_segment_closes) {
    tty_run(*this, [] {
        static line_peer peer;
        peer.connect();
        int fd = dopen("/dev/ttys0", OPEN_READ);
        fd_set r{};
        r.bits[0] = 1u << fd;
        timeval to{0, 100000};
        EXPECT_EQ(select(fd + 1, &r, nullptr, nullptr, &to), 0) << "nothing yet";
        peer.send("ping");
        // select rewrites the set it is given, so fd's bit is set again before the second call.
        r.bits[0] = 1u << fd;
        to = {1, 0};
        uint32_t t0 = now();
        EXPECT_EQ(select(fd + 1, &r, nullptr, nullptr, &to), 1);
        // This port stays at its default 9600 bit/s. A segment of 4 characters plus 800 quiet bits
        // is 840 / 9600 = 87.5 ms, under the 200 ms bound.
        EXPECT_LT(now() - t0, 200u);
        char buf[8];
        EXPECT_EQ(dread(fd, buf, sizeof buf), 4);
    });
}

TEST_F(ttys0_test, a_write_of_3000_bytes_takes_2047_and_sends_them_in_order_at_the_line_rate) {
    tty_run(*this, [] {
        static line_peer peer;
        peer.connect();
        int fd = dopen("/dev/ttys0", OPEN_READ | OPEN_WRITE);
        ASSERT_EQ(dioctl(fd, TTY_SET_SPEED, 115200), 0);
        static std::string data;
        data = pattern(3000);
        uint64_t t0 = cpu_now_ns();
        // One write takes at most TTY_WRITE_MAX (2047) of the 3000 bytes, and it returns only
        // after they are on the line: the peer already holds them.
        EXPECT_EQ(dwrite(fd, data), TTY_WRITE_MAX);
        EXPECT_TRUE(peer.got == data.substr(0, TTY_WRITE_MAX));
        // The lower bound is one character short of 2047 ten-bit characters.
        EXPECT_GE((double)(cpu_now_ns() - t0), (TTY_WRITE_MAX - 1) * 10 * bit_ns());
        EXPECT_EQ(dwrite(fd, "ok"), 2);
        // The next write's bytes follow the first 2047 on the line.
        EXPECT_EQ(peer.got.substr(TTY_WRITE_MAX), "ok");
    });
}

TEST_F(ttys0_test, the_settings_record_round_trips_and_speed_codes_set_the_divisor) {
    tty_run(*this, [] {
        int fd = dopen("/dev/ttys0", OPEN_READ | OPEN_WRITE);
        termios t;
        ASSERT_EQ(dioctl(fd, TTY_GET_ATTR, (intptr_t)&t), 0);
        // By default the record holds CS8 plus speed code 13, which the message gives as 9600.
        EXPECT_EQ(t.c_cflag, TTY_CS8 | 13u) << "8 bits, 9600 bit/s";
        EXPECT_EQ(t.c_cc[TTY_VMIN], 1);
        EXPECT_EQ(hw_read32(US0 + US_BRGR), hal_baud_divisor(9600));
        termios mine;
        // The 0x5A fill means every byte of the record, not only the fields set here, must come
        // back unchanged.
        memset(&mine, 0x5A, sizeof mine);
        // Code 0x1004 selects 400000 bit/s, as the divisor check confirms.
        mine.c_cflag = 0x1004 | TTY_CS8;
        mine.c_cc[TTY_VTIME] = 0;
        ASSERT_EQ(dioctl(fd, TTY_SET_ATTR, (intptr_t)&mine), 0);
        EXPECT_EQ(hw_read32(US0 + US_BRGR), hal_baud_divisor(400000));
        ASSERT_EQ(dioctl(fd, TTY_GET_ATTR, (intptr_t)&t), 0);
        EXPECT_EQ(memcmp(&t, &mine, sizeof t), 0) << "all 36 bytes kept";
        struct {
            uint32_t request, code;
            int result;
            uint32_t rate;
        } cases[] = {
            {TTY_SET_ATTR, 0x1002, 0, 115200}, {0, 14, 0, 19200},       {1, 0x1001, 0, 57600},
            {2, 15, 0, 38400},                 {0x5403, 13, -1, 38400}, {0x5404, 13, -1, 38400},
            {TTY_SET_ATTR, 0x100F, 0, 38400},  {TTY_SET_ATTR, 0, 0, 38400},
        };
        // Requests 0, 1 and 2 succeed and set the rate from the code, as TTY_SET_ATTR does. 0x5403
        // and 0x5404 fail and leave 38400. Codes 0x100F and 0 are accepted but keep 38400.
        for (auto &c : cases) {
            mine.c_cflag = c.code | TTY_CS8;
            EXPECT_EQ(dioctl(fd, (int)c.request, (intptr_t)&mine), c.result) << c.request;
            EXPECT_EQ(hw_read32(US0 + US_BRGR), hal_baud_divisor(c.rate)) << c.code;
        }
        // A null record pointer is refused for both setting and getting, and so is speed 0.
        EXPECT_EQ(dioctl(fd, TTY_SET_ATTR, 0), -1);
        EXPECT_EQ(dioctl(fd, TTY_GET_ATTR, 0), -1);
        EXPECT_EQ(dioctl(fd, TTY_SET_SPEED, 0), -1);
        // TTY_SET_SPEED takes a plain rate such as 230400, with no speed code needed.
        EXPECT_EQ(dioctl(fd, TTY_SET_SPEED, 230400), 0);
        EXPECT_EQ(hw_read32(US0 + US_BRGR), hal_baud_divisor(230400));
        // An unknown request is refused.
        EXPECT_EQ(dioctl(fd, 0x1234), -1);
    });
}

}  // namespace korvex
