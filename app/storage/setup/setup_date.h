// setup_date.h - the date and time texts of the instrument in the setup's five date formats:
// 0 "MM-DD-YY" and 1 "DD/MM/YY" with a 12-hour clock, 2 "MM-DD-YYYY", 3 "DD/MM/YYYY" and
// 4 "YYYY-MM-DD" with a 24-hour clock; any other format prints as 4; and the names
// of the formats and of their clock styles, which the information and date pages show.
#pragma once
#include <cstdint>

namespace korvex {

constexpr int SETUP_DATE_TEXT_SIZE = 21;  // the longest text and its terminating zero
constexpr uint32_t SETUP_CLOCK_MIN = 3600;

// The text of a clock value (seconds since 1970) in a date format into out (at least
// SETUP_DATE_TEXT_SIZE bytes; null: only the clock check): date, hour and minute, then
// ":SS" with seconds, then the suffix (" AM"/" PM" on the 12-hour clock, one blank on the
// 24-hour one). A clock below 3600 is taken as 3600 and the system clock is set to it, so no
// time before 01:00 of the first day is ever shown. Example: 2009-02-05 13:07:09 in format 1
// with seconds is "05/02/09 01:07:09 PM"; in format 3 without, "05/02/2009 13:07 ".
void setup_format_date_time(uint32_t clock, char *out, uint32_t format, int16_t with_seconds);
// The name of a date format ("MM-DD-YY" ... "YYYY-MM-DD"); "" for a value outside 0 to 4.
const char *setup_date_format_name(uint32_t format);
// The clock style of a date format: "1..12 AM/PM" for 0 and 1, "0..24" for 2 to 4, else "".
const char *setup_clock_format_name(uint32_t format);

}  // namespace korvex
