// setup_date.cpp - the date and time texts (setup_date.h).
#include "storage/setup/setup_date.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

void setup_format_date_time(uint32_t clock, char *out, uint32_t format, int16_t with_seconds) {
    if (clock < SETUP_CLOCK_MIN) {
        clock = SETUP_CLOCK_MIN;
        time_t t = (time_t)clock;
        stime(&t);
    }
    time_t seconds = (time_t)clock;
    tm at = *localtime(&seconds);
    // The clock check and the system clock update above run even when out is null; the broken-down
    // time is copied because localtime returns a shared buffer.
    if (!out)
        return;
    int month = at.tm_mon + 1, day = at.tm_mday, year = at.tm_year + 1900;
    bool twelve = format == 0 || format == 1;
    // On the 12-hour clock hour 0 shows as 12 and 13 as 1: tm_hour 13 gives "01" with " PM".
    int hour = twelve ? (at.tm_hour % 12 == 0 ? 12 : at.tm_hour % 12) : at.tm_hour % 24;
    const char *suffix = twelve ? (at.tm_hour >= 12 ? " PM" : " AM") : " ";
    // Each format's layout, with its three date fields in order.
    static const char *const layouts[] = {"%02d-%02d-%02d %02d:%02d", "%02d/%02d/%02d %02d:%02d",
                                          "%02d-%02d-%04d %02d:%02d", "%02d/%02d/%04d %02d:%02d",
                                          "%04d-%02d-%02d %02d:%02d"};
    int short_year = year % 100, long_year = year % 10000;
    // Any format above 3 uses the last layout, "YYYY-MM-DD".
    int f = format <= 3 ? (int)format : 4;
    // Each row orders a layout's three date fields: 2009-02-05 in format 1 gives {5, 2, 9},
    // printed "05/02/09".
    int a[5][3] = {{month, day, short_year}, {day, month, short_year}, {month, day, long_year},
                   {day, month, long_year}, {long_year, month, day}};
    int n = snprintf(out, SETUP_DATE_TEXT_SIZE, layouts[f], a[f][0], a[f][1], a[f][2], hour,
                     (int)at.tm_min);
    // A failed or truncated text gets neither seconds nor suffix.
    if (n < 0 || n >= SETUP_DATE_TEXT_SIZE)
        return;
    if (with_seconds)
        n += snprintf(out + n, (size_t)(SETUP_DATE_TEXT_SIZE - n), ":%02d", (int)at.tm_sec);
    // snprintf returns the length it wanted, so n can pass the buffer's end; the suffix is then
    // left off.
    if (n < SETUP_DATE_TEXT_SIZE)
        snprintf(out + n, (size_t)(SETUP_DATE_TEXT_SIZE - n), "%s", suffix);
}

const char *setup_date_format_name(uint32_t format) {
    static const char *const names[] = {"MM-DD-YY", "DD/MM/YY", "MM-DD-YYYY", "DD/MM/YYYY",
                                        "YYYY-MM-DD"};
    return format < sizeof names / sizeof names[0] ? names[format] : "";
}

const char *setup_clock_format_name(uint32_t format) {
    if (format <= 1)
        return "1..12 AM/PM";
    return format <= 4 ? "0..24" : "";
}

}  // namespace korvex
