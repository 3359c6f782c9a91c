// The formatting engine against the host's snprintf as the oracle: tables of formats and
// values by argument type, a deterministic sweep of double bit patterns, truncation at every
// buffer size, and the sink interface.

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ulib/format.h"

namespace {

// Formats with both libraries into large buffers; compares the counts and the bytes (a %c of
// zero puts a zero inside the text, so the comparison covers count + 1 bytes).
template <typename... A>
void expect_as_host(const char *fmt, A... args)
{
    // The buffers are static to keep 8 KiB off the stack. got is filled with 0x5A, so a byte the
    // formatter fails to write cannot match the host text by chance.
    static char want[4096], got[4096];
    memset(got, 0x5A, sizeof got);
    // The host result is the oracle; its count is compared before any bytes.
    int wn = ::snprintf(want, sizeof want, fmt, args...);
    int gn = korvex::snprintf(got, sizeof got, fmt, args...);
    ASSERT_EQ(gn, wn) << "format \"" << fmt << "\" host text \"" << want << "\"";
    // The host text must fit whole, or the memcmp would compare a truncated want.
    ASSERT_LT(wn, int(sizeof want));
    EXPECT_EQ(0, memcmp(got, want, size_t(wn) + 1))
        << "format \"" << fmt << "\"\n want \"" << want << "\"\n  got \"" << got << "\"";
}

// The table crosses flags, width, precision and the h and hh length modifiers. "%.0d" with 0
// prints no digits at all. The trailing "|" shows the padding of left-justified output.
const char *const int_formats[] = {
    "%d", "%i", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%-8.3d|", "%+08d",
    "%.0d", "%+.0d", "% 05d", "%-+6d|", "%x", "%X", "%#x", "%#X", "%#8x", "%-#8X|", "%#08x",
    "%08.3x", "%#.0x", "%o", "%#o", "%#.0o", "%#5o", "%#.6o", "%u", "%12u", "%hd", "%hhd",
    "%hu", "%hhx", "%hho", "%+hhi", "[%3d]"};
// Each value is passed as an int. INT_MIN and -32769 exercise the narrowing that %hd, %hhd, %hu
// and %hhx apply before printing.
const int int_values[] = {0,   1,     -1,     7,          42,      -42,     100,
                          255, 65535, 123456, 0x12345678, INT_MAX, INT_MIN, -32769};

TEST(FormatIntegers, every_int_format_matches_the_host_for_every_value)
{
    for (const char *f : int_formats)
        for (int v : int_values)
            expect_as_host(f, v);
}

TEST(FormatIntegers, long_long_size_and_pointer_differences_match_the_host)
{
    const char *ll_formats[] = {"%lld", "%llu", "%llx", "%llX", "%llo", "%+25lld", "%-25llx|",
                                "%#llo", "%.30lld", "%025lld"};
    // LLONG_MIN has no positive counterpart, so a converter that negates before printing overflows
    // on it.
    const long long ll_values[] = {0, 1, -1, LLONG_MAX, LLONG_MIN, 1ll << 40, -(1ll << 53)};
    for (const char *f : ll_formats)
        for (long long v : ll_values)
            expect_as_host(f, v);

    const char *l_formats[] = {"%ld", "%lu", "%lx", "%+ld", "%-12lo|"};
    const long l_values[] = {0, 1, -1, LONG_MAX, LONG_MIN};
    for (const char *f : l_formats)
        for (long v : l_values)
            expect_as_host(f, v);

    // Covers the z, j and t length modifiers, including %tu given a ptrdiff_t.
    expect_as_host("%zu %zx %zd", size_t(SIZE_MAX), size_t(4096), ptrdiff_t(-3));
    expect_as_host("%jd %ju %jx", intmax_t(INTMAX_MIN), uintmax_t(UINTMAX_MAX), uintmax_t(255));
    expect_as_host("%td %tu", ptrdiff_t(-123), ptrdiff_t(77));
}

TEST(FormatText, strings_characters_and_pointers_match_the_host)
{
    const char *s_formats[] = {"%s", "%10s|", "%-10s|", "%.2s", "%10.2s|", "%-10.2s|", "%.0s|",
                               "%.10s", "%1s", "%05s"};
    const char *s_values[] = {"", "a", "hello", "hello world, a longer text"};
    for (const char *f : s_formats)
        for (const char *v : s_values)
            expect_as_host(f, v);

    // A null %s is compared against whatever the host prints for it; the precisions 3 and 6 cut
    // that text at different points.
    const char *null_formats[] = {"%s", "%.3s|", "%.6s|", "%10s|", "%-8.5s|"};
    for (const char *f : null_formats)
        expect_as_host(f, static_cast<const char *>(nullptr));

    // A %c of 0 puts a zero byte inside the text, and 0xE9 passes a byte above 127.
    const char *c_formats[] = {"%c", "%3c|", "%-3c|", "%05c"};
    for (const char *f : c_formats)
        for (int c : {int('a'), int('Z'), int('0'), int(' '), 0, 0xE9})
            expect_as_host(f, c);

    // Flags the standard leaves loose for %p (0, +, space) are compared exactly as the host
    // applies them.
    const char *p_formats[] = {"%p", "%20p|", "%-20p|", "%020p", "%+p", "% p"};
    const void *p_values[] = {nullptr, reinterpret_cast<void *>(0x1234),
                              reinterpret_cast<void *>(0xDEADBEEF)};
    for (const char *f : p_formats)
        for (const void *v : p_values)
            expect_as_host(f, v);
}

TEST(FormatText, percent_stars_and_mixed_arguments_match_the_host)
{
    expect_as_host("100%% done, %d%%", 5);
    // A width on %% is compared with the host; the 0 argument is never consumed.
    expect_as_host("%5%|%-5%|", 0);
    // A negative star width, as in the final -6, means left-justify in 6 columns.
    expect_as_host("%*d|%-*d|%*d|", 6, 42, 6, 42, -6, 42);
    // A negative star precision (-1) acts as if no precision were given, so %f falls back to 6
    // places.
    expect_as_host("%.*f|%.*f|%.*d|", 3, 3.14159265, -1, 3.14159265, 4, 7);
    expect_as_host("%*.*s|", 8, 3, "abcdef");
    expect_as_host("%s=%d (%c) %5.2f %#x %llu %e", "volt", -230, 'V', 229.996, 0x1F, 42ull, 1e-7);
    expect_as_host("plain text without directives");
    expect_as_host("");
}

const char *const double_formats[] = {
    "%f",     "%e",      "%g",       "%E",      "%G",      "%F",     "%.0f",   "%.1f",
    "%.2f",   "%.3f",    "%.10f",    "%.17g",   "%.20e",   "%#.0f",  "%#.0e",  "%#g",
    "%#.3g",  "%+f",     "% e",      "%010.3f", "%-12.4e|", "%+012g", "%.0e",   "%.3g",
    "%.1g",   "%.0g",    "%.40f",    "%.30e",   "%15.6g|", "%-15g|", "%012.4E", "%+.2G",
    "%.25g",  "%8.0f|"};

// The values include ties (0.5, 2.5), values just short of a round-up (9.9999996, 999999.5), the
// smallest subnormal 5e-324, DBL_MIN and its lower neighbour, 2^52 + 0.5 and 2^53 + 1, the
// infinities and the NaNs.
const double double_values[] = {
    0.0, -0.0, 1.0, -1.0, 0.5, 1.5, 2.5, -2.5, 0.1, 0.2, 0.3, 0.25, 0.125, 0.375, 1.0 / 3,
    2.0 / 3, 1e-5, 1e-4, 1.5e-4, 123456.789, 1e15, 1e16, 1e17, 1e21, 1e22, 1e23, 9.5, 9.9999996,
    0.95, 0.05, 0.005, 99.5, 999999.5, 9999995.0, 4.35, 1.005, 2.675, 3.14159265358979,
    299792458.0, 1e300, -1e300, 1e-300, 5e-324, 2.2250738585072014e-308, 2.225073858507201e-308,
    DBL_MAX, DBL_MIN, 4503599627370495.5, 9007199254740993.0, 0.999999999, 1e100, 123e-20,
    HUGE_VAL, -HUGE_VAL, NAN, -NAN};

// The host library drops the zeros that "#" keeps when %g rounds up into the exponent form
// (999999.5 by "%#g" gives "1.e+06" there); the standard asks for "1.00000e+06".
bool host_drops_alt_g_zeros(const char *f, double v)
{
    // Only this one format and value pair is excluded; the alt_g test checks it against the
    // expected text instead.
    return strcmp(f, "%#g") == 0 && v == 999999.5;
}

TEST(FormatDoubles, every_double_format_matches_the_host_for_every_value)
{
    for (const char *f : double_formats)
        for (double v : double_values)
            if (!host_drops_alt_g_zeros(f, v))
                expect_as_host(f, v);
}

TEST(FormatDoubles, alt_g_keeps_its_zeros_when_rounding_moves_to_the_exponent_form)
{
    // These cases are compared with fixed texts, not with the host.
    struct {
        const char *fmt;
        double v;
        const char *want;
    } cases[] = {{"%#g", 999999.5, "1.00000e+06"}, {"%#.3g", 999.5, "1.00e+03"},
                 {"%#.3g", 9.9999996, "10.0"},     {"%g", 999999.5, "1e+06"},
                 {"%#.1g", 0.96, "1."},            {"%#.0e", 9.6, "1.e+01"}};
    for (auto &c : cases) {
        char got[64];
        // The count is ignored here; only the text is checked.
        korvex::snprintf(got, sizeof got, c.fmt, c.v);
        EXPECT_STREQ(got, c.want) << c.fmt << " of " << c.v;
    }
}

TEST(FormatDoubles, extreme_precisions_give_every_exact_digit)
{
    // 5e-324 is 2^-1074, whose exact expansion ends at the 1074th place, so %.1080f prints every
    // one of its digits followed by zeros. This requires exact decimal conversion rather than
    // double arithmetic, and the 4096-byte buffers hold even DBL_MAX at that precision.
    for (double v : {5e-324, DBL_MIN, DBL_MAX, 0.1, 1.0 / 3, 1e-300}) {
        expect_as_host("%.1080f", v);
        expect_as_host("%.800e", v);
        expect_as_host("%.800g", v);
        expect_as_host("%#.800g", v);
    }
    expect_as_host("%f", DBL_MAX);
    expect_as_host("%.0f", 1e308);
}

// Doubles from a fixed sequence of bit patterns cover every exponent, with the conversions
// the programs use most.
TEST(FormatDoubles, a_sweep_of_bit_patterns_matches_the_host)
{
    // A fixed seed, so every run checks the same 3000 values.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    const char *formats[] = {"%.17g", "%.25e", "%f", "%g", "%.3f", "%.15e"};
    for (int i = 0; i < 3000; i++) {
        // A 64-bit linear congruential step that wraps modulo 2^64.
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        uint64_t bits = x;
        // The mask keeps the sign and mantissa and replaces the exponent with 1023 + (i % 80) -
        // 40, giving magnitudes from 2^-40 up to just below 2^40. The other iterations keep raw
        // bits, which can include NaN and infinity patterns.
        if (i % 3 == 0)   // every third near 1, where %f prints short
            bits = (bits & 0x800FFFFFFFFFFFFFull) | (uint64_t(1023 + int(i % 80) - 40) << 52);
        double v;
        memcpy(&v, &bits, sizeof v);
        for (const char *f : formats) {
            expect_as_host(f, v);
            // An ASSERT inside expect_as_host only returns from the helper, so the fatal failure
            // is checked here to stop the sweep instead of reporting thousands of failures.
            if (HasFatalFailure())
                return;
        }
    }
}

// A value exactly halfway rounds to the even neighbour; a hair above it rounds up.
TEST(FormatDoubles, ties_round_to_even_and_anything_above_rounds_up)
{
    // 0.125 and 0.375 are exact ties and round to the even digit: 0.12 and 0.38.
    // 0.5000000000000001 lies just above the tie and rounds up to 1.
    struct {
        const char *fmt;
        double v;
        const char *want;
    } cases[] = {
        {"%.0f", 0.5, "0"},        {"%.0f", 1.5, "2"},   {"%.0f", 2.5, "2"},
        {"%.1f", 0.25, "0.2"},     {"%.1f", 0.35, "0.3"}, // 0.35 is a hair below
        {"%.2f", 0.125, "0.12"},   {"%.2f", 0.375, "0.38"}, {"%.0e", 25.0, "2e+01"},
        {"%.0f", 9.5, "10"},       {"%.3g", 999.5, "1e+03"}, {"%.1f", 0.96, "1.0"},
        {"%.0f", 0.5000000000000001, "1"}};
    for (auto &c : cases) {
        char got[64];
        korvex::snprintf(got, sizeof got, c.fmt, c.v);
        EXPECT_STREQ(got, c.want) << c.fmt << " of " << c.v;
    }
}

// Every buffer size from 0 to past the text: the count is always the whole text's length, the
// buffer holds as much as fits and its zero, and nothing beyond the size is touched.
TEST(FormatTruncation, every_buffer_size_keeps_the_count_and_the_bounds)
{
    // With these arguments the host text is "volts|-003.142|42    |beef", 26 characters.
    const char *fmt = "%s|%08.3f|%-6d|%x";
    char want[128];
    int wn = ::snprintf(want, sizeof want, fmt, "volts", -3.14159, 42, 0xBEEFu);
    // Sizes run from 0 to wn + 2, so the loop covers no room at all, every cut, an exact fit and
    // spare room.
    for (int size = 0; size <= wn + 2; size++) {
        char got[160];
        memset(got, '#', sizeof got);
        // Size 0 passes a null buffer, which must only be counted.
        int gn = korvex::snprintf(size == 0 ? nullptr : got, size_t(size), fmt, "volts", -3.14159,
                                  42, 0xBEEFu);
        EXPECT_EQ(gn, wn) << "size " << size;
        if (size > 0) {
            // For example, size 10 keeps 9 bytes plus the zero, and size 28 keeps all 26.
            int kept = size - 1 < wn ? size - 1 : wn;
            EXPECT_EQ(0, memcmp(got, want, size_t(kept))) << "size " << size;
            EXPECT_EQ(got[kept], '\0') << "size " << size;
            // Every byte after the terminator, up to the end of the 160-byte array, must still be
            // '#'.
            for (int i = kept + 1; i < int(sizeof got); i++)
                ASSERT_EQ(got[i], '#') << "size " << size << " byte " << i;
        }
    }
}

TEST(FormatTruncation, a_null_buffer_takes_nothing_and_a_null_format_fails)
{
    EXPECT_EQ(korvex::snprintf(nullptr, 16, "%d", 12345), 5);
    // volatile stops the compiler from seeing the null format at compile time.
    const char *volatile no_format = nullptr;
    char buf[8] = "#######";
    // A null format returns -1 and still leaves an empty string in the buffer.
    EXPECT_EQ(korvex::snprintf(buf, sizeof buf, no_format), -1);
    EXPECT_STREQ(buf, "");
}

TEST(FormatTruncation, sprintf_writes_the_whole_text_and_returns_its_length)
{
    char buf[64];
    EXPECT_EQ(korvex::sprintf(buf, "%s-%04d", "run", 7), 8);
    EXPECT_STREQ(buf, "run-0007");
}

TEST(FormatTruncation, a_width_beyond_the_int_range_fails_without_writing_it)
{
    const char *volatile star = "ab%*d";   // through variables: the compiler rejects them
    const char *volatile twice = "ab%2147483647d%2147483647d";
    char buf[16];
    memset(buf, '#', sizeof buf);
    // A star width of INT_MAX would make the text longer than an int can count, so the call fails;
    // the "ab" before the directive has already been written.
    EXPECT_EQ(korvex::snprintf(buf, sizeof buf, star, INT_MAX, 5), -1);
    EXPECT_STREQ(buf, "ab");
    // Two widths of INT_MAX each fit in an int, but their sum does not; only the -1 is checked
    // here.
    EXPECT_EQ(korvex::snprintf(buf, sizeof buf, twice, 1, 2), -1);
}

// The sink receives the whole text however long, in order, and the count agrees.
struct collect {
    std::string text;
    // The number of sink calls, used to show that long text arrives in several pieces.
    int calls = 0;
};

// The text passed in is not zero-terminated, so exactly len bytes are appended.
void collect_sink(void *ctx, const char *text, size_t len)
{
    auto *c = static_cast<collect *>(ctx);
    c->text.append(text, len);
    c->calls++;
}

TEST(FormatSink, the_sink_receives_the_whole_text_of_a_long_conversion)
{
    collect c;
    // format_emit returns the total count, just as snprintf does.
    int n = korvex::format_emit(collect_sink, &c, "<%.1080f> %-300s|%d", 5e-324, "x", -7);
    static char want[2048];
    int wn = ::snprintf(want, sizeof want, "<%.1080f> %-300s|%d", 5e-324, "x", -7);
    EXPECT_EQ(n, wn);
    EXPECT_EQ(c.text, std::string(want));
    // More than one call shows the sink receives chunks rather than one buffer holding the whole
    // text.
    EXPECT_GT(c.calls, 1);
}

TEST(FormatSink, an_unknown_or_cut_off_directive_is_copied)
{
    // Through variables: the compiler would refuse these formats as literals.
    const char *unknown = "%5y|%";
    const char *cut_off = "a%-0";
    char buf[64];
    // The unknown "%5y" and the lone "%" at the end are copied as they are, 5 characters in all.
    EXPECT_EQ(korvex::snprintf(buf, sizeof buf, unknown), 5);
    EXPECT_STREQ(buf, "%5y|%");
    // A directive cut off by the end of the text is also copied: "a%-0" gives 4 characters.
    EXPECT_EQ(korvex::snprintf(buf, sizeof buf, cut_off), 4);
    EXPECT_STREQ(buf, "a%-0");
}

} // namespace
