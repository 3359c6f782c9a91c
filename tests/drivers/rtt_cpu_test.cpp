// cpu: the watchdog requests on the watchdog's registers and in virtual time, the boot mailbox
// across a restart, the refused transfers and requests, and the seek arithmetic.
#include "bus.h"
#include "drivers/cpu/dev_cpu.h"
#include "rtt_test_util.h"

namespace korvex {

using cpu_test = rtt_fixture;

// Bus addresses of the watchdog mode register, the reset controller and the interrupt controller's
// debug control register.
constexpr uint32_t WDT_MR = 0xFFFFFD44, RSTC_CR = 0xFFFFFD00, AIC_DCR = 0xFFFFF138;

TEST_F(cpu_test, watchdog_requests_write_the_documented_mode_words) {
    rtt_power_on(*this, [] {
        EXPECT_EQ(hw_read32(AIC_DCR), 0u) << "the load clears the debug control";
        int fd = dopen("/dev/cpu", OPEN_WRITE);
        ASSERT_GE(fd, 0);
        // Each case gives a request, its argument and the mode word the watchdog register must
        // hold afterwards.
        struct {
            uint32_t request;
            intptr_t t;
            uint32_t mode;
        } cases[] = {{CPU_WDT_ON, 256, 0x01002100},  {CPU_WDT_ON, 1, 0x00012001},
                     {CPU_WDT_ON, 4095, 0x0FFF2FFF}, {CPU_WDT_ON, 5000, 0x0FFF2FFF},
                     {CPU_WDT_OFF, 0, 0x00008000}};
        // The 5000 case yields the same word as 4095, so periods past 4095 are clamped; the off
        // request writes 0x8000 whatever its argument.
        for (auto &c : cases) {
            EXPECT_EQ(dioctl(fd, (int)c.request, c.t), 0) << c.t;
            EXPECT_EQ(hw_read32(WDT_MR), c.mode) << c.request << " " << c.t;
        }
        dclose(fd);
    });
    EXPECT_TRUE(rtt_ends.empty());
}

TEST_F(cpu_test, an_armed_watchdog_resets_the_board_only_when_no_kick_comes_within_its_period) {
    rtt_power_on(*this, [] {
        int fd = dopen("/dev/cpu", OPEN_WRITE);
        ASSERT_EQ(dioctl(fd, CPU_WDT_ON, 256), 0);  // one second
        // Ten kicks 600 ms apart span 6 s, far past one period, but each gap is shorter than a
        // second, so no reset may come.
        for (int i = 0; i < 10; i++) {
            rtt_wait_ms(600);
            ASSERT_EQ(dioctl(fd, CPU_WDT_KICK), 0);
        }
        EXPECT_TRUE(rtt_ends.empty()) << "kicked every 0.6 s";
        ASSERT_EQ(dioctl(fd, CPU_WDT_OFF), 0);
        rtt_wait_ms(5000);
        EXPECT_TRUE(rtt_ends.empty()) << "disarmed";
        ASSERT_EQ(dioctl(fd, CPU_WDT_ON, 256), 0);
        // With no kick for two seconds the watchdog ends the power-on inside this wait, the exit
        // hook stops the CPU, and the failure line is never reached.
        rtt_wait_ms(2000);
        ADD_FAILURE() << "the watchdog did not reset the board";
    });
    // Exactly one end is recorded, and its reason is the watchdog, not a restart.
    ASSERT_EQ(rtt_ends.size(), 1u);
    EXPECT_EQ(rtt_ends[0], board_exit_reason::watchdog);
}

TEST_F(cpu_test, a_boot_value_left_before_a_restart_is_in_the_mailbox_after_it) {
    rtt_power_on(*this, [] {
        int fd = dopen("/dev/cpu", OPEN_WRITE);
        // Setting a boot value writes the marker word at the mailbox and the value in the word
        // after it.
        ASSERT_EQ(dioctl(fd, CPU_SET_BOOT, 0x10100000), 0);
        EXPECT_EQ(hw_read32(CPU_MAILBOX), 0xAABBCCDDu);
        EXPECT_EQ(hw_read32(CPU_MAILBOX + 4), 0x10100000u);
        hw_write32(RSTC_CR, 0xA5000001);  // as BOARD_RESET does: the processor restarts
        ADD_FAILURE() << "the reset did not end the power-on";
    });
    ASSERT_EQ(rtt_ends.size(), 1u);
    EXPECT_EQ(rtt_ends[0], board_exit_reason::restart);
    // The mailbox reaches the state file as the marker at offset 0 and the value at offset 4.
    EXPECT_EQ(rtt_state_word(*this, STATE_MAILBOX, 0), BOOT_MAILBOX_MARKER);
    EXPECT_EQ(rtt_state_word(*this, STATE_MAILBOX, 4), 0x10100000u);
    // Cleared so the check after the second power-on sees only that power-on's ends.
    rtt_ends.clear();
    rtt_power_on(*this, [] {
        EXPECT_EQ(hw_read32(CPU_MAILBOX), 0xAABBCCDDu) << "the driver's load keeps the mailbox";
        EXPECT_EQ(hw_read32(CPU_MAILBOX + 4), 0x10100000u);
    });
    EXPECT_TRUE(rtt_ends.empty());
}

TEST_F(cpu_test, transfers_unknown_requests_and_links_fail_and_change_nothing) {
    rtt_power_on(*this, [] {
        int fd = dopen("/dev/cpu", OPEN_READ | OPEN_WRITE);
        ASSERT_GE(fd, 0);
        // The watchdog is turned off first so its mode word, 0x8000, is known before the failing
        // calls, and the check below shows none of them changed it.
        ASSERT_EQ(dioctl(fd, CPU_WDT_OFF), 0);
        char buf[4] = {};
        EXPECT_EQ(dread(fd, buf, 4), -1);
        EXPECT_EQ(dwrite(fd, buf, 4), -1);
        EXPECT_EQ(dioctl(fd, 7), -1);
        int one = 1;
        EXPECT_EQ(dioctl(fd, DEV_NONBLOCK, (intptr_t)&one), -1);
        int other = dopen("/dev/cpu", OPEN_READ | OPEN_WRITE);
        // Linking cpu to another descriptor is refused, and the entry keeps -1 as its lower read
        // and write descriptors.
        EXPECT_EQ(dioctl(fd, DEV_LINK, other), -1);
        EXPECT_EQ(entry_of(fd).lower_read, -1);
        EXPECT_EQ(entry_of(fd).lower_write, -1);
        EXPECT_EQ(hw_read32(WDT_MR), 0x8000u);
        // A fresh state folder with no boot value set leaves the mailbox at 0.
        EXPECT_EQ(hw_read32(CPU_MAILBOX), 0u);
    });
    EXPECT_TRUE(rtt_ends.empty());
}

TEST_F(cpu_test, seek_sets_moves_forward_or_moves_back_and_ignores_other_whences) {
    rtt_power_on(*this, [] {
        int fd = dopen("/dev/cpu", OPEN_WRITE);
        struct {
            int offset, whence, want;
        } cases[] = {{100, 0, 100}, {10, 2, 90}, {5, 1, 95}, {7, 3, 95}, {0, 0, 0}};
        // The cases run in order on one position: whence 0 sets 100, whence 2 moves back 10 to 90,
        // whence 1 moves forward 5 to 95, whence 3 is ignored and returns 95, and whence 0 with 0
        // sets it back to 0.
        for (auto &c : cases)
            EXPECT_EQ(dlseek(fd, c.offset, c.whence), c.want) << c.offset << " " << c.whence;
    });
}

}  // namespace korvex
