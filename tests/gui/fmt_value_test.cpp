// The value formatters: each formatter's cases as a table (value, rows, code -> text, unit,
// row), the range tables' bounds, and texts that would not fit their 16-byte buffers.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "gui/fmt_value.h"

namespace korvex {
namespace {

// A buffer with a guard after the 16 bytes the formatters may write.
struct guarded {
    char bytes[FMT_TEXT_SIZE + 8];
    guarded() { memset(bytes, 0x5A, sizeof bytes); }
    char *buf() { return bytes; }
    bool guard_intact() const {
        for (size_t i = FMT_TEXT_SIZE; i < sizeof bytes; i++)
            if (bytes[i] != 0x5A)
                return false;
        return true;
    }
    std::string text() const { return std::string(bytes, strnlen(bytes, FMT_TEXT_SIZE)); }
};

TEST(fmt_volts_test, ranges_with_hysteresis_last_row_and_codes) {
    struct {
        float value;
        int32_t first, previous, last;
        int16_t code;
        const char *text, *unit;
        int32_t row;
    } cases[] = {
        {230.0f, 5, 0, 7, 172, " 230.0", " V1", 5},
        {38.5f, 0, 0, 0, 0, " 38.50", " V", 4},
        {38.5f, 0, 5, 0, 0, "  38.5", " V", 5},          // not below 37.9953: stays in row 5
        {37.9f, 0, 5, 0, 0, " 37.90", " V", 4},          // below it: down to row 4
        {600.0f, 5, 6, 7, 172, ">  550", " V1", 6},      // over range keeps the previous row
        {1250.0f, 0, 0, 0, 0, ">1199.9", " V", 0},       // the last row's format has a decimal
        {4.9f, -5, 0, 7, 172, " < 5.0", " V ", 0},
        {-4.9f, -5, 0, 7, 172, " < 5.0", " V ", 0},
        {5.0f, -5, 0, 7, 220, "   5.0", " V0", 5},       // from 5 V on, ranging from row 5
        {230.0f, 5, 0, 7, 173, " 230.0", " V", 5},       // neither DC nor AC: no mark
        {-12.5f, 0, 0, 0, 220, "-12.50", " V0", 4},      // the signed value
        {0.0025f, 0, 0, 0, 0, " 2.500", "mV", 0},
        {0.2f, 0, 0, 0, 0, " 200.0", "mV", 2},
        {450.0f, 5, 0, 7, 172, "   450", " V1", 7},
        {100.0f, 8, 0, 6, 0, " 100.0", " V", 6},         // a first row above the last is lowered
        {500.0f, 8, 3, 6, 0, ">  400", " V", 3},
        {1.0f, 12, 0, 0, 0, " 1.000", " V", 3},          // a first row past the table is row 0
        {1.0f, -3, -2, -4, 0, " 1.000", " V", 3},        // negative rows are 0
        {0.0f, -1, 4, 7, 172, " ---.-", " V ", 0},
        {0.0f, -6, 4, 7, 172, " @@X@@", " V ", 0},
    };
    for (auto &c : cases) {
        guarded t, u;
        int32_t row = fmt_volts(t.buf(), u.buf(), c.value, c.first, c.previous, c.last, c.code);
        std::string what = std::to_string(c.value) + " first " + std::to_string(c.first) +
                           " previous " + std::to_string(c.previous);
        EXPECT_EQ(t.text(), c.text) << what;
        EXPECT_EQ(u.text(), c.unit) << what;
        EXPECT_EQ(row, c.row) << what;
    }
}

TEST(fmt_volts_test, a_previous_row_past_the_table_takes_no_part_in_the_hysteresis) {
    guarded t, u;
    // 1150 falls in row 8; a previous row of 9 (no such row) must not be printed from
    EXPECT_EQ(fmt_volts(t.buf(), u.buf(), 1150.0f, 0, 9, 0, 0), 8);
    EXPECT_EQ(t.text(), "  1150");
    EXPECT_TRUE(t.guard_intact() && u.guard_intact());
}

TEST(fmt_amps_test, prints_the_magnitude_and_ends_at_the_tables_last_row) {
    struct {
        float value;
        int32_t first, previous;
        const char *text, *unit;
        int32_t row;
    } cases[] = {
        {-2.5f, 0, 0, " 2.500", " A", 3},
        {2.5f, 0, 0, " 2.500", " A", 3},
        {12000.0f, 0, 0, " 12.00", "kA", 7},
        {3900.0f, 0, 7, "  3.90", "kA", 7},          // not below 3799.525: stays in kA
        {50000.0f, 0, 3, ">   40", "kA", 3},          // over range: 39995 / 1000
        {1.0f, 9, 0, " 1.000", " A", 3},             // a first row past the table is row 0
        {1.0f, -1, 0, " ---.-", " A", 0},
        {1.0f, -6, 0, " @@X@@", " A", 0},
        {0.001f, -5, 0, " 1.000", "mA", 0},          // -5 is no code here: row 0
    };
    for (auto &c : cases) {
        guarded t, u;
        EXPECT_EQ(fmt_amps(t.buf(), u.buf(), c.value, c.first, c.previous), c.row) << c.value;
        EXPECT_EQ(t.text(), c.text) << c.value;
        EXPECT_EQ(u.text(), c.unit) << c.value;
    }
}

TEST(fmt_ohms_test, signed_values_last_row_and_the_kilo_row_with_three_decimals) {
    struct {
        float value;
        int32_t first, previous, last;
        const char *text, *unit;
        int32_t row;
    } cases[] = {
        {-0.002f, 0, 0, 0, "-2.000", "m~", 0},
        {0.45f, 0, 0, 0, " 0.450", " ~", 3},
        {1.5f, 0, 0, 0, " 1.500", " ~", 4},
        {250.0f, 0, 0, 0, " 250.0", " ~", 7},
        {2500.0f, 0, 0, 0, "  2500", " ~", 8},
        {2500.0f, 9, 0, 0, " 2.500", "k~", 9},       // row 9 only from a first row of 9
        {250e6f, 0, 0, 0, " 250.0", "M~", 15},
        {3e9f, 0, 4, 0, "> 2000", "M~", 4},           // over the last row: 1999.5 M, row kept
        {50.0f, 0, 0, 6, "> 40.0", " ~", 0},          // a non-zero last row stops the search
        {5.0f, 8, 0, 6, "     5", " ~", 8},          // a larger first row is not lowered
        {1.0f, 17, 0, 0, " 1.000", " ~", 4},         // a first row past the table is row 0
        {1.0f, -1, 3, 0, " ---.-", " ~", 0},
    };
    for (auto &c : cases) {
        guarded t, u;
        EXPECT_EQ(fmt_ohms(t.buf(), u.buf(), c.value, c.first, c.previous, c.last), c.row)
            << c.value;
        EXPECT_EQ(t.text(), c.text) << c.value;
        EXPECT_EQ(u.text(), c.unit) << c.value;
    }
}

TEST(fmt_watts_test, searches_from_row_0_with_hysteresis) {
    struct {
        float value;
        int32_t previous;
        const char *text, *unit;
        int32_t row;
    } cases[] = {
        {4500.0f, 0, "  4.50", "kW", 1},
        {3900.0f, 1, "  3.90", "kW", 1},    // 3900 is not below 3799.525
        {3700.0f, 1, "  3700", " W", 0},
        {-150.0f, 0, "  -150", " W", 0},
        {500000.0f, 2, ">  400", "kW", 2},
        {1.0f, -1, " ---.-", " W", 0},
    };
    for (auto &c : cases) {
        guarded t, u;
        EXPECT_EQ(fmt_watts(t.buf(), u.buf(), c.value, c.previous), c.row) << c.value;
        EXPECT_EQ(t.text(), c.text) << c.value;
        EXPECT_EQ(u.text(), c.unit) << c.value;
    }
}

TEST(fmt_ohms_ol_test, unit_in_the_text_zero_and_over_limit) {
    struct {
        float value;
        int32_t previous;
        const char *text;
        int32_t row;
    } cases[] = {
        {0.0f, 5, "  0.0  ~", 0},
        {0.05f, 0, " 50 m~", 0},
        {-0.5f, 0, "500.0 m~", 1},
        {0.5f, 0, "500.0 m~", 1},
        {2e10f, 3, "> OL ", 3},     // over the last row: the previous row stays
        {2e10f, -4, "> OL ", 0},    // at least 0
        {25.0f, 0, " 25.0  ~", 3},
        {9600.0f, 6, "  9.6 k~", 6},     // not below 9499.525: stays in row 6
        {9400.0f, 6, " 9.40 k~", 5},
    };
    for (auto &c : cases) {
        guarded t;
        EXPECT_EQ(fmt_ohms_ol(t.buf(), c.value, c.previous), c.row) << c.value;
        EXPECT_EQ(t.text(), c.text) << c.value;
    }
}

TEST(fmt_fixed_test, capped_ohms_and_ratio) {
    guarded t, u;
    EXPECT_EQ(fmt_ohms_capped(t.buf(), u.buf(), 12.5f, 10.0f), 0);
    EXPECT_EQ(t.text(), ">10.00");
    EXPECT_EQ(u.text(), "~");
    fmt_ohms_capped(t.buf(), u.buf(), -3.25f, 10.0f);
    EXPECT_EQ(t.text(), "-3.250");
    fmt_ratio(t.buf(), u.buf(), 1.5f, 0);
    EXPECT_EQ(t.text(), "  1.50 ");
    EXPECT_EQ(u.text(), " /");
    fmt_ratio(t.buf(), u.buf(), 1.5f, -1);
    EXPECT_EQ(t.text(), " --.--");
}

// The families' no-result value, 1e38, prints some 40 characters with these formats: the text
// is cut at the buffer's end and nothing past it is written.
TEST(fmt_fixed_test, texts_longer_than_the_buffer_are_cut_at_16_bytes) {
    guarded t, u;
    fmt_ohms_capped(t.buf(), u.buf(), 1e38f, 1e38f);
    EXPECT_EQ(t.text().size(), (size_t)FMT_TEXT_SIZE - 1);
    EXPECT_EQ(t.text().substr(0, 3), ">99");
    EXPECT_TRUE(t.guard_intact());
    guarded r, ru;
    fmt_ratio(r.buf(), ru.buf(), 1e38f, 0);
    EXPECT_EQ(r.text().size(), (size_t)FMT_TEXT_SIZE - 1);
    EXPECT_EQ(r.text().substr(0, 4), "  99");
    EXPECT_TRUE(r.guard_intact() && ru.guard_intact());
    guarded v, vu;
    fmt_volts(v.buf(), vu.buf(), -3e38f, 3, 0, 4, 0);  // over range of row 4: a short text
    EXPECT_TRUE(v.guard_intact() && vu.guard_intact());
}

TEST(fmt_count_limit_test, negative_readings_of_a_few_counts) {
    EXPECT_NEAR(fmt_ohm_limit3(8), -3.0765f, 0.0001f);
    EXPECT_NEAR(fmt_ohm_limit3(3), -0.00077f, 0.000005f);
    EXPECT_FLOAT_EQ(fmt_ohm_count_limit(8, 3), 3999.5f * ((float)3 / -3900.0f));
    // rows outside the table, negative ones too, are row 0
    float row0 = fmt_ohm_count_limit(0, 3);
    EXPECT_FLOAT_EQ(fmt_ohm_count_limit(17, 3), row0);
    EXPECT_FLOAT_EQ(fmt_ohm_count_limit(-1, 3), row0);
    EXPECT_FLOAT_EQ(fmt_ohm_count_limit(-100000, 3), row0);
    EXPECT_FLOAT_EQ(row0, (0.0039995f / 0.001f) * (3.0f / -3900.0f));
}

TEST(fmt_tables_test, row_counts_and_lower_bounds_at_95_percent) {
    EXPECT_EQ(fmt_volt_ranges.count, 9);
    EXPECT_EQ(fmt_amp_ranges.count, 8);
    EXPECT_EQ(fmt_ohm_ranges.count, 17);
    EXPECT_EQ(fmt_watt_ranges.count, 3);
    EXPECT_EQ(fmt_ohm_ol_ranges.count, 13);
    // the tables' printed lower bounds, as the decimals of their f32 values
    EXPECT_NEAR(fmt_volt_ranges.rows[4].lower, 37.9953, 0.00005);
    EXPECT_NEAR(fmt_volt_ranges.rows[3].lower, 3.79953, 0.000005);
    EXPECT_NEAR(fmt_ohm_ranges.rows[3].lower, 0.949525, 0.0000005);
    EXPECT_NEAR(fmt_ohm_ol_ranges.rows[5].lower, 9499.525, 0.0005);
    EXPECT_EQ(fmt_ohm_ranges.rows[8].upper, fmt_ohm_ranges.rows[9].upper);
    EXPECT_EQ(fmt_ohm_ranges.rows[9].prefix, 'k');
    EXPECT_EQ(fmt_amp_ranges.rows[2].divisor, 0.001f);
    EXPECT_STREQ(fmt_volt_ranges.rows[8].overflow_format, ">%5.1f");
}

}  // namespace
}  // namespace korvex
