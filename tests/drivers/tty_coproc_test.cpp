// ttys1 and ttys2 with the co-processor models: the start at load, the control lines and
// their requests, and transmission paced by the co-processors.
#include "bus.h"
#include "drivers/tty/dev_tty.h"
#include "tty_test_util.h"

namespace korvex {

using coproc_line_test = tty_fixture;

// Changes and rising edges of a line the co-processor drives.
struct line_watch {
    int changes = 0, rises = 0;
    void watch(int port, int line) { pio_watch(port, line, on_change, this); }
    static void on_change(void *ctx, int, int, bool level) {
        auto *w = (line_watch *)ctx;
        w->changes++;
        w->rises += level;
    }
};

// An M16C firmware stand-in that keeps what it receives.
static std::string s_m16c_got;
static uint32_t m16c_start(void *, bool, bool) { return M16C_LINK_RATE; }
static void m16c_stop(void *) {}
static void m16c_receive(void *, uint8_t b, uint64_t) { s_m16c_got += (char)b; }
static const m16c_peer s_recorder = {nullptr, m16c_start, m16c_stop, m16c_receive};

TEST_F(coproc_line_test, the_load_resets_the_m16c_and_waits_for_its_ready_edge) {
    tty_run(*this, [] {
        m16c_state st = m16c_get_state();
        EXPECT_EQ(st.starts, 1) << "one reset by the load";
        EXPECT_TRUE(st.running);
        EXPECT_FALSE(st.bootloader);
        EXPECT_FALSE(st.mode);
        EXPECT_GE(now(), 1000u) << "500 ms in reset, the ready edge, 500 ms more";
        EXPECT_EQ(r8c_get_state().starts, 1) << "ttys2's load restarted the R8C";
    });
}

TEST_F(coproc_line_test, set_lines_resets_the_m16c_into_its_firmware_or_its_bootloader) {
    tty_run(*this, [] {
        int fd = dopen("/dev/ttys1", OPEN_READ | OPEN_WRITE);
        ASSERT_GE(fd, 0);
        struct {
            uint32_t word;
            uint32_t min_ms, max_ms, lines;
            bool bootloader, mode;
        } cases[] = {
            {2, 220, 230, 0, false, false},  // reset, then the ready edge 20 ms after release
            {6, 220, 230, 4, false, true},   // the mode line high first
            {7, 210, 211, 5, true, true},    // the bootloader: no waiting for an edge
            {0, 100, 101, 0, true, true},    // boot line high, no reset: still the bootloader
        };
        int starts = m16c_get_state().starts;
        for (auto &c : cases) {
            uint32_t t0 = now();
            EXPECT_EQ(dioctl(fd, TTY_SET_LINES, c.word), 0) << c.word;
            EXPECT_GE(now() - t0, c.min_ms) << c.word;
            EXPECT_LE(now() - t0, c.max_ms) << c.word;
            uint32_t lines = 99;
            EXPECT_EQ(dioctl(fd, TTY_GET_LINES, (intptr_t)&lines), 0);
            EXPECT_EQ(lines, c.lines) << c.word;
            cyg_thread_delay(30);
            m16c_state st = m16c_get_state();
            EXPECT_EQ(st.bootloader, c.bootloader) << c.word;
            EXPECT_EQ(st.mode, c.mode) << c.word;
            EXPECT_EQ(st.starts, starts + ((c.word & 2) ? 1 : 0)) << c.word;
            starts = st.starts;
        }
        EXPECT_EQ(dioctl(fd, TTY_GET_LINES, 0), -1);
    });
}

TEST_F(coproc_line_test, ttys1_sends_one_byte_per_irq1_edge_and_on_its_own_after_rx_reset) {
    tty_run(*this, [] {
        static line_watch irq1;
        irq1.watch(PIO_B, 30);
        m16c_set_peer(&s_recorder);
        int fd = dopen("/dev/ttys1", OPEN_READ | OPEN_WRITE);
        ASSERT_EQ(dioctl(fd, TTY_SET_SPEED, M16C_LINK_RATE), 0);
        EXPECT_EQ(dwrite(fd, "0123456789"), 10);
        EXPECT_EQ(s_m16c_got, "0123456789");
        EXPECT_EQ(irq1.rises, 10);
        // the bootloader paces nothing: only the first byte of a write goes
        ASSERT_EQ(dioctl(fd, TTY_SET_LINES, 7), 0);
        cyg_thread_delay(M16C_START_NS / 1000000);  // the bootloader starting
        int nb = dopen("/dev/ttys1", OPEN_WRITE | OPEN_NONBLOCK);
        s_m16c_got.clear();
        EXPECT_EQ(dwrite(nb, "abc"), 3);
        cyg_thread_delay(20);
        EXPECT_EQ(s_m16c_got, "a");
        EXPECT_EQ(dioctl(fd, TTY_RX_RESET), 0);
        s_m16c_got.clear();
        EXPECT_EQ(dwrite(fd, "unpaced"), 7);
        EXPECT_EQ(s_m16c_got, "unpaced");
        EXPECT_EQ(dioctl(fd, TTY_RX_ARM), 0);
        dclose(nb);
    });
}

TEST_F(coproc_line_test, ttys2_sends_a_byte_at_once_and_one_per_pc6_change) {
    tty_run(*this, [] {
        static line_watch pc6;
        pc6.watch(PIO_C, 6);
        int fd = dopen("/dev/ttys2", OPEN_READ | OPEN_WRITE);
        ASSERT_EQ(dioctl(fd, TTY_SET_SPEED, R8C_LINK_RATE), 0);
        EXPECT_EQ(dwrite(fd, "0123456789"), 10);  // returns once the 10th change came
        EXPECT_EQ(pc6.changes, 10);
        uint32_t t0 = now();
        int starts = r8c_get_state().starts;
        EXPECT_EQ(dioctl(fd, TTY_SET_LINES, 12345), 0);
        EXPECT_EQ(now() - t0, 100u) << "PC1 low for 100 ms";
        cyg_thread_delay(R8C_START_NS / 1000000 + 1);
        EXPECT_EQ(r8c_get_state().starts, starts + 1);
    });
}

// The co-processors pace at once: a byte goes out as soon as the previous one has arrived and
// the co-processor signalled it, so a write runs at about the line's rate (10 bit times a
// byte), whatever the 1 ms tick.
TEST_F(coproc_line_test, paced_writes_run_at_the_line_rate_not_a_byte_per_tick) {
    tty_run(*this, [] {
        m16c_set_peer(&s_recorder);
        static std::string data;
        data.clear();
        for (int i = 0; i < 400; i++)
            data += (char)('0' + i % 10);
        struct {
            const char *path;
            uint32_t rate;
        } cases[] = {{"/dev/ttys1", M16C_LINK_RATE}, {"/dev/ttys2", R8C_LINK_RATE}};
        for (auto &c : cases) {
            int fd = dopen(c.path, OPEN_READ | OPEN_WRITE);
            ASSERT_EQ(dioctl(fd, TTY_SET_SPEED, c.rate), 0);
            double frame = 10e9 / usart_rate(c.rate == M16C_LINK_RATE ? 0xFFFB4000 : 0xFFFB8000);
            uint64_t t0 = cpu_now_ns();
            EXPECT_EQ(dwrite(fd, data), (int)data.size()) << c.path;
            double took = (double)(cpu_now_ns() - t0);
            EXPECT_GE(took, (double)(data.size() - 1) * frame) << c.path;
            EXPECT_LE(took, (double)data.size() * frame * 1.2)
                << c.path << ": " << data.size() * 1e9 / took << " bytes/s";
            dclose(fd);
        }
        EXPECT_EQ(s_m16c_got, data) << "the M16C took every byte once, in order";
    });
}

}  // namespace korvex
