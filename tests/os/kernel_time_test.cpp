// Kernel time: setting and reading the clock, the clock device, and the user-side helpers.
#include <gtest/gtest.h>
#include "kernel/ktime.h"
#include "kernel_harness.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

TEST(time_calls, settimeofday_then_gettimeofday_reads_the_time_set_plus_the_time_since) {
    static timeval at106, at112;
    static int set_result;
    static timezone tz{5, 5};
    kernel_harness_run([] {
        // 10500 ticks pass before the set, so the readings show only the time since the set and
        // not the time since boot.
        cyg_thread_delay(10500);
        timeval t{1700000000, 0};
        set_result = settimeofday(&t, nullptr);
        // 100 ticks read back as 100000 microseconds, one tick per millisecond.
        cyg_thread_delay(100);
        // tz is preset to 5, 5 so that its zeroing is visible.
        gettimeofday(&at106, &tz);
        cyg_thread_delay(600);
        gettimeofday(&at112, nullptr);
    });
    EXPECT_EQ(set_result, -1);  // no clock device to keep it: the running time is set anyway
    EXPECT_EQ(at106.tv_sec, 1700000000);
    EXPECT_EQ(at106.tv_usec, 100000);
    EXPECT_EQ(at112.tv_sec, 1700000000);  // 0.7 s after the set, normalised
    EXPECT_EQ(at112.tv_usec, 700000);
    EXPECT_EQ(tz.tz_minuteswest, 0);
    EXPECT_EQ(tz.tz_dsttime, 0);
}

// Starts at -1 so a store that never happens is visible.
int32_t s_stored = -1;
int store(int32_t s) {
    s_stored = s;
    return 0;
}
// The fake device's load reports 1234567 seconds as the kept time.
int load(int32_t *s) {
    *s = 1234567;
    return 0;
}
const clock_device_ops fake_clock = {store, load};

TEST(time_calls, the_clock_device_keeps_the_time_set_and_gives_it_at_start_up) {
    static int set_result, init_result;
    static time_t now;
    kernel_harness_run([] {
        kernel_clock_device = &fake_clock;
        // Init reads 1234567 from the device; 3000 ticks, or 3 s, later time() gives 1234570.
        init_result = kernel_clock_init();
        cyg_thread_delay(3000);
        now = time(nullptr);
        time_t t = 42;
        // stime hands 42 to the device's store, which shows up in s_stored.
        set_result = stime(&t);
    });
    EXPECT_EQ(init_result, 0);
    EXPECT_EQ(now, 1234567 + 3);
    EXPECT_EQ(set_result, 0);
    EXPECT_EQ(s_stored, 42);
}

TEST(time_calls, time_returns_the_seconds_and_stores_them_when_asked) {
    static time_t r1, r2, stored;
    kernel_harness_run([] {
        // A boot time of 500 s plus 2000 ticks, or 2 s, gives 502.
        kernel_boot_time = {500, 0};
        cyg_thread_delay(2000);
        r1 = time(nullptr);
        r2 = time(&stored);
    });
    EXPECT_EQ(r1, 502);
    EXPECT_EQ(r2, 502);
    EXPECT_EQ(stored, 502);
}

TEST(delays, sleep_returns_at_once_and_usleep_waits_whole_milliseconds) {
    // usleep waits whole milliseconds rounded down: 999 microseconds waits 0 ticks, 2500 waits 2,
    // and a negative value waits none.
    struct { long us; uint64_t ticks; } cases[] = {{999, 0}, {2500, 2}, {1000, 1}, {-5, 0}};
    static decltype(cases) *c = &cases;
    static uint64_t took[4], slept;
    static unsigned sleep_r;
    static int usleep_r;
    kernel_harness_run([] {
        for (int i = 0; i < 4; i++) {
            uint64_t t0 = cyg_current_time();
            // The results are ORed together so any nonzero return shows at the end.
            usleep_r |= usleep((*c)[i].us);
            took[i] = cyg_current_time() - t0;
        }
        uint64_t t0 = cyg_current_time();
        // sleep returns its argument unslept and takes 0 ticks.
        sleep_r = sleep(10);
        slept = cyg_current_time() - t0;
    });
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(took[i], cases[i].ticks) << cases[i].us;
    EXPECT_EQ(usleep_r, 0);
    EXPECT_EQ(sleep_r, 10u);
    EXPECT_EQ(slept, 0u);
}

}  // namespace
}  // namespace korvex
