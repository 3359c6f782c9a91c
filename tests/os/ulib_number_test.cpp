// Text to number against the host's strtol, strtoul and strtod as the oracle.

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "ulib/format.h"

namespace {

// The texts cover leading white space, signs, incomplete prefixes such as "0x" and "0xg", values
// just past the long and unsigned long limits, far larger overflow, and letters that are digits
// only in high bases.
const char *const integer_texts[] = {
    "0", "42", "-42", "+17", "  \t\n 99x", "007", "0x1F", "0X1f", "0x", "0xg", "-0x10", "z",
    "", "   ", "-", "+", "2147483647", "2147483648", "-2147483648", "-2147483649",
    "4294967295", "4294967296", "-1", "99999999999999999999999", "-99999999999999999999",
    "777", "0777", "1010", "zz", "Zz9", "12abc", " - 5", "0b101", "08", "0x7fffffff"};

TEST(NumberIntegers, strtol_and_strtoul_match_the_host_in_every_base)
{
    for (const char *t : integer_texts) {
        // Base 0 chooses 8, 10 or 16 from the prefix; base 36 accepts every letter as a digit.
        for (int base : {0, 2, 8, 10, 16, 36}) {
            char *want_end, *got_end;
            long wl = ::strtol(t, &want_end, base);
            long gl = korvex::strtol(t, &got_end, base);
            EXPECT_EQ(gl, wl) << "strtol \"" << t << "\" base " << base;
            // The end offset must match too: for "0x" in base 16 it shows how many characters
            // count as read.
            EXPECT_EQ(got_end - t, want_end - t) << "strtol end \"" << t << "\" base " << base;

            unsigned long wu = ::strtoul(t, &want_end, base);
            unsigned long gu = korvex::strtoul(t, &got_end, base);
            EXPECT_EQ(gu, wu) << "strtoul \"" << t << "\" base " << base;
            EXPECT_EQ(got_end - t, want_end - t) << "strtoul end \"" << t << "\" base " << base;
        }
        // atol must agree with strtol in base 10 on every text.
        EXPECT_EQ(korvex::atol(t), ::strtol(t, nullptr, 10)) << t;
    }
}

TEST(NumberIntegers, an_unsupported_base_reads_nothing)
{
    // Bases outside 0 and 2..36 read nothing: the result is 0 and end points back to the start.
    for (int base : {1, -1, 37}) {
        char *end = nullptr;
        EXPECT_EQ(korvex::strtol("123", &end, base), 0);
        EXPECT_STREQ(end, "123");
    }
}

TEST(NumberIntegers, atoi_reads_a_decimal_int_and_stops_at_the_first_other_character)
{
    struct {
        const char *text;
        int want;
    } cases[] = {{"  -12volts", -12}, {"+8", 8}, {"x1", 0}, {"2147483647", INT_MAX},
                 {"-2147483648", INT_MIN}, {"0x10", 0}};
    for (auto &c : cases)
        EXPECT_EQ(korvex::atoi(c.text), c.want) << c.text;
}

// Bit patterns are compared so that 0 and -0 differ; a NaN is only checked with isnan, since its
// sign and payload may differ.
void expect_strtod_as_host(const char *t)
{
    char *want_end, *got_end;
    double want = ::strtod(t, &want_end);
    double got = korvex::strtod(t, &got_end);
    uint64_t wb, gb;
    memcpy(&wb, &want, sizeof wb);
    memcpy(&gb, &got, sizeof gb);
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << "\"" << t << "\"";
    else
        EXPECT_EQ(gb, wb) << "\"" << t << "\" want " << want << " got " << got;
    EXPECT_EQ(got_end - t, want_end - t) << "end of \"" << t << "\"";
}

TEST(NumberDoubles, strtod_matches_the_host_bit_for_bit)
{
    // The texts include exact halfway cases next to 1 + 2^-53, rounding into and out of the
    // subnormals, overflow to infinity, underflow to zero, and partial words such as "infin" and
    // "nan(" whose read length the host decides.
    const char *texts[] = {
        "0", "-0", "1", "-1.5", "  +2.25xyz", ".5", "5.", ".", "-.", "e5", "1e", "1e+",
        "1e-2", "1E+2", "1.5e3volts", "0.1", "0.2", "0.3", "3.14159265358979323846",
        "123456789012345678", "1234567890123456789", "12345678901234567890123",
        "9007199254740993", "9007199254740992.5", "4503599627370496.5", "1e22", "1e23",
        "1.7976931348623157e308", "1.7976931348623159e308", "1e309", "2e308", "-1e400",
        "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9406564584124654e-324",
        "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-324", "1e-400", "inf",
        "-Infinity", "INFINITY", "infin", "nan", "NaN(123)", "nan(", "0.000000000000000000001",
        "000123.000456000e+0003", "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124",
        "1.00000000000000011102230246251565404236316680908203126", "229.99999999999999",
        "6.02214076e23", "1e-5", "123e-20", "0.30000000000000004", "1e99999999999"};
    for (const char *t : texts)
        expect_strtod_as_host(t);
}

// Shortest round-trip texts of a sweep of doubles read back to the same bits.
TEST(NumberDoubles, printed_doubles_read_back_to_the_same_value)
{
    // A fixed seed, so every run checks the same doubles.
    uint64_t x = 0x0123456789ABCDEFull;
    for (int i = 0; i < 3000; i++) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // The sign bit is cleared; infinity and NaN patterns are skipped below.
        uint64_t bits = x & 0x7FFFFFFFFFFFFFFFull;
        double v;
        memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v))
            continue;
        char text[64];
        ::snprintf(text, sizeof text, i % 2 ? "%.17g" : "%.16e", v);
        expect_strtod_as_host(text);
        // Stops at the first failure so one fault does not repeat for thousands of values.
        if (HasFailure())
            return;
    }
}

} // namespace
