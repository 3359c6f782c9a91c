// The watchdog: restarts with the key keep the board alive; an underflow or an early restart
// resets it, which ends the power-on with the reason "watchdog".
#include "board_test_util.h"

using board_wdt = board_fixture;

constexpr uint32_t WDT_KICK = 0xA5000001;
constexpr uint32_t WDT_ON_1S = 256 | 256u << 16 | 0x2000;  // the driver's mode for t = 256

TEST_F(board_wdt, the_watchdog_resets_the_board_one_period_after_the_last_restart) {
    struct {
        const char *what;
        uint32_t mr;
        std::vector<uint64_t> kicks;  // ms
        uint32_t kick_value;
        int64_t end_ms;  // -1: the board keeps running
    } cases[] = {
        {"on for a second, never restarted", WDT_ON_1S, {}, WDT_KICK, 1000},
        {"restarted every 500 ms until 3 s", WDT_ON_1S, {500, 1000, 1500, 2000, 2500, 3000},
         WDT_KICK, 4000},
        {"restarts without the key do nothing", WDT_ON_1S, {500}, 0x5A000001, 1000},
        {"16 s at most", 0xFFF | 0xFFFu << 16 | 0x2000, {}, WDT_KICK, 15997},  // 15.996 s
        {"restarted above the delta value: an error", 256 | 128u << 16 | 0x2000, {100},
         WDT_KICK, 100},
        {"disabled", 0x8000, {}, WDT_KICK, -1},
        {"underflow without reset enabled", 256 | 256u << 16, {}, WDT_KICK, -1},
    };
    for (auto &c : cases) {
        power_on();
        g_ends.clear();
        run([&] {
            hw_write32(WDT_MR, c.mr);
            for (uint64_t ms : c.kicks) {
                cyg_thread_delay(ms - now_ms());
                hw_write32(WDT_CR, c.kick_value);
            }
            cyg_thread_delay(20000);
        });
        if (c.end_ms < 0) {
            EXPECT_TRUE(g_ends.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(g_ends.size(), 1u) << c.what;
        EXPECT_EQ(g_ends[0].reason, board_exit_reason::watchdog) << c.what;
        EXPECT_EQ((int64_t)g_ends[0].ms, c.end_ms) << c.what;
    }
}

TEST_F(board_wdt, the_driver_turns_the_watchdog_off_and_on_again) {
    run([] {
        hw_write32(WDT_MR, WDT_ON_1S);
        cyg_thread_delay(900);
        hw_write32(WDT_MR, 0x8000);  // off, then a restart
        hw_write32(WDT_CR, WDT_KICK);
        cyg_thread_delay(5000);
        hw_write32(WDT_MR, WDT_ON_1S);
        cyg_thread_delay(5000);
    });
    ASSERT_EQ(g_ends.size(), 1u);
    // On again at 5900 ms, inside a period of the 256 Hz clock (count 1510.4): the watchdog
    // counts that clock's edges, so the underflow comes at count 1766, 6898.4 ms.
    EXPECT_EQ(g_ends[0].ms, 6899u);
    power_on();
    EXPECT_EQ(hw_read32(RSTC_SR) >> 8 & 7, 2u) << "the next power-on reads a watchdog reset";
}

TEST_F(board_wdt, without_reset_an_underflow_is_flagged_and_interrupts_when_enabled) {
    std::vector<uint32_t> got;
    run([&] {
        hw_write32(WDT_MR, 256 | 256u << 16 | 0x1000);  // interrupt, no reset
        cyg_thread_delay(1500);
        got.push_back(hw_read32(AIC_IPR) >> PID_SYS & 1);
        got.push_back(hw_read32(WDT_SR));
        got.push_back(hw_read32(AIC_IPR) >> PID_SYS & 1);
        got.push_back(hw_read32(WDT_SR));
    });
    std::vector<uint32_t> want = {1, 1, 0, 0};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(g_ends.empty());
}
