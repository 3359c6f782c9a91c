// Local time in a program task: localtime, ctime and ctime_r read the zone through
// gettimeofday and shift universal time by its minutes west.

#include <cstring>

#include <gtest/gtest.h>

#include "kernel/ktime.h"
#include "kernel_harness.h"
#include "ulib/timelib.h"

namespace korvex {
namespace {

constexpr time_t MOMENT = 1709647629;   // 2024-03-05 14:07:09 UTC, a Tuesday

// One zone setting with the ctime text and the local hour, minute and day of month it must give.
struct local_case {
    int32_t minutes_west;
    const char *text;   // what ctime gives
    int32_t hour, min, mday;
};

TEST(ulib_local_time, local_time_is_universal_time_shifted_by_the_zone)
{
    // A negative minutes_west is east of universal time; -600 adds 10 hours and carries the time
    // past midnight into the next day.
    static const local_case cases[] = {
        {0, "Tue Mar 05 14:07:09 2024\n", 14, 7, 5},
        {-90, "Tue Mar 05 15:37:09 2024\n", 15, 37, 5},   // 90 minutes east
        {600, "Tue Mar 05 04:07:09 2024\n", 4, 7, 5},     // 10 hours west
        {-600, "Wed Mar 06 00:07:09 2024\n", 0, 7, 6},    // over midnight
    };
    // The lambda captures nothing, so its results reach the checks through these statics.
    static char ctime_text[4][TIME_TEXT_SIZE], ctime_r_text[4][TIME_TEXT_SIZE];
    static char *ctime_r_result[4];
    static tm local[4];
    kernel_harness_run([] {
        for (int i = 0; i < 4; i++) {
            kernel_timezone = timezone{cases[i].minutes_west, 0};
            time_t t = MOMENT;
            local[i] = *localtime(&t);
            strcpy(ctime_text[i], ctime(&t));
            ctime_r_result[i] = ctime_r(&t, ctime_r_text[i]);
        }
        // The zone is reset to 0 so later tests see universal time.
        kernel_timezone = timezone{0, 0};
    });
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(ctime_text[i], cases[i].text) << cases[i].minutes_west;
        EXPECT_STREQ(ctime_r_text[i], cases[i].text) << cases[i].minutes_west;
        EXPECT_EQ(ctime_r_result[i], ctime_r_text[i]);
        EXPECT_EQ(local[i].tm_hour, cases[i].hour);
        EXPECT_EQ(local[i].tm_mday, cases[i].mday);
        EXPECT_EQ(local[i].tm_min, cases[i].min);
        // The tm_isdst field must be -1 for every zone.
        EXPECT_EQ(local[i].tm_isdst, -1);
    }
}

TEST(ulib_local_time, localtime_and_ctime_share_one_static_record_each)
{
    // Each call of localtime and ctime overwrites the single record the one before returned, so
    // the pointers compare equal.
    static tm *first, *second;
    static char *text1, *text2;
    kernel_harness_run([] {
        time_t a = 0, b = MOMENT;
        first = localtime(&a);
        second = localtime(&b);
        text1 = ctime(&a);
        text2 = ctime(&b);
    });
    EXPECT_EQ(first, second);
    // tm_year counts years since 1900; the shared record holds the later call's moment.
    EXPECT_EQ(second->tm_year, 124);
    EXPECT_EQ(text1, text2);
    // This expects the zone at 0, which the earlier test restores.
    EXPECT_STREQ(text2, "Tue Mar 05 14:07:09 2024\n");
}

TEST(ulib_local_time, null_arguments_give_null)
{
    static bool all_null;
    kernel_harness_run([] {
        char buf[TIME_TEXT_SIZE];
        time_t t = 0;
        // Each of the four calls with a null argument must return null.
        all_null = localtime(nullptr) == nullptr && ctime(nullptr) == nullptr &&
                   ctime_r(nullptr, buf) == nullptr && ctime_r(&t, nullptr) == nullptr;
    });
    EXPECT_TRUE(all_null);
}

} // namespace
} // namespace korvex
