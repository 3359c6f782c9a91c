// r8c stacked over ttys2 with the R8C model: register reads and writes, the window's bounds,
// the interrupt as readiness, requests passed to the port, and a supervisor that misbehaves.
#include <cstring>
#include "bus.h"
#include "drivers/r8c/dev_r8c.h"
#include "drivers/tty/dev_tty.h"
#include "kernel/task.h"
#include "kernel_harness.h"
#include "tty_test_util.h"
#include "ulib/pthread.h"
#include "ulib/select.h"

namespace korvex {

using r8c_test = tty_fixture;

// The stack as the measurement manager makes it: ttys2 at 57600 bit/s linked below r8c.
static int r8c_stack() {
    // The port is opened first because its descriptor is what r8c's DEV_LINK takes. The port's
    // speed is set before linking. A failure in any of the four steps returns -1 instead of a
    // partly built stack.
    int tty = dopen("/dev/ttys2", OPEN_READ | OPEN_WRITE);
    int fd = dopen("/dev/r8c", OPEN_READ | OPEN_WRITE);
    if (tty < 0 || fd < 0 || dioctl(tty, TTY_SET_SPEED, R8C_LINK_RATE) < 0 ||
        dioctl(fd, DEV_LINK, tty) != 0)
        return -1;
    return fd;
}

static bool readable(int fd) {
    fd_set r{};
    // Only fd's bit is set in the first word of the set. The zero timeval makes select poll and
    // return at once, so a result of 1 means fd is ready right now.
    r.bits[0] = 1u << fd;
    timeval zero{0, 0};
    return select(fd + 1, &r, nullptr, nullptr, &zero) == 1;
}

TEST_F(r8c_test, a_read_of_registers_70_to_78_is_one_request_answered_with_their_values) {
    tty_run(*this, [] {
        // Register i holds 200 - i, so every value names its register: register 70 reads back 130
        // and register 52 reads back 148.
        for (int i = 0; i < R8C_WINDOW; i++)
            r8c_set_reg(i, (uint8_t)(200 - i));
        int fd = r8c_stack();
        ASSERT_GE(fd, 0);
        EXPECT_EQ(dlseek(fd, 70, 0), 70);
        uint8_t buf[60];
        // The window ends at 79 (a seek to 200 lands there), so a 20-byte read from 70 is cut to
        // 9. The message is the request expected on the line: 'y', start 70, count 9.
        ASSERT_EQ(dread(fd, buf, 20), 9) << "{'y', 70, 9}";
        for (int i = 0; i < 9; i++)
            EXPECT_EQ(buf[i], 200 - 70 - i) << 70 + i;
        // The position moves by the bytes read: 70 + 9 = 79.
        EXPECT_EQ(dlseek(fd, 0, 1), 79);
        EXPECT_EQ(dread(fd, buf, 4), 0) << "at the end of the window";
        EXPECT_EQ(dlseek(fd, 0, 0), 0);
        // All 53 registers from 0 come back in one read, and buf[52] is register 52.
        ASSERT_EQ(dread(fd, buf, 53), 53) << "the measured registers in one request";
        EXPECT_EQ(buf[52], 200 - 52);
    });
}

TEST_F(r8c_test, a_write_from_register_53_on_reaches_the_supervisor) {
    tty_run(*this, [] {
        int fd = r8c_stack();
        const uint8_t regs[] = {1, 2, 3, 0xF8, 0x9E, 0x00};
        EXPECT_EQ(dlseek(fd, 53, 0), 53);
        // Six bytes from 53 fill registers 53 to 58, which leaves the position at 59.
        EXPECT_EQ(dwrite(fd, regs, sizeof regs), (int)sizeof regs);
        EXPECT_EQ(dlseek(fd, 0, 1), 59);
        for (int i = 0; i < (int)sizeof regs; i++)
            EXPECT_EQ(r8c_get_reg(53 + i), regs[i]) << 53 + i;
        EXPECT_EQ(dlseek(fd, 75, 0), 75);
        // From 75 only 75, 76, 77 and 78 fit below 79, so 4 of the 6 bytes are written and
        // register 78 gets regs[3], 0xF8.
        EXPECT_EQ(dwrite(fd, regs, sizeof regs), 4) << "cut at the window's end";
        EXPECT_EQ(r8c_get_reg(78), 0xF8);
    });
}

TEST_F(r8c_test, seeks_stay_inside_the_window) {
    tty_run(*this, [] {
        int fd = r8c_stack();
        struct {
            int offset, whence, want;
        } cases[] = {{-26, 2, 53}, {10, 0, 10}, {5, 1, 15}, {200, 0, 79},
                     {78, 0, 78},  {-1, 0, -1}, {0, 3, -1}};
        // Whence 2 counts from the end at 79, so -26 gives 53. Whence 1 counts from the current
        // 10, so 5 gives 15. The offset 200 is clamped to 79. A negative result and the unknown
        // whence 3 both give -1.
        for (auto &c : cases)
            EXPECT_EQ(dlseek(fd, c.offset, c.whence), c.want) << c.offset << " " << c.whence;
    });
}

TEST_F(r8c_test, the_interrupt_makes_the_device_readable_until_a_read_covers_register_2) {
    tty_run(*this, [] {
        int fd = r8c_stack();
        uint8_t buf[8];
        EXPECT_FALSE(readable(fd));
        // The event value shows up in register 2, as the check below reads it.
        r8c_raise_event(0x40);  // enabled in register 56 after the R8C's start
        // One tick lets the interrupt be delivered before the poll.
        cyg_thread_delay(1);
        EXPECT_TRUE(readable(fd));
        dlseek(fd, 3, 0);
        ASSERT_EQ(dread(fd, buf, 8), 8);
        // Registers 3 to 10 do not include register 2, so the device stays readable. Only the
        // later read of 0 to 3 clears it.
        EXPECT_TRUE(readable(fd)) << "registers 3 to 10 leave it";
        dlseek(fd, 0, 0);
        ASSERT_EQ(dread(fd, buf, 4), 4);
        EXPECT_EQ(buf[2], 0x40);
        EXPECT_FALSE(readable(fd)) << "registers 0 to 3 cleared it";
    });
}

// Helper thread: after 100 ticks it stores 0x5A in register 78 and then raises the event that the
// main body's one-byte read waits for.
static void *raise_later(void *) {
    cyg_thread_delay(100);
    r8c_set_reg(78, 0x5A);
    r8c_raise_event(0x80);
    return nullptr;
}

TEST_F(r8c_test, a_one_byte_read_of_register_78_waits_for_the_interrupt) {
    tty_run(*this, [] {
        int fd = r8c_stack();
        static pthread_attr_t attr = {HARNESS_PRIORITY, 8192, TASK_KIND_USER, nullptr, nullptr};
        pthread_t h;
        ASSERT_EQ(pthread_create(&h, &attr, raise_later, nullptr), 0);
        uint32_t t0 = now();
        uint8_t b = 0;
        dlseek(fd, 78, 0);
        // The read blocks until the helper's interrupt. So at least 100 ms pass, and the byte is
        // the value the helper stored just before.
        EXPECT_EQ(dread(fd, &b, 1), 1);
        EXPECT_GE(now() - t0, 100u);
        EXPECT_EQ(b, 0x5A);
    });
}

TEST_F(r8c_test, set_lines_through_the_window_restarts_the_supervisor) {
    tty_run(*this, [] {
        int fd = r8c_stack();
        int starts = r8c_get_state().starts;
        // Clearing the flag means a set bit read later can only come from a new start.
        r8c_set_reg(R8C_REG_FLG_START, 0);
        EXPECT_EQ(dioctl(fd, TTY_SET_LINES, 2), 0);
        // Waits the model's start time, converted from ns to ms ticks, plus one tick to cover the
        // rounding down.
        cyg_thread_delay(R8C_START_NS / 1000000 + 1);
        EXPECT_EQ(r8c_get_state().starts, starts + 1);
        uint8_t flg = 0;
        dlseek(fd, R8C_REG_FLG_START, 0);
        EXPECT_EQ(dread(fd, &flg, 1), 1);
        EXPECT_EQ(flg & 1, 1) << "the supervisor reports its restart";
        // DEV_UNLINK reports -1, yet the next read fails, so the link is removed anyway.
        EXPECT_EQ(dioctl(fd, DEV_UNLINK), -1);
        EXPECT_EQ(dread(fd, &flg, 1), -1) << "the link is gone all the same";
    });
}

TEST_F(r8c_test, a_supervisor_held_in_reset_fails_a_read_after_two_seconds) {
    tty_run(*this, [] {
        int fd = r8c_stack();
        // Per the comment, setting bit 1 at this PIO offset drives PC1 low so the R8C never
        // answers.
        hw_write32(0xFFFFF800 + 0x34, 1u << 1);  // PC1 low: held in reset
        uint8_t buf[4];
        uint32_t t0 = now();
        EXPECT_EQ(dread(fd, buf, 4), -1);
        // The read gives up after its two-second wait; the upper bound allows 100 ms of slack.
        EXPECT_GE(now() - t0, 2000u);
        EXPECT_LE(now() - t0, 2100u);
        EXPECT_EQ(dlseek(fd, 0, 1), 0) << "the position stays";
    });
}

// A supervisor that answers every read request with more registers than asked: 200.
static int s_rogue_count;
// Toggles PC6 on each received byte and answers only on every third byte, when the count is a
// multiple of 3.
static void rogue_receive(void *, uint8_t, uint64_t at_ns) {
    static bool level = true;
    level = !level;
    pio_drive(PIO_C, 6, level ? pio_pull::high : pio_pull::low);
    if (++s_rogue_count % 3)
        return;
    // The reply is 'y', a count of 200, then the values 0 to 199: 202 bytes in all. It is sent
    // 200000 ns after the byte that triggered it.
    uint8_t reply[202] = {'y', 200};
    for (int i = 0; i < 200; i++)
        reply[2 + i] = (uint8_t)i;
    serial_send(serial_port::us2, reply, sizeof reply, at_ns + 200000);
}
// The peer runs at the R8C link rate and has only a receive callback.
static const serial_peer s_rogue = {nullptr, R8C_LINK_RATE, rogue_receive, nullptr, nullptr};

TEST_F(r8c_test, an_answer_longer_than_asked_and_than_the_scratch_buffer_is_read_away_and_refused) {
    tty_run(*this, [] {
        int fd = r8c_stack();
        // Connecting after r8c_stack lets the stack start normally; this peer then takes the
        // USART2 line.
        serial_connect(serial_port::us2, &s_rogue);
        uint8_t buf[16];
        memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(dread(fd, buf, 4), -1);
        // A 4-byte read that gets 200 registers fails. buf[4] keeping its 0xEE fill shows nothing
        // was copied past the 4 bytes asked for.
        EXPECT_EQ(buf[4], 0xEE) << "nothing copied beyond what was asked";
        EXPECT_EQ(dlseek(fd, 0, 1), 0);
    });
}

}  // namespace korvex
