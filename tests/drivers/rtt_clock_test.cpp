// rtt0 and the kernel's clock device: seconds counted on the virtual clock, a set time kept
// as the offset in the backup register and found again at the next power-on, the wrap, the
// refused lengths and seeks, and the order rtc0, rtc1, rtt0 in which the kernel's clock looks.
#include "bus.h"
#include "drivers/rtt/dev_rtt.h"
#include "fs/vfs.h"
#include "kernel/ktime.h"
#include "rtt_test_util.h"

namespace korvex {

using rtt_test = rtt_fixture;

// Bus addresses of the timer's mode and value registers and of the first backup register, which
// the tests read directly to check what the driver left in the hardware.
constexpr uint32_t RTT_MR = 0xFFFFFD20, RTT_VR = 0xFFFFFD28, GPBR0 = 0xFFFFFD50;
// The reset controller's control register; writing the key word used below restarts the processor
// and ends the power-on.
constexpr uint32_t RSTC_CR = 0xFFFFFD00;

// Reads the current seconds as one 4-byte transfer; a failed read leaves s at 0 and records a test
// failure instead of stopping the test.
static uint32_t rtt_now(int fd) {
    uint32_t s = 0;
    EXPECT_EQ(dread(fd, &s, 4), 4);
    return s;
}

static void rtt_set(int fd, uint32_t s) { EXPECT_EQ(dwrite(fd, &s, 4), 4); }

TEST_F(rtt_test, seconds_advance_with_the_virtual_clock_from_the_time_set) {
    rtt_power_on(*this, [] {
        EXPECT_EQ(hw_read32(RTT_MR), 0x8000u) << "one count a second, no interrupts";
        int fd = dopen("/dev/rtt0", OPEN_READ | OPEN_WRITE);
        ASSERT_GE(fd, 0);
        rtt_set(fd, 1700000000);
        EXPECT_EQ(rtt_now(fd), 1700000000u);
        // The driver keeps the set time as an offset from the raw counter: the backup register
        // holds the written seconds minus the counter value at the same moment, so counter plus
        // offset gives back the time.
        EXPECT_EQ(hw_read32(GPBR0), 1700000000u - hw_read32(RTT_VR));
        for (uint32_t n : {1u, 3u, 60u}) {
            uint32_t before = rtt_now(fd);
            // Each wait is n whole seconds of virtual time, so the count must rise by exactly n:
            // 1, then 3, then 60.
            rtt_wait_ms(n * 1000);
            EXPECT_EQ(rtt_now(fd), before + n) << n << " s later";
        }
        // Zero is an ordinary time here, not a "not set" value: the count restarts from it and
        // advances as usual.
        rtt_set(fd, 0);
        EXPECT_EQ(rtt_now(fd), 0u);
        rtt_wait_ms(2000);
        EXPECT_EQ(rtt_now(fd), 2u) << "writing 0 counts from 0";
    });
    EXPECT_TRUE(rtt_ends.empty());
}

TEST_F(rtt_test, the_count_wraps_past_two_to_the_32) {
    rtt_power_on(*this, [] {
        int fd = dopen("/dev/rtt0", OPEN_READ | OPEN_WRITE);
        // The count is 32 bits wide and wraps: 0xFFFFFFFF plus 3 seconds passes 0 and 1 and lands
        // on 2.
        rtt_set(fd, 0xFFFFFFFF);
        rtt_wait_ms(3000);
        EXPECT_EQ(rtt_now(fd), 2u);
    });
}

TEST_F(rtt_test, lengths_other_than_four_and_seeks_fail_and_leave_the_offset) {
    rtt_power_on(*this, [] {
        int fd = dopen("/dev/rtt0", OPEN_READ | OPEN_WRITE);
        rtt_set(fd, 1234);
        // The offset is captured before the bad transfers so the later check proves none of them
        // wrote it.
        uint32_t offset = hw_read32(GPBR0);
        uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // Only a length of exactly 4 is accepted; zero, shorter and longer lengths must each fail
        // in both directions.
        for (int n : {0, 2, 3, 5, 8}) {
            EXPECT_EQ(dread(fd, buf, n), -1) << n;
            EXPECT_EQ(dwrite(fd, buf, n), -1) << n;
        }
        EXPECT_EQ(hw_read32(GPBR0), offset);
        EXPECT_EQ(dlseek(fd, 0, 0), -1);
        // No virtual time passes in this test, so the time read back is still exactly the one set.
        EXPECT_EQ(rtt_now(fd), 1234u);
    });
}

// The time set in one power-on, read in the next: the load never restarts the timer, so the
// battery-backed count and offset carry it over (virtual time: the board was off for no time).
TEST_F(rtt_test, a_set_time_is_kept_in_the_backup_domain_across_a_restart) {
    rtt_power_on(*this, [] {
        int fd = dopen("/dev/rtt0", OPEN_WRITE);
        rtt_set(fd, 1700000000);
        rtt_wait_ms(3000);
        hw_write32(RSTC_CR, 0xA5000001);  // the processor restarts
    });
    ASSERT_EQ(rtt_ends.size(), 1u);
    // The counter and offset are read from the state file on the host at offsets 16 and 32; their
    // sum is the set time plus the 3 seconds waited.
    uint32_t vr = rtt_state_word(*this, STATE_RTT, 16), offset = rtt_state_word(*this, STATE_RTT, 32);
    EXPECT_EQ(vr + offset, 1700000003u) << "counter and offset in rtt.bin";
    rtt_power_on(*this, [] {
        int fd = dopen("/dev/rtt0", OPEN_READ);
        EXPECT_EQ(rtt_now(fd), 1700000003u);
        rtt_wait_ms(2000);
        EXPECT_EQ(rtt_now(fd), 1700000005u);
    });
}

TEST_F(rtt_test, the_kernel_clock_stores_the_set_time_in_rtt0_and_finds_it_at_start_up) {
    rtt_power_on(*this, [] {
        kernel_clock_device = &dev_clock_ops;
        timeval tv = {951782400, 0};
        // With kernel_clock_device pointing at the device clock operations, setting the kernel
        // time also writes the seconds to rtt0.
        EXPECT_EQ(kernel_settimeofday(&tv, nullptr), 0);
        int fd = dopen("/dev/rtt0", OPEN_READ);
        EXPECT_EQ(rtt_now(fd), 951782400u);
        dclose(fd);
        rtt_wait_ms(5000);
        // The boot time is zeroed first so the check below proves kernel_clock_init wrote it from
        // rtt0, which by now reads the set time plus the 5 seconds waited.
        kernel_boot_time = {0, 0};
        EXPECT_EQ(kernel_clock_init(), 0);
        EXPECT_EQ(kernel_boot_time.tv_sec, 951782405);
        EXPECT_EQ(kernel_boot_time.tv_usec, 0);
        // Cleared before the power-on ends so the next test starts with no clock device.
        kernel_clock_device = nullptr;
    });
}

static int rtt_refuse_open(int16_t, uint32_t) { return -1; }

TEST_F(rtt_test, when_no_clock_device_opens_the_kernel_clock_fails_and_keeps_the_base) {
    const device_desc *saved = device_table[DEV_RTT0];
    static device_desc refusing;
    // Copy of the real rtt0 row with only open swapped: the start-up still calls this row's load
    // and makes its node, so those must keep working.
    refusing = *saved;
    refusing.open = rtt_refuse_open;
    device_table[DEV_RTT0] = &refusing;
    rtt_power_on(*this, [] {
        kernel_clock_device = &dev_clock_ops;
        timeval tv = {1000, 0};
        // The device write fails, so the call returns -1, yet the running time is still set, as
        // checked next.
        EXPECT_EQ(kernel_settimeofday(&tv, nullptr), -1);
        timeval now;
        kernel_gettimeofday(&now, nullptr);
        EXPECT_EQ(now.tv_sec, 1000) << "the running time is set all the same";
        kernel_boot_time = {7, 0};
        // A failed start-up read leaves the boot time as it was, 7 here.
        EXPECT_EQ(kernel_clock_init(), -1);
        EXPECT_EQ(kernel_boot_time.tv_sec, 7);
        kernel_clock_device = nullptr;
    });
    // Puts the real row back so later tests see rtt0 as usual.
    device_table[DEV_RTT0] = saved;
}

// A real-time-clock device in an empty row, published as "/dev/rtc1": the kernel's clock uses
// it before rtt0, as broken-down time through its extra operations.
static rtc_time s_rtc;
static int32_t s_rtc_set_length;
// Keeps the broken-down time and the length the kernel passed so the test can check both.
static int rtc_set(int16_t, rtc_time *t, int32_t length) {
    s_rtc = *t;
    s_rtc_set_length = length;
    return 0;
}
// Copies the stored time back for the length asked for.
static int rtc_get(int16_t, rtc_time *t, int32_t length) {
    memcpy(t, &s_rtc, (size_t)length);
    return 0;
}
static int rtc_open(int16_t, uint32_t) { return 0; }
static const rtc_extra s_rtc_extra = {rtc_set, rtc_get};
static const device_desc s_rtc_desc = [] {
    device_desc d{};
    d.name = "rtc1\0";
    d.kind = NODE_BLOCK;
    d.open = rtc_open;
    d.extra = &s_rtc_extra;
    return d;
}();

TEST_F(rtt_test, an_rtc_device_takes_precedence_and_gets_broken_down_time) {
    const device_desc *saved = device_table[DEV_RAM];
    // The RAM device's row is borrowed for the fake clock and put back after the power-on.
    device_table[DEV_RAM] = &s_rtc_desc;
    s_rtc = {};
    rtt_power_on(*this, [] {
        kernel_clock_device = &dev_clock_ops;
        // The start-up makes nodes only for cpu and rtt0, so the fake clock's node is made here by
        // hand.
        ASSERT_EQ(vfs_mknod("/dev/rtc1", NODE_BLOCK, DEV_RAM), 0);
        int fd = dopen("/dev/rtt0", OPEN_WRITE);
        // rtt0 is set to 5 so that the later read shows the kernel time went to rtc1 only.
        rtt_set(fd, 5);
        dclose(fd);
        // 3723 seconds past the base is 1 h 2 min 3 s (3600 + 120 + 3), which the hour, min and
        // sec fields must show.
        timeval tv = {951782400 + 3723, 0};  // 2000-02-29 01:02:03
        EXPECT_EQ(kernel_settimeofday(&tv, nullptr), 0);
        EXPECT_EQ(s_rtc_set_length, 8);
        EXPECT_EQ(s_rtc.sec, 3);
        EXPECT_EQ(s_rtc.min, 2);
        EXPECT_EQ(s_rtc.hour, 1);
        EXPECT_EQ(s_rtc.mday, 29);
        // mon and year count as in struct tm: months from 0 and years from 1900.
        EXPECT_EQ(s_rtc.mon, 1);
        EXPECT_EQ(s_rtc.year, 100);
        fd = dopen("/dev/rtt0", OPEN_READ);
        EXPECT_EQ(rtt_now(fd), 5u) << "rtt0 untouched";
        kernel_boot_time = {0, 0};
        EXPECT_EQ(kernel_clock_init(), 0);
        // The start-up time now comes from rtc1, not from rtt0's 5.
        EXPECT_EQ(kernel_boot_time.tv_sec, 951782400 + 3723);
        kernel_clock_device = nullptr;
    });
    device_table[DEV_RAM] = saved;
}

}  // namespace korvex
