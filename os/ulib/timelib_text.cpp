// Fixed-layout time text and the digit helpers that every text form uses.
//
// Worked example: asctime_r of 2024-03-05 14:07:09, a Tuesday, is "Tue Mar 05 14:07:09 2024\n";
// with month 12 the month stays as the template has it: "Tue Err 05 14:07:09 2024\n".

#include <cstring>

#include "ulib/timelib.h"
#include "ulib/timelib_names.h"

namespace korvex {

const char *const time_day_abbr[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const time_day_full[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
const char *const time_month_abbr[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const time_month_full[12] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};

namespace {

// |n| without overflow for INT32_MIN.
uint32_t time_magnitude(int32_t n)
{
    return n < 0 ? 0u - uint32_t(n) : uint32_t(n);
}

} // namespace

int time_put_digit(char *pos, int32_t n)
{
    *pos = char('0' + time_magnitude(n) % 10);
    return 1;
}

int time_put_2digits(char *pos, int32_t n)
{
    uint32_t v = time_magnitude(n) % 100;
    pos[0] = char('0' + v / 10);
    pos[1] = char('0' + v % 10);
    pos[2] = '\0';
    return 2;
}

char *asctime_r(char *buf, const tm *t)
{
    if (buf == nullptr || t == nullptr)
        return nullptr;
    static const char TEMPLATE[] = "Err Err .. ..:..:.. ....\n";
    static_assert(sizeof TEMPLATE == TIME_TEXT_SIZE, "the template is the whole text");
    memcpy(buf, TEMPLATE, sizeof TEMPLATE);
    if (t->tm_wday >= 0 && t->tm_wday <= 6)
        memcpy(buf, time_day_abbr[t->tm_wday], 3);
    if (t->tm_mon >= 0 && t->tm_mon <= 11)
        memcpy(buf + 4, time_month_abbr[t->tm_mon], 3);
    // The pairs go through two[]: time_put_2digits ends them with a zero.
    char two[3];
    const struct {
        int at;
        int32_t value;
    } fields[] = {{8, t->tm_mday}, {11, t->tm_hour}, {14, t->tm_min}, {17, t->tm_sec}};
    for (auto &f : fields) {
        time_put_2digits(two, f.value);
        memcpy(buf + f.at, two, 2);
    }
    int64_t year = int64_t(t->tm_year) + 1900;
    int32_t hi = int32_t(year / 100 % 100), lo = int32_t(year % 100);
    time_put_2digits(two, hi);
    memcpy(buf + 20, two, 2);
    time_put_2digits(two, lo);
    memcpy(buf + 22, two, 2);
    return buf;
}

} // namespace korvex
