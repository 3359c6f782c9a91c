// setup_datetime.cpp - the date and time text of the five date formats, for the status bar's
// clock and the information screen.
//
// Formats 0 and 1 have two-digit years and a 12-hour clock with " AM" / " PM"; 2 to 4 have
// four-digit years and a 24-hour clock followed by one space; any other value prints as 4.
#include "storage/setup/setup.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"
#include "ulib/timelib.h"

namespace korvex {

// The clock never shows a time before 01:00 of the first day.
constexpr uint32_t CLOCK_FIRST = 3600;

void setup_format_date_time(uint32_t clock, char *out, uint32_t format, int16_t with_seconds) {
    if (clock < CLOCK_FIRST) {
        clock = CLOCK_FIRST;
        time_t first = CLOCK_FIRST;
        stime(&first);
    }
    time_t seconds = (time_t)clock;
    const tm *t = localtime(&seconds);
    if (!out || !t)
        return;
    bool twelve = format == 0 || format == 1;
    int hour = twelve ? (t->tm_hour % 12 ? t->tm_hour % 12 : 12) : t->tm_hour % 24;
    const char *suffix = !twelve ? " " : t->tm_hour >= 12 ? " PM" : " AM";
    int year = (int)t->tm_year + 1900, month = (int)t->tm_mon + 1, day = (int)t->tm_mday;
    int minute = (int)t->tm_min;
    constexpr size_t SIZE = SETUP_DATE_TIME_SIZE;
    int n;
    switch (format) {
    case 0: n = snprintf(out, SIZE, "%02d-%02d-%02d %02d:%02d", month, day, year % 100, hour, minute); break;
    case 1: n = snprintf(out, SIZE, "%02d/%02d/%02d %02d:%02d", day, month, year % 100, hour, minute); break;
    case 2: n = snprintf(out, SIZE, "%02d-%02d-%04d %02d:%02d", month, day, year % 10000, hour, minute); break;
    case 3: n = snprintf(out, SIZE, "%02d/%02d/%04d %02d:%02d", day, month, year % 10000, hour, minute); break;
    default: n = snprintf(out, SIZE, "%04d-%02d-%02d %02d:%02d", year % 10000, month, day, hour, minute); break;
    }
    if (n < 0 || n >= (int)SIZE)
        return;
    if (with_seconds)
        snprintf(out + n, SIZE - (size_t)n, ":%02d%s", (int)t->tm_sec, suffix);
    else
        snprintf(out + n, SIZE - (size_t)n, "%s", suffix);
}

}  // namespace korvex
