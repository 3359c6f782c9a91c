// The board device: tones, identifier, co-processor resets, heartbeat, reset and power-off.
#include "bus.h"
#include "display_test_util.h"
#include "drivers/board/dev_board.h"

namespace korvex {

using board_dev_test = display_fixture;

// Timer channel 2 registers the beep programs, read back through hw_read32.
constexpr uint32_t TC2_RA = 0xFFFA0094, TC2_RC = 0xFFFA009C, TC2_CMR = 0xFFFA0084;

TEST_F(board_dev_test, a_beep_programs_the_timer_sounds_and_ends_with_pb14_low) {
    display_run(*this, [] {
        int fd = dopen("/dev/board", OPEN_READ | OPEN_WRITE);
        board_beep b{800, 500, 3};
        EXPECT_EQ(dioctl(fd, BOARD_BEEP, (intptr_t)&b), 0);
        // At 800 Hz the period register reads 54230 and the compare register a quarter of it.
        EXPECT_EQ(hw_read32(TC2_RC), 54230u);
        EXPECT_EQ(hw_read32(TC2_RA), 54230u / 4);
        EXPECT_EQ(hw_read32(TC2_CMR), 0x4FC400u);
        // 520 ticks covers the 500 ms tone with margin.
        cyg_thread_delay(520);
        EXPECT_FALSE(pio_level(PIO_B, 14));
        EXPECT_FALSE(buzzer_is_sounding());
        buzzer_tone t[2];
        // Exactly one tone was heard, close to 500 ms long.
        ASSERT_EQ(buzzer_tones(t, 2), 1);
        EXPECT_EQ(t[0].hz, 800u);
        EXPECT_NEAR((double)t[0].length_ms, 500.0, 3.0);
        // A null beep argument is refused.
        EXPECT_EQ(dioctl(fd, BOARD_BEEP, 0), -1);
    });
}

TEST_F(board_dev_test, the_divider_follows_the_frequency) {
    display_run(*this, [] {
        int fd = dopen("/dev/board", OPEN_WRITE);
        struct {
            uint32_t hz, selection, rc;
        } cases[] = {{2000, 0, 21692}, {440, 1, 24650}, {30, 2, 65535}};
        for (auto &c : cases) {
            // The first two fields are then corrected: duration 0 keeps the tone playing.
            board_beep b{c.hz, -1, 3};
            b.duration = 0;
            dioctl(fd, BOARD_BEEP, (intptr_t)&b);
            // The clock selection in the low three bits rises as the frequency falls, and at 30 Hz
            // the period register stops at 65535.
            EXPECT_EQ(hw_read32(TC2_CMR) & 7, c.selection) << c.hz;
            EXPECT_EQ(hw_read32(TC2_RC), c.rc) << c.hz;
        }
        cyg_thread_delay(50);
        EXPECT_TRUE(buzzer_is_sounding()) << "duration 0 keeps playing";
        // Duration -1 ends the running tone, as the checks after it show.
        board_beep stop{440, -1, 3};
        dioctl(fd, BOARD_BEEP, (intptr_t)&stop);
        cyg_thread_delay(100);  // the buzzer hears the end after a few of its periods
        EXPECT_FALSE(buzzer_is_sounding());
        EXPECT_FALSE(pio_level(PIO_B, 14));
        board_beep zero{0, 100, 3};
        // Frequency 0 succeeds without sounding, and PB14 stays low.
        EXPECT_EQ(dioctl(fd, BOARD_BEEP, (intptr_t)&zero), 0) << "frequency 0: silence";
        EXPECT_FALSE(pio_level(PIO_B, 14));
    });
}

TEST_F(board_dev_test, requests_lines_and_identifier) {
    display_run(*this, [] {
        int fd = dopen("/dev/board", OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK);
        int id = -1;
        EXPECT_EQ(dioctl(fd, BOARD_GET_ID, (intptr_t)&id), 0);
        EXPECT_EQ(id, BOARD_ID_STRAPS);
        EXPECT_EQ(dev_board_read_id(), BOARD_ID_STRAPS);
        // Power-save-on is refused while standby succeeds.
        EXPECT_EQ(dioctl(fd, BOARD_POWER_SAVE_ON), -1);
        EXPECT_EQ(dioctl(fd, BOARD_STANDBY), 0);
        // An argument of 0 is refused and 5 accepted.
        EXPECT_EQ(dioctl(fd, BOARD_ARG_CHECK, 0), -1);
        EXPECT_EQ(dioctl(fd, BOARD_ARG_CHECK, 5), 0);
        EXPECT_TRUE(pio_level(PIO_A, 25));
        dioctl(fd, BOARD_PA25_LOW);
        EXPECT_FALSE(pio_level(PIO_A, 25));
        uint32_t t0 = now();
        // The co-processor reset takes 400 ticks and leaves PB22 high.
        EXPECT_EQ(dioctl(fd, BOARD_M16C_RESET), 0);
        EXPECT_EQ(now() - t0, 400u);
        EXPECT_TRUE(pio_level(PIO_B, 22));
        dioctl(fd, BOARD_M16C_HOLD);
        EXPECT_FALSE(pio_level(PIO_B, 22));
        dioctl(fd, BOARD_R8C_HOLD);
        EXPECT_FALSE(pio_level(PIO_C, 1));
        uint8_t b;
        // The board device takes no reads or writes.
        EXPECT_EQ(dread(fd, &b, 1), -1);
        EXPECT_EQ(dwrite(fd, &b, 1), -1);
    });
}

TEST_F(board_dev_test, the_heartbeat_toggles_pc4_every_100_ms) {
    display_run(*this, [] {
        // The heartbeat level flips after 100 ticks and is back after 200.
        bool first = pio_level(PIO_C, 4);
        cyg_thread_delay(100);
        EXPECT_NE(pio_level(PIO_C, 4), first);
        cyg_thread_delay(100);
        EXPECT_EQ(pio_level(PIO_C, 4), first);
    });
}

TEST_F(board_dev_test, reset_ends_the_power_on_with_a_restart) {
    display_run(*this, [] {
        int fd = dopen("/dev/board", OPEN_WRITE);
        // BOARD_RESET does not return; display_run records why the power-on ended in display_ends.
        dioctl(fd, BOARD_RESET);
        ADD_FAILURE() << "BOARD_RESET returned";
    });
    ASSERT_EQ(display_ends.size(), 1u);
    EXPECT_EQ(display_ends[0], board_exit_reason::restart);
}

TEST_F(board_dev_test, shutdown_ends_the_power_on_with_power_off) {
    display_run(*this, [] {
        int fd = dopen("/dev/board", OPEN_WRITE);
        dioctl(fd, BOARD_SHUTDOWN);
        ADD_FAILURE() << "the board kept running";
    });
    ASSERT_EQ(display_ends.size(), 1u);
    EXPECT_EQ(display_ends[0], board_exit_reason::power_off);
}

}  // namespace korvex
