#pragma once
// The time records of the time calls and the user time library.
//
// Time is a signed 32-bit count of seconds since 1970-01-01 00:00:00; times after
// 2038-01-19 03:14:07 do not exist for this system (they wrap to before 1970). The library
// runs in the calling program and keeps no state, except the one static buffer of ctime and
// the one static record of localtime, which all tasks share. Local time is universal time
// shifted by the zone's minutes west, which nothing in the system sets (it stays 0).

#include <cstddef>
#include <cstdint>

namespace korvex {

using time_t = int32_t;

// Broken-down time. The conversions set tm_isdst to -1.
struct tm {
    int32_t tm_sec;   // 0-59
    int32_t tm_min;   // 0-59
    int32_t tm_hour;  // 0-23
    int32_t tm_mday;  // 1-31
    int32_t tm_mon;   // 0-11
    int32_t tm_year;  // years since 1900
    int32_t tm_wday;  // 0-6, 0 = Sunday
    int32_t tm_yday;  // 0-365
    int32_t tm_isdst;
};
static_assert(sizeof(tm) == 36, "nine words");

struct timeval {
    int32_t tv_sec;
    int32_t tv_usec;  // not necessarily normalised: may be negative or above 999999
};
static_assert(sizeof(timeval) == 8, "two words");

struct timezone {
    int32_t tz_minuteswest;
    int32_t tz_dsttime;
};
static_assert(sizeof(timezone) == 8, "two words");

// Fills *out with the time *seconds shifted by offset seconds (east of Greenwich positive).
void time_to_tm(tm *out, const time_t *seconds, int32_t offset);

// Universal time of *seconds into *out; returns out.
tm *gmtime_r(const time_t *seconds, tm *out);

// Local time of *seconds in a static record shared by every caller (not reentrant).
tm *localtime(const time_t *seconds);

// Seconds since 1970 of the broken-down time *t, whose fields may lie outside their ranges
// (they carry over: day 0 is the last day of the month before). *t is not changed. Returns -1
// for a time before 1970 or after 2038-01-19 03:14:07.
time_t mktime(const tm *t);

// Needed room of asctime_r and ctime_r: "Tue Mar 05 14:07:09 2024\n" and its zero.
constexpr size_t TIME_TEXT_SIZE = 26;

// Writes "Www Mmm dd hh:mm:ss yyyy\n" into buf (TIME_TEXT_SIZE bytes); a day of week or a month
// out of range leaves "Err" in its place. Returns buf.
char *asctime_r(char *buf, const tm *t);

// Local time of *seconds as asctime_r text, in a static buffer (not reentrant), or in buf.
char *ctime(const time_t *seconds);
char *ctime_r(const time_t *seconds, char *buf);

// Formats *t by fmt into buf: at most size - 1 characters and a terminating zero (nothing
// with size 0). Returns the number of characters written, without the zero; text that does
// not fit is cut off, not refused. Conversions: see timelib_format.cpp.
size_t strftime(char *buf, size_t size, const char *fmt, const tm *t);

// Writes the last decimal digit of |n| at pos; returns 1.
int time_put_digit(char *pos, int32_t n);
// Writes |n| mod 100 as two digits at pos, then a terminating zero; returns 2.
int time_put_2digits(char *pos, int32_t n);

} // namespace korvex
