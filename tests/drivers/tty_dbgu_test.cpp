// ttydbgu against a peer on the debug unit's line: reception per character on the unit's
// share of the system interrupt, the full ring, transmission at the line rate, the settings
// and requests of the device, and the interrupt's record outliving the entry it was set up on.
#include <cstring>
#include "bus.h"
#include "drivers/tty/dev_tty.h"
#include "hal.h"
#include "tty_test_util.h"
#include "ulib/select.h"

namespace korvex {

using ttydbgu_test = tty_fixture;

// These are the register addresses of the debug unit that the checks below read: the interrupt
// mask at offset 0x10 and the baud divisor at offset 0x20.
constexpr uint32_t DBGU = 0xFFFFF200, DBGU_IMR = DBGU + 0x10, DBGU_BRGR = DBGU + 0x20;

// One 8N1 frame at the unit's rate, in ns.
static double frame_ns() { return 10e9 / usart_rate(DBGU); }

// Reads until `n` bytes came (blocking reads).
static std::string read_n(int fd, size_t n) {
    // Loops over blocking reads and stops early on 0 or -1, so the result can be shorter than n.
    // Each read asks only for what is still missing, at most 512 bytes.
    std::string got;
    char buf[512];
    while (got.size() < n) {
        int k = dread(fd, buf, (int)std::min(sizeof buf, n - got.size()));
        if (k <= 0)
            break;
        got.append(buf, (size_t)k);
    }
    return got;
}

TEST_F(ttydbgu_test, typed_characters_are_read_as_they_arrive_without_waiting_for_silence) {
    tty_run(*this, [] {
        static line_peer peer(serial_port::dbgu);
        peer.connect();
        int fd = dopen("/dev/ttydbgu", OPEN_READ | OPEN_WRITE);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pio_get_function(PIO_A, 9), pio_function::a) << "PA9 given to DRXD";
        EXPECT_EQ(pio_get_function(PIO_A, 10), pio_function::a) << "PA10 given to DTXD";
        ASSERT_EQ(dioctl(fd, TTY_SET_SPEED, 115200), 0);
        uint64_t t0 = cpu_now_ns();
        peer.send("h");
        char buf[16];
        ASSERT_EQ(dread(fd, buf, sizeof buf), 1);
        EXPECT_EQ(buf[0], 'h');
        // The bound is one frame plus 100 µs.
        EXPECT_LE((double)(cpu_now_ns() - t0), frame_ns() + 100e3)
            << "woken by the character itself, not by 800 quiet bit periods";
        peer.send("ello");
        EXPECT_EQ(read_n(fd, 4), "ello");
        fd_set r{};
        // Only the first word of the set is filled, so fd must be below 32. Fifty ms with nothing
        // ready returns 0.
        r.bits[0] = 1u << fd;
        timeval to{0, 50000};
        EXPECT_EQ(select(fd + 1, &r, nullptr, nullptr, &to), 0) << "nothing left";
        peer.send("!");
        r.bits[0] = 1u << fd;
        to = {1, 0};
        EXPECT_EQ(select(fd + 1, &r, nullptr, nullptr, &to), 1);
        EXPECT_EQ(dread(fd, buf, sizeof buf), 1);
    });
}

// 2047 unread characters fill the ring; what comes then is lost, never written over them.
TEST_F(ttydbgu_test, a_full_ring_keeps_its_characters_and_drops_the_ones_that_do_not_fit) {
    tty_run(*this, [] {
        static line_peer peer(serial_port::dbgu);
        peer.connect();
        int fd = dopen("/dev/ttydbgu", OPEN_READ);
        ASSERT_EQ(dioctl(fd, TTY_SET_SPEED, 115200), 0);
        static std::string sent;
        sent.clear();
        for (int i = 0; i < 2100; i++)
            sent += (char)('a' + i % 26 + (i / 26) % 7);
        peer.send(sent);
        // Waits the frame time of all 2100 characters plus 20 ticks, so every character has
        // arrived before reading.
        cyg_thread_delay((cyg_tick_count_t)(sent.size() * frame_ns() / 1e6) + 20);
        EXPECT_TRUE(peer.to_send.empty());
        // The ring keeps the first 2047 characters in order.
        std::string got = read_n(fd, 2047);
        EXPECT_TRUE(got == sent.substr(0, 2047)) << "the first 2047, in order";
        char c;
        // A second, non-blocking descriptor shows the ring empty without waiting.
        int nb = dopen("/dev/ttydbgu", OPEN_READ | OPEN_NONBLOCK);
        EXPECT_EQ(dread(nb, &c, 1), 0) << "the rest was dropped";
        // Once drained, the ring accepts characters again.
        peer.send("tail");
        EXPECT_EQ(read_n(fd, 4), "tail");
        dclose(nb);
    });
}

TEST_F(ttydbgu_test, a_write_of_3000_bytes_takes_2047_and_sends_them_at_the_line_rate) {
    tty_run(*this, [] {
        static line_peer peer(serial_port::dbgu);
        peer.connect();
        int fd = dopen("/dev/ttydbgu", OPEN_WRITE);
        ASSERT_EQ(dioctl(fd, TTY_SET_SPEED, 115200), 0);
        static std::string data;
        data.clear();
        for (int i = 0; i < 3000; i++)
            data += (char)(i * 7);
        uint64_t t0 = cpu_now_ns();
        // One write takes at most TTY_WRITE_MAX bytes; the remaining 953 of the 3000 are not sent.
        EXPECT_EQ(dwrite(fd, data), TTY_WRITE_MAX);
        double took = (double)(cpu_now_ns() - t0);
        EXPECT_TRUE(peer.got == data.substr(0, TTY_WRITE_MAX));
        // The time must lie between TTY_WRITE_MAX-1 frames and TTY_WRITE_MAX frames plus 5%.
        EXPECT_GE(took, (TTY_WRITE_MAX - 1) * frame_ns());
        EXPECT_LE(took, TTY_WRITE_MAX * frame_ns() * 1.05) << "a byte per frame, not per tick";
        EXPECT_EQ(dwrite(fd, "ok"), 2);
        EXPECT_EQ(peer.got.substr(TTY_WRITE_MAX), "ok");
        // Bit 0x02 of the interrupt mask is TXRDY's.
        EXPECT_EQ(hw_read32(DBGU_IMR) & 0x02, 0u) << "TXRDY's interrupt off once done";
    });
}

TEST_F(ttydbgu_test, settings_round_trip_and_the_unit_has_its_own_speeds_and_requests) {
    tty_run(*this, [] {
        int fd = dopen("/dev/ttydbgu", OPEN_READ | OPEN_WRITE);
        termios t;
        ASSERT_EQ(dioctl(fd, TTY_GET_ATTR, (intptr_t)&t), 0);
        // Speed code 13 stands for 9600 bit/s, as the note says.
        EXPECT_EQ(t.c_cflag, TTY_CS8 | 13u) << "8 bits, 9600 bit/s";
        EXPECT_EQ(hw_read32(DBGU_BRGR), hal_baud_divisor(9600));
        termios mine;
        // Every byte is filled with 0xA5 except VTIME, which is set to 0. The later memcmp over
        // all 36 bytes then shows the settings kept every byte.
        memset(&mine, 0xA5, sizeof mine);
        mine.c_cc[TTY_VTIME] = 0;
        // Request codes 0, 1 and 2 set the rate like TTY_SET_ATTR. 0x5403 is refused and keeps
        // 57600. A code of 0 leaves the rate as it was.
        struct {
            int request;
            uint32_t code;
            int result;
            uint32_t rate;
        } cases[] = {
            {TTY_SET_ATTR, 0x1002, 0, 115200}, {TTY_SET_ATTR, 0x1004, 0, 115200},
            {0, 0x1005, 0, 460800},            {1, 14, 0, 19200},
            {2, 0x1001, 0, 57600},             {0x5403, 13, -1, 57600},
            {TTY_SET_ATTR, 0, 0, 57600},
        };
        for (auto &c : cases) {
            mine.c_cflag = c.code | TTY_CS8;
            EXPECT_EQ(dioctl(fd, c.request, (intptr_t)&mine), c.result) << c.code;
            EXPECT_EQ(hw_read32(DBGU_BRGR), hal_baud_divisor(c.rate)) << c.code;
        }
        ASSERT_EQ(dioctl(fd, TTY_GET_ATTR, (intptr_t)&t), 0);
        EXPECT_EQ(memcmp(&t, &mine, sizeof t), 0) << "all 36 bytes kept";
        EXPECT_EQ(dioctl(fd, TTY_SET_SPEED, 38400), 0);
        EXPECT_EQ(hw_read32(DBGU_BRGR), hal_baud_divisor(38400));
        struct {
            int request;
            intptr_t arg;
        } refused[] = {{TTY_SET_SPEED, 0}, {TTY_SET_ATTR, 0}, {TTY_GET_ATTR, 0},
                       {TTY_FLUSH, 0},     {TTY_HW_HANDSHAKE, 0}, {0x5404, (intptr_t)&mine}};
        for (auto &c : refused)
            EXPECT_EQ(dioctl(fd, c.request, c.arg), -1) << std::hex << c.request;
    });
}

TEST_F(ttydbgu_test, with_the_read_timer_at_5_a_read_of_a_quiet_line_returns_0_after_half_a_second) {
    tty_run(*this, [] {
        int fd = dopen("/dev/ttydbgu", OPEN_READ);
        termios t;
        ASSERT_EQ(dioctl(fd, TTY_GET_ATTR, (intptr_t)&t), 0);
        // A read timer of 5 means 500 ms, so the check allows 400 to 600 ticks.
        t.c_cc[TTY_VTIME] = 5;
        ASSERT_EQ(dioctl(fd, TTY_SET_ATTR, (intptr_t)&t), 0);
        uint32_t t0 = now();
        char c;
        EXPECT_EQ(dread(fd, &c, 1), 0);
        EXPECT_GE(now() - t0, 400u);
        EXPECT_LE(now() - t0, 600u);
    });
}

// The interrupt finds the device's record itself: closing the entry it was first set up on,
// and that entry going to another file, changes nothing. A writer alone is not stormed by
// characters arriving unread (their overruns are answered).
TEST_F(ttydbgu_test, the_line_works_after_its_first_entry_is_closed_and_reused) {
    tty_run(*this, [] {
        static line_peer peer(serial_port::dbgu);
        peer.connect();
        int first = dopen("/dev/ttydbgu", OPEN_WRITE);
        ASSERT_EQ(dioctl(first, TTY_SET_SPEED, 115200), 0);
        // Characters arrive with no reader, yet the write still completes.
        peer.send("unread by anyone");
        cyg_thread_delay(5);
        EXPECT_EQ(dwrite(first, "w"), 1);
        ASSERT_EQ(dclose(first), 0);
        // /dev/null takes the entry that the first descriptor freed.
        int other = dopen("/dev/null", OPEN_READ | OPEN_WRITE);
        ASSERT_GE(other, 0);
        int fd = dopen("/dev/ttydbgu", OPEN_READ | OPEN_WRITE);
        ASSERT_EQ(dioctl(fd, TTY_SET_SPEED, 115200), 0);
        peer.send("x");
        char c = 0;
        EXPECT_EQ(dread(fd, &c, 1), 1);
        EXPECT_EQ(c, 'x');
        EXPECT_EQ(dwrite(fd, "yz"), 2);
        // The peer saw "w" from the closed entry, then "yz" from the new one.
        EXPECT_EQ(peer.got, "wyz");
        dclose(other);
    });
}

}  // namespace korvex
