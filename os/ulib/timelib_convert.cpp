// Seconds since 1970 to broken-down time and back, without a zone.
//
// Worked examples: 0 is 1970-01-01 00:00:00, a Thursday, day of year 0; 951782400 is
// 2000-02-29 00:00:00, a Tuesday, day of year 59. mktime gives those back; it works in 64 bits,
// so fields far outside their ranges carry over without overflow, and a result that a signed
// 32-bit count cannot hold (before 1970 or after 2038-01-19 03:14:07) is -1.

#include <cstdint>

#include "ulib/timelib.h"
#include "ulib/timelib_names.h"

namespace korvex {

const uint8_t time_month_days[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                        {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

namespace {

constexpr int32_t DAY_SECONDS = 86400;

int64_t floor_div(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int year_days(int64_t year)
{
    return time_is_leap(year) ? 366 : 365;
}

} // namespace

void time_to_tm(tm *out, const time_t *seconds, int32_t offset)
{
    if (out == nullptr || seconds == nullptr)
        return;
    int64_t days = *seconds / DAY_SECONDS;
    int64_t sod = *seconds % DAY_SECONDS + int64_t(offset);
    int64_t shift = floor_div(sod, DAY_SECONDS);   // back into 0..86399 by whole days
    days += shift;
    sod -= shift * DAY_SECONDS;

    out->tm_hour = int32_t(sod / 3600);
    out->tm_min = int32_t(sod % 3600 / 60);
    out->tm_sec = int32_t(sod % 60);
    int32_t wday = int32_t((days + 4) % 7);   // 1970-01-01 was a Thursday
    out->tm_wday = wday < 0 ? wday + 7 : wday;

    int64_t year = 1970;
    while (days >= year_days(year))
        days -= year_days(year++);
    while (days < 0)
        days += year_days(--year);
    out->tm_year = int32_t(year - 1900);
    out->tm_yday = int32_t(days);

    const uint8_t *lengths = time_month_days[time_is_leap(year)];
    int month = 0;
    while (days >= lengths[month])
        days -= lengths[month++];
    out->tm_mon = month;
    out->tm_mday = int32_t(days + 1);
    out->tm_isdst = -1;
}

tm *gmtime_r(const time_t *seconds, tm *out)
{
    if (out == nullptr || seconds == nullptr)
        return nullptr;
    time_to_tm(out, seconds, 0);
    return out;
}

time_t mktime(const tm *t)
{
    if (t == nullptr)
        return -1;
    int64_t year = int64_t(t->tm_year) + t->tm_mon / 12 + 1900;
    int32_t month = t->tm_mon % 12;
    if (month < 0) {
        month += 12;
        year--;
    }
    int64_t before_month = 0;
    for (int m = 0; m < month; m++)
        before_month += time_month_days[time_is_leap(year)][m];
    int64_t y = year - 1;
    int64_t days = 365 * y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400) +
                   t->tm_mday + before_month - 719163;
    int64_t sod = (int64_t(t->tm_hour) * 60 + t->tm_min) * 60 + t->tm_sec;
    int64_t total = days * DAY_SECONDS + sod;
    if (total < 0 || total > INT32_MAX)
        return -1;
    return time_t(total);
}

} // namespace korvex
