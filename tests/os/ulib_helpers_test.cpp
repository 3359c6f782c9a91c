// The helper library: the CRC-16 step against a bit-by-bit reference, the two float
// formatters and the option scanner by tables of cases.

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ulib/helpers.h"

namespace {

uint16_t crc16_bitwise(uint16_t crc, const uint8_t *data, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) != 0 ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

uint16_t crc16_of(const uint8_t *data, size_t len, uint16_t crc = 0xFFFF)
{
    for (size_t i = 0; i < len; i++)
        crc = korvex::crc16_update(crc, data[i]);
    return crc;
}

TEST(HelpersCrc16, the_modbus_check_value_of_123456789_is_4b37)
{
    const char *text = "123456789";
    EXPECT_EQ(crc16_of(reinterpret_cast<const uint8_t *>(text), 9), 0x4B37);
}

TEST(HelpersCrc16, every_byte_and_a_long_block_agree_with_the_bitwise_reference)
{
    for (unsigned b = 0; b < 256; b++) {
        uint8_t byte = uint8_t(b);
        for (uint16_t start : {uint16_t(0), uint16_t(0xFFFF), uint16_t(0x1234)})
            ASSERT_EQ(korvex::crc16_update(start, byte), crc16_bitwise(start, &byte, 1))
                << "byte " << b << " start " << start;
    }
    std::vector<uint8_t> block(1000);
    for (size_t i = 0; i < block.size(); i++)
        block[i] = uint8_t(i * 7 + (i >> 3));
    EXPECT_EQ(crc16_of(block.data(), block.size()),
              crc16_bitwise(0xFFFF, block.data(), block.size()));
    // A frame followed by its CRC (low byte first) checks to zero.
    uint16_t crc = crc16_of(block.data(), 64);
    uint8_t tail[2] = {uint8_t(crc), uint8_t(crc >> 8)};
    EXPECT_EQ(crc16_of(tail, 2, crc), 0);
}

TEST(HelpersFloatText, exp_text_by_cases)
{
    struct {
        float v;
        const char *want;
    } cases[] = {{1234.5f, "+1234.5000000e+00"}, {0.5f, "+0.50000000000e-00"},
                 {0.0f, "+0.00000000000e-00"},   {-0.0f, "-0.00000000000e-00"},
                 {-1234.5f, "-1234.5000000e+00"}, {1.0f, "+1.0000000000e+00"},
                 {0.25f, "+0.25000000000e-00"},   {10.0f, "+10.000000000e+00"},
                 {65536.0f, "+65536.000000e+00"}, {3.0f, "+3.0000000000e+00"},
                 {1e10f, "+10000000000e+00"}};   // eleven digits before the scale drops below 1
    for (auto &c : cases) {
        char buf[korvex::FLOAT_EXP_TEXT_SIZE];
        EXPECT_EQ(korvex::float_to_exp_text(buf, c.v), buf);
        EXPECT_STREQ(buf, c.want) << c.v;
    }
}

TEST(HelpersFloatText, si_text_by_cases)
{
    struct {
        float v;
        const char *want;
        char prefix;
    } cases[] = {{1234.5f, "+1.2345000000", 'K'}, {1000.0f, "+1.0000000000", 'K'},
                 {230.0f, "+230.00000000", ' '},  {0.5f, "+500.00000000", 'm'},
                 {0.0f, "+0.0", ' '},             {-0.0f, "-0.0", ' '},
                 {-230.0f, "-230.00000000", ' '}, {1.0f, "+1.0000000000", ' '},
                 {999.0f, "+999.00000000", ' '},  {1e6f, "+1.0000000000", 'M'},
                 {1e9f, "+1.0000000000", 'G'},    {1e10f, "+10.000000000", 'G'}};
    for (auto &c : cases) {
        char buf[korvex::FLOAT_SI_TEXT_SIZE];
        char prefix = '?';
        EXPECT_EQ(korvex::float_to_si_text(buf, c.v, &prefix), buf);
        EXPECT_STREQ(buf, c.want) << c.v;
        EXPECT_EQ(prefix, c.prefix) << c.v;
    }
    char buf[korvex::FLOAT_SI_TEXT_SIZE];
    EXPECT_STREQ(korvex::float_to_si_text(buf, 1234.5f, nullptr), "+1.2345000000");
}

// Read back with its prefix, each text gives the value to the precision of a float (the
// exponent form of a magnitude below 1 has eleven places after the point, not eleven
// significant digits); this holds the point and the prefix in place for every magnitude the
// callers use.
double read_back(const char *text, char prefix)
{
    const char *prefixes = "pnum KMGP";
    const int powers[] = {-12, -9, -6, -3, 0, 3, 6, 9, 12};
    double v = strtod(text, nullptr);
    return v * pow(10.0, powers[strchr(prefixes, prefix) - prefixes]);
}

TEST(HelpersFloatText, both_texts_read_back_to_the_value_from_1e_minus_9_to_1e10)
{
    for (double m = 1.234567e-9; m < 1e10; m *= 1.37) {
        for (float v : {float(m), -float(m)}) {
            char buf[korvex::FLOAT_EXP_TEXT_SIZE];
            korvex::float_to_exp_text(buf, v);
            EXPECT_NEAR(strtod(buf, nullptr), v, std::fabs(v) * 2e-6 + 1.5e-11) << buf;
            char prefix = '?';
            korvex::float_to_si_text(buf, v, &prefix);
            EXPECT_NEAR(read_back(buf, prefix), v, std::fabs(v) * 2e-6) << buf << prefix;
        }
    }
}

// Out of their range the texts mean nothing, but they stay inside the documented sizes.
TEST(HelpersFloatText, values_out_of_range_stay_inside_the_buffers)
{
    for (float v : {1e11f, 3e38f, INFINITY, -INFINITY, NAN, 1e-40f, 1e-12f, 1e-20f, -1e-30f}) {
        char buf[64];
        memset(buf, '#', sizeof buf);
        korvex::float_to_exp_text(buf, v);
        EXPECT_LT(strlen(buf), size_t(korvex::FLOAT_EXP_TEXT_SIZE)) << v;
        memset(buf, '#', sizeof buf);
        char prefix = '?';
        korvex::float_to_si_text(buf, v, &prefix);
        EXPECT_LT(strlen(buf), size_t(korvex::FLOAT_SI_TEXT_SIZE)) << v;
        EXPECT_NE(strchr("pnum KMGP", prefix), nullptr) << v;
    }
}

// Runs the scanner over text and collects "letter=value" (value "-" when none) until NULL.
std::vector<std::string> scan_all(const char *text, const char *letters)
{
    char buf[128];
    strcpy(buf, text);
    korvex::option_state st{};
    std::vector<std::string> got;
    char *start = buf;
    for (korvex::option_state *r; (r = korvex::scan_option(&st, start, letters)) != nullptr;) {
        EXPECT_EQ(r, &st);
        got.push_back(std::string(1, char(r->letter)) + "=" + (r->value ? r->value : "-"));
        start = nullptr;
        if (got.size() > 10)
            break;
    }
    return got;
}

TEST(HelpersOptions, scan_option_by_cases)
{
    using list = std::vector<std::string>;
    struct {
        const char *text, *letters;
        list want;
    } cases[] = {
        {"-a 12 -b 7", "ab", {"a=12", "b=7"}},
        {"-c 1", "ab", {}},
        {"-a 1 -c 2 -b 3", "ab", {"a=1"}},   // an unknown letter stops the scan
        {"-a", "a", {"a=-"}},
        {"-a ", "a", {"a=-"}},
        {"-", "a", {}},
        {"x -a -5", "a", {"a=-5"}},
        {"-a   v1\n-b v2", "ab", {"a=v1", "b=v2"}},
        {"-a\tv", "a", {"a=v"}},
        {"-a1", "a", {"a=-"}},   // the character after the letter is the separator
        {"", "ab", {}},
        {"plain words", "ab", {}},
        {"-a x\n", "a", {"a=x"}},
    };
    for (auto &c : cases)
        EXPECT_EQ(scan_all(c.text, c.letters), c.want) << '"' << c.text << '"';
}

TEST(HelpersOptions, the_text_is_cut_into_strings_in_place)
{
    char text[] = "-a 12 -b 7";
    korvex::option_state st{};
    ASSERT_NE(korvex::scan_option(&st, text, "ab"), nullptr);
    EXPECT_EQ(st.value, text + 3);
    EXPECT_EQ(st.offset, 6);   // "-a 12 " walked
    ASSERT_NE(korvex::scan_option(&st, nullptr, "ab"), nullptr);
    EXPECT_EQ(st.value, text + 9);
    EXPECT_EQ(0, memcmp(text, "\0\0 12\0\0\0 7", sizeof text));
    EXPECT_EQ(korvex::scan_option(&st, nullptr, "ab"), nullptr);
}

TEST(HelpersOptions, null_state_or_letters_give_null)
{
    char text[] = "-a 1";
    korvex::option_state st{};
    EXPECT_EQ(korvex::scan_option(nullptr, text, "a"), nullptr);
    EXPECT_EQ(korvex::scan_option(&st, text, nullptr), nullptr);
    EXPECT_EQ(korvex::scan_option(&st, nullptr, "a"), nullptr);   // never started
}

} // namespace
