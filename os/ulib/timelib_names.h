#pragma once
// Private to the time library: the calendar tables that the conversions and the text forms
// share.

#include <cstdint>

namespace korvex {

extern const uint8_t time_month_days[2][12];   // [leap][month]
extern const char *const time_day_abbr[7];     // "Sun" .. "Sat"
extern const char *const time_day_full[7];     // "Sunday" .. "Saturday"
extern const char *const time_month_abbr[12];  // "Jan" .. "Dec"
extern const char *const time_month_full[12];  // "January" .. "December"

// Divisible by 4 and not by 100, or by 400.
inline bool time_is_leap(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace korvex
