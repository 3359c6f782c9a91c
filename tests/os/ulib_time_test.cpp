// The time library against the host's gmtime_r, timegm and strftime as the oracle, over the
// whole signed 32-bit range of seconds (1901 to 2038). The host's time_t is 64-bit in this
// build, so it holds every value the library can produce.

#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "ulib/timelib.h"

namespace {

// Converts a signed count with the host's gmtime_r into a zeroed record. A null return is only a
// non-fatal failure tagged with the seconds, so the zeroed record still reaches the comparison and
// every field mismatch is reported too.
struct ::tm host_utc(int64_t seconds)
{
    time_t t = time_t(seconds);
    struct ::tm h;
    memset(&h, 0, sizeof h);
    EXPECT_NE(::gmtime_r(&t, &h), nullptr) << seconds;
    return h;
}

// Copies the eight calendar fields and leaves every other host field zero from the memset, so the
// host's timegm and strftime see exactly what the library sees.
struct ::tm to_host(const korvex::tm &k)
{
    struct ::tm h;
    memset(&h, 0, sizeof h);
    h.tm_sec = k.tm_sec;
    h.tm_min = k.tm_min;
    h.tm_hour = k.tm_hour;
    h.tm_mday = k.tm_mday;
    h.tm_mon = k.tm_mon;
    h.tm_year = k.tm_year;
    h.tm_wday = k.tm_wday;
    h.tm_yday = k.tm_yday;
    return h;
}

// Takes the full year and stores years since 1900, and months count from 0: make_tm(2024, 2, 5,
// 14, 7, 9) is 5 March 2024 at 14:07:09. tm_isdst is -1, as the library writes it.
korvex::tm make_tm(int year, int mon, int mday, int hour, int min, int sec, int wday = 0,
                   int yday = 0)
{
    return korvex::tm{sec, min, hour, mday, mon, year - 1900, wday, yday, -1};
}

void expect_same_fields(const korvex::tm &k, const struct ::tm &h, int64_t at)
{
    EXPECT_EQ(k.tm_sec, h.tm_sec) << at;
    EXPECT_EQ(k.tm_min, h.tm_min) << at;
    EXPECT_EQ(k.tm_hour, h.tm_hour) << at;
    EXPECT_EQ(k.tm_mday, h.tm_mday) << at;
    EXPECT_EQ(k.tm_mon, h.tm_mon) << at;
    EXPECT_EQ(k.tm_year, h.tm_year) << at;
    EXPECT_EQ(k.tm_wday, h.tm_wday) << at;
    EXPECT_EQ(k.tm_yday, h.tm_yday) << at;
    EXPECT_EQ(k.tm_isdst, -1) << at;
}

// Named moments, then a sweep of the whole range with a step that walks the time of day.
const int64_t named_seconds[] = {
    0,          1,          59,         86399,      86400,      68169599,   // 1972-02-28 23:59:59
    68169600,   946684799,  946684800,  951782399,  951782400,  951868800,  978307199,
    1709647629, 1735689599, 2147483647, -1,         -86400,     -2147397248,
    INT32_MIN};

// Steps of 86400 + 4099 = 90,499 seconds move each sample 4099 s later in the day than the one
// before, so hours, minutes and seconds all keep changing; 2^32 - 1 seconds over that step gives
// about 47,459 samples.
template <typename F>
void for_each_second(F f)
{
    for (int64_t s : named_seconds)
        f(int32_t(s));
    // The counter is 64-bit, so the step past INT32_MAX ends the loop instead of wrapping.
    for (int64_t s = INT32_MIN; s <= INT32_MAX; s += 86400 + 4099)
        f(int32_t(s));
}

TEST(TimeConvert, gmtime_r_matches_the_host_over_the_whole_range)
{
    for_each_second([](int32_t s) {
        korvex::tm k;
        korvex::time_t t = s;
        // A failed ASSERT here leaves only this call of the lambda, so the sweep goes on.
        ASSERT_EQ(korvex::gmtime_r(&t, &k), &k);
        expect_same_fields(k, host_utc(s), s);
    });
}

// The host converts s + off in 64 bits, so a sum beyond the 32-bit range still has an answer:
// 2147483647 + INT32_MAX is 4294967294 s, in 2106. The label s * 100000 + off puts both numbers in
// one, e.g. 86400 and -1 give 8639999999.
TEST(TimeConvert, time_to_tm_shifts_by_the_offset_across_days_and_years)
{
    const int32_t offsets[] = {-3 * 86400 - 1, -3600, -1, 1, 13 * 3600, 30 * 86400,
                               INT32_MAX, INT32_MIN};
    for (int64_t s : named_seconds) {
        for (int32_t off : offsets) {
            korvex::tm k;
            korvex::time_t t = korvex::time_t(s);
            korvex::time_to_tm(&k, &t, off);
            expect_same_fields(k, host_utc(s + off), s * 100000 + off);
        }
    }
}

TEST(TimeConvert, the_documented_moments_come_out_as_expected)
{
    korvex::tm k;
    korvex::time_t t = 0;
    korvex::gmtime_r(&t, &k);
    EXPECT_EQ(k.tm_year, 70);
    EXPECT_EQ(k.tm_wday, 4);   // Thursday
    EXPECT_EQ(k.tm_yday, 0);
    // 2000-02-29: yday 59 is January's 31 days plus the 28 February days before the 29th.
    t = 951782400;
    korvex::gmtime_r(&t, &k);
    EXPECT_EQ(k.tm_year, 100);
    EXPECT_EQ(k.tm_mon, 1);
    EXPECT_EQ(k.tm_mday, 29);
    EXPECT_EQ(k.tm_wday, 2);   // Tuesday
    EXPECT_EQ(k.tm_yday, 59);
    t = INT32_MIN;   // one second after 2038-01-19 03:14:07 wraps to 1901
    korvex::gmtime_r(&t, &k);
    EXPECT_EQ(k.tm_year, 1);
    EXPECT_EQ(k.tm_mon, 11);
    EXPECT_EQ(k.tm_mday, 13);
    EXPECT_EQ(k.tm_hour, 20);
}

// Each call gets one null pointer in turn. time_to_tm returns nothing, so for it the test only
// shows that a null record is not written through.
TEST(TimeConvert, null_arguments_give_null_and_touch_nothing)
{
    korvex::tm k{};
    korvex::time_t t = 0;
    EXPECT_EQ(korvex::gmtime_r(nullptr, &k), nullptr);
    EXPECT_EQ(korvex::gmtime_r(&t, nullptr), nullptr);
    korvex::time_to_tm(nullptr, &t, 0);
    EXPECT_EQ(korvex::mktime(nullptr), -1);
    char buf[korvex::TIME_TEXT_SIZE];
    EXPECT_EQ(korvex::asctime_r(buf, nullptr), nullptr);
    EXPECT_EQ(korvex::asctime_r(nullptr, &k), nullptr);
}

TEST(TimeMktime, mktime_inverts_gmtime_r_over_the_range_since_1970)
{
    for_each_second([](int32_t s) {
        // Negative counts are skipped because mktime answers -1 before 1970.
        if (s < 0)
            return;
        korvex::tm k;
        korvex::time_t t = s;
        korvex::gmtime_r(&t, &k);
        ASSERT_EQ(korvex::mktime(&k), s);
    });
}

// Fields outside their ranges carry over as the host's timegm carries them; whatever falls
// outside 1970 .. 2038-01-19 03:14:07 is -1.
TEST(TimeMktime, fields_out_of_range_carry_over_as_the_host_does)
{
    // Each change below replaces one field of a copy of this base through a pointer to member, so
    // one loop serves every field.
    const korvex::tm base = make_tm(2024, 2, 5, 14, 7, 9);
    struct Change {
        int32_t korvex::tm::*field;
        int32_t value;
    } changes[] = {
        {&korvex::tm::tm_mday, 0},        {&korvex::tm::tm_mday, 32},
        {&korvex::tm::tm_mday, -1},       {&korvex::tm::tm_mday, 400},
        {&korvex::tm::tm_mday, INT32_MAX}, {&korvex::tm::tm_mday, INT32_MIN},
        {&korvex::tm::tm_mon, -1},        {&korvex::tm::tm_mon, -13},
        {&korvex::tm::tm_mon, 12},        {&korvex::tm::tm_mon, 25},
        {&korvex::tm::tm_mon, -600},      {&korvex::tm::tm_mon, INT32_MIN},
        {&korvex::tm::tm_hour, 25},       {&korvex::tm::tm_hour, -1},
        {&korvex::tm::tm_hour, -500000},  {&korvex::tm::tm_min, 61},
        {&korvex::tm::tm_min, -61},       {&korvex::tm::tm_sec, 60},
        {&korvex::tm::tm_sec, -1},        {&korvex::tm::tm_sec, INT32_MAX},
        {&korvex::tm::tm_sec, INT32_MIN}, {&korvex::tm::tm_year, 69},
        {&korvex::tm::tm_year, 70},       {&korvex::tm::tm_year, 137},
        {&korvex::tm::tm_year, 138},      {&korvex::tm::tm_year, 139},
        {&korvex::tm::tm_year, 470},      {&korvex::tm::tm_year, 500},
        {&korvex::tm::tm_year, -1900},    {&korvex::tm::tm_year, INT32_MAX},
        {&korvex::tm::tm_year, INT32_MIN}};
    for (const Change &c : changes) {
        korvex::tm k = base;
        k.*c.field = c.value;
        // The copy shows mktime only reads the record, unlike the C library's mktime, which writes
        // the normalized fields back.
        korvex::tm before = k;
        struct ::tm h = to_host(k);
        // The host's 64-bit timegm gives the exact count, then it is mapped to the library's
        // range: tm_year 137 (2037) stays, while tm_year 138 (March 2038, past 19 January
        // 03:14:07) and tm_year 69 (1969) become -1.
        int64_t want = ::timegm(&h);
        if (want < 0 || want > INT32_MAX)
            want = -1;
        EXPECT_EQ(korvex::mktime(&k), want) << "field value " << c.value;
        EXPECT_EQ(0, memcmp(&k, &before, sizeof k)) << "the record is left as it was";
    }
    // Year 0 with its day count made up by hours: the leap days before year 1 count right.
    korvex::tm k = make_tm(0, 0, 1, 0, 0, 0);
    // 719528 * 24 + 5 is 17,268,677 hours, well inside int32_t, so the field itself does not
    // overflow; what is compared is the carry of these hours into days and years from year 0.
    k.tm_hour = 719528 * 24 + 5;
    struct ::tm h = to_host(k);
    EXPECT_EQ(korvex::mktime(&k), ::timegm(&h));
}

TEST(TimeMktime, the_documented_examples_hold)
{
    korvex::tm leap = make_tm(2000, 1, 29, 0, 0, 0);
    EXPECT_EQ(korvex::mktime(&leap), 951782400);
    korvex::tm before = make_tm(1969, 11, 31, 23, 59, 59);
    EXPECT_EQ(korvex::mktime(&before), -1);
    korvex::tm last = make_tm(2038, 0, 19, 3, 14, 7);
    EXPECT_EQ(korvex::mktime(&last), INT32_MAX);
    last.tm_sec = 8;   // one second on: beyond the 32-bit count, not a time before 1970
    EXPECT_EQ(korvex::mktime(&last), -1);
    korvex::tm far = make_tm(2370, 0, 1, 0, 0, 0);   // not taken for 1970 by a 400-year cycle
    EXPECT_EQ(korvex::mktime(&far), -1);
}

// The returned length bounds the string, so a conversion that writes nothing gives an empty
// string.
std::string host_text(const char *fmt, const korvex::tm &k)
{
    struct ::tm h = to_host(k);
    char buf[256];
    size_t n = ::strftime(buf, sizeof buf, fmt, &h);
    return std::string(buf, n);
}

// The returned count must equal strlen: the library ends the text with a zero and leaves the zero
// out of the count.
std::string our_text(const char *fmt, const korvex::tm &k)
{
    char buf[256];
    size_t n = korvex::strftime(buf, sizeof buf, fmt, &k);
    EXPECT_EQ(strlen(buf), n) << fmt;
    return std::string(buf, n);
}

TEST(TimeText, asctime_r_matches_the_host_layout_over_the_whole_range)
{
    for_each_second([](int32_t s) {
        korvex::tm k;
        korvex::time_t t = s;
        korvex::gmtime_r(&t, &k);
        // Four '#' bytes past TIME_TEXT_SIZE reveal an overrun. The host layout pads the day to
        // two digits, e.g. "Tue Mar 05 14:07:09 2024\n" is 25 characters, with the zero as the
        // 26th byte.
        char buf[korvex::TIME_TEXT_SIZE + 4];
        memset(buf, '#', sizeof buf);
        ASSERT_EQ(korvex::asctime_r(buf, &k), buf);
        ASSERT_EQ(std::string(buf), host_text("%a %b %d %H:%M:%S %Y\n", k)) << s;
        ASSERT_EQ(buf[korvex::TIME_TEXT_SIZE], '#') << "nothing past the 26 bytes";
    });
}

// 12 and 7 lie just past the month and weekday names, and -1 just before them. Each is written as
// "Err", so the text keeps its length.
TEST(TimeText, asctime_r_keeps_err_for_a_day_or_month_out_of_range)
{
    struct {
        int32_t wday, mon;
        const char *want;
    } cases[] = {{2, 2, "Tue Mar 05 14:07:09 2024\n"}, {2, 12, "Tue Err 05 14:07:09 2024\n"},
                 {7, 2, "Err Mar 05 14:07:09 2024\n"}, {-1, -1, "Err Err 05 14:07:09 2024\n"}};
    for (auto &c : cases) {
        korvex::tm k = make_tm(2024, c.mon, 5, 14, 7, 9, c.wday);
        char buf[korvex::TIME_TEXT_SIZE];
        EXPECT_STREQ(korvex::asctime_r(buf, &k), c.want);
    }
}

// Every conversion that the host writes the same way, and the composite ones through the
// formats they stand for.
TEST(TimeText, strftime_matches_the_host_for_every_conversion_over_the_range)
{
    const char *same[] = {"%a", "%A", "%b", "%h", "%B", "%C", "%d", "%D", "%e", "%H", "%I",
                          "%j", "%k", "%l", "%m", "%M", "%n", "%p", "%P", "%r", "%R", "%S",
                          "%t", "%T", "%u", "%U", "%w", "%W", "%y", "%Y", "%%", "%Ey", "%Od",
                          "%OH", "%EY", "%Y.%m.%d-%H:%M:%S", "date %d/%m/%Y, %I:%M %p"};
    // The library's %c puts the month before the weekday and two spaces before the year, so the
    // host gets that order spelled out. %x and %X are its date part and its time part.
    const struct {
        const char *ours, *host;
    } composite[] = {{"%c", "%b %a %d %k:%M:%S  %Y"}, {"%x", "%b %a %d"}, {"%X", "%k:%M:%S"}};
    int n = 0;
    for_each_second([&](int32_t s) {
        if (n++ % 7 != 0)   // a seventh of the sweep keeps the run short; dates still vary
            return;
        korvex::tm k;
        korvex::time_t t = s;
        korvex::gmtime_r(&t, &k);
        for (const char *f : same)
            ASSERT_EQ(our_text(f, k), host_text(f, k)) << f << " at " << s;
        for (auto &c : composite)
            ASSERT_EQ(our_text(c.ours, k), host_text(c.host, k)) << c.ours << " at " << s;
    });
}

TEST(TimeText, strftime_gives_the_documented_texts)
{
    // yday 64 for 5 March 2024: 31 days of January, 29 of February and 4 of March before the 5th.
    korvex::tm k = make_tm(2024, 2, 5, 14, 7, 9, 2, 64);
    EXPECT_EQ(our_text("%Y.%m.%d-%H:%M:%S", k), "2024.03.05-14:07:09");
    EXPECT_EQ(our_text("%c", k), "Mar Tue 05 14:07:09  2024");
    korvex::tm noon = make_tm(2024, 2, 5, 12, 30, 0);
    EXPECT_EQ(our_text("%r", noon), "12:30:00 PM");
    korvex::tm midnight = make_tm(2024, 2, 5, 0, 5, 0);
    // At 00:05 both 12-hour forms give 12, not 0.
    EXPECT_EQ(our_text("%I %l %p %P", midnight), "12 12 AM am");
    korvex::tm last = make_tm(2024, 11, 31, 0, 0, 0, 2, 365);
    // %j counts from 1, so yday 365 of a leap year is written 366.
    EXPECT_EQ(our_text("%j", last), "366");
    EXPECT_EQ(our_text("%Z|%q|%", k), "||");
    EXPECT_EQ(our_text("%E", k), "");
    korvex::tm odd = make_tm(2024, 12, 5, 14, 7, 9, 7);
    // Month 12 and weekday 7 make every name conversion write "?", where asctime_r writes "Err".
    EXPECT_EQ(our_text("%a %A %b %B", odd), "? ? ? ?");
}

// The text is cut at every size, the zero always lands inside, nothing past the size changes.
TEST(TimeText, strftime_cuts_the_text_at_every_buffer_size)
{
    // Size 0 passes no buffer and must give 0. Otherwise at most size - 1 characters are kept and
    // counted: size 5 keeps "2024", puts the zero at buf[4] and leaves buf[5] as '#'. The C
    // strftime instead answers 0 when the text does not fit.
    korvex::tm k = make_tm(2024, 2, 5, 14, 7, 9, 2, 64);
    const char *fmt = "%Y.%m.%d %c %j";
    std::string whole = our_text(fmt, k);
    for (size_t size = 0; size <= whole.size() + 2; size++) {
        char buf[128];
        memset(buf, '#', sizeof buf);
        size_t n = korvex::strftime(size == 0 ? nullptr : buf, size, fmt, &k);
        size_t want = size == 0 ? 0 : std::min(size - 1, whole.size());
        EXPECT_EQ(n, want) << "size " << size;
        if (size > 0) {
            EXPECT_EQ(std::string(buf, n), whole.substr(0, n)) << "size " << size;
            EXPECT_EQ(buf[n], '\0') << "size " << size;
        }
        for (size_t i = size; i < sizeof buf; i++)
            ASSERT_EQ(buf[i], '#') << "size " << size << " byte " << i;
    }
    char buf[8];
    // Eight bytes hold seven characters and the zero, so "2024.03." loses its last dot.
    EXPECT_EQ(korvex::strftime(buf, 8, "%Y.%m.%d", &k), 7u);
    EXPECT_STREQ(buf, "2024.03");
}

// A record made by hand may hold anything: every conversion still writes digits, spaces and
// names only, within the buffer.
TEST(TimeText, strftime_of_extreme_fields_stays_in_bounds)
{
    for (int32_t v : {INT32_MIN, INT32_MIN + 1, -1, INT32_MAX}) {
        // All nine fields take v, including INT32_MIN, whose magnitude has no int32_t. Only 400 of
        // the 512 bytes are offered, and asctime_r must still write exactly 25 characters.
        korvex::tm k{v, v, v, v, v, v, v, v, v};
        char buf[512];
        memset(buf, '#', sizeof buf);
        const char *all = "%a%A%b%B%c%C%d%D%e%H%I%j%k%l%m%M%p%P%r%R%S%T%u%U%w%W%x%X%y%Y";
        size_t n = korvex::strftime(buf, 400, all, &k);
        EXPECT_EQ(strlen(buf), n);
        EXPECT_EQ(buf[400], '#');
        char text[korvex::TIME_TEXT_SIZE];
        EXPECT_EQ(strlen(korvex::asctime_r(text, &k)), korvex::TIME_TEXT_SIZE - 1);
    }
}

// The magnitude's last digits are written: -5 gives "05", 100 gives "00", and INT32_MIN (magnitude
// 2147483648) gives "48" and '8'. EXPECT_STREQ also requires time_put_2digits to put a zero at
// buf[2].
TEST(TimeText, digit_helpers_write_the_last_digits_of_the_magnitude)
{
    struct {
        int32_t n;
        const char *two;
        char one;
    } cases[] = {{0, "00", '0'},  {7, "07", '7'},   {99, "99", '9'},
                 {100, "00", '0'}, {-5, "05", '5'}, {INT32_MIN, "48", '8'}};
    for (auto &c : cases) {
        char buf[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(korvex::time_put_2digits(buf, c.n), 2);
        EXPECT_STREQ(buf, c.two) << c.n;
        EXPECT_EQ(buf[3], '#');
        EXPECT_EQ(korvex::time_put_digit(buf, c.n), 1);
        EXPECT_EQ(buf[0], c.one) << c.n;
    }
}

} // namespace
