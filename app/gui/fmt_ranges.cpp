// fmt_ranges.cpp - the five range tables of the auto-ranging formatters (fmt_value.h).
//
// Upper bounds are written as the decimals whose f32 values are stored; each lower bound is
// 0.95 x upper computed in double and rounded to f32 (row 4 of the volts: 37.9953, not the
// 37.9952 an f32 product gives). Rows 8 and 9 of the ohms have the same bounds: row 9 is
// reached only from a first row of 9 or more and prints kilo-ohms with three decimals.
#include "gui/fmt_value.h"

namespace korvex {

namespace {

constexpr float lower_of(float upper) { return (float)(0.95 * (double)upper); }

constexpr fmt_range row(float upper, float divisor, const char *value_format, char prefix,
                        const char *overflow_format) {
    return {upper, lower_of(upper), divisor, value_format, prefix, overflow_format};
}

// Rows 0 to 4 of the volts; the amps share all five, the ohms the first three.
constexpr fmt_range MILLI_3 = row(0.0039995f, 0.001f, "%6.3f", 'm', ">%5.2f");
constexpr fmt_range MILLI_2 = row(0.039995f, 0.001f, "%6.2f", 'm', ">%5.1f");
constexpr fmt_range MILLI_1 = row(0.39995f, 0.001f, "%6.1f", 'm', ">%5.0f");
constexpr fmt_range UNIT_3 = row(3.9995f, 1.0f, "%6.3f", ' ', ">%5.2f");
constexpr fmt_range UNIT_2 = row(39.995f, 1.0f, "%6.2f", ' ', ">%5.1f");

}  // namespace

const fmt_range_table<9> fmt_volt_ranges = {
    {MILLI_3, MILLI_2, MILLI_1, UNIT_3, UNIT_2,
     row(249.95f, 1.0f, "%6.1f", ' ', ">%5.0f"),
     row(399.95f, 1.0f, "%6.1f", ' ', ">%5.0f"),
     row(549.95f, 1.0f, "%6.0f", ' ', ">%5.0f"),
     row(1199.95f, 1.0f, "%6.0f", ' ', ">%5.1f")},
    9};

const fmt_range_table<8> fmt_amp_ranges = {
    {MILLI_3, MILLI_2, MILLI_1, UNIT_3, UNIT_2,
     row(399.95f, 1.0f, "%6.1f", ' ', ">%5.0f"),
     row(3999.5f, 1.0f, "%6.0f", ' ', ">%5.0f"),
     row(39995.0f, 1000.0f, "%6.2f", 'k', ">%5.0f")},
    8};

const fmt_range_table<17> fmt_ohm_ranges = {
    {MILLI_3, MILLI_2, MILLI_1,
     row(0.9995f, 1.0f, "%6.3f", ' ', ">%5.2f"),
     row(1.9995f, 1.0f, "%6.3f", ' ', ">%5.2f"),
     row(3.9995f, 1.0f, "%6.3f", ' ', ">%5.2f"),
     row(39.995f, 1.0f, "%6.2f", ' ', ">%5.1f"),
     row(399.95f, 1.0f, "%6.1f", ' ', ">%5.0f"),
     row(3999.5f, 1.0f, "%6.0f", ' ', ">%5.0f"),
     row(3999.5f, 1000.0f, "%6.3f", 'k', ">%5.0f"),
     row(39995.0f, 1000.0f, "%6.2f", 'k', ">%5.1f"),
     row(49995.0f, 1000.0f, "%6.1f", 'k', ">%5.1f"),
     row(399950.0f, 1000.0f, "%6.1f", 'k', ">%5.0f"),
     row(3999500.0f, 1000000.0f, "%6.3f", 'M', ">%5.2f"),
     row(39995000.0f, 1000000.0f, "%6.2f", 'M', ">%5.1f"),
     row(399950000.0f, 1000000.0f, "%6.1f", 'M', ">%5.0f"),
     row(1999500000.0f, 1000000.0f, "%6.0f", 'M', ">%5.0f")},
    17};

const fmt_range_table<3> fmt_watt_ranges = {
    {row(3999.5f, 1.0f, "%6.0f", ' ', ">%5.0f"),
     row(39995.0f, 1000.0f, "%6.2f", 'k', ">%5.1f"),
     row(399950.0f, 1000.0f, "%6.1f", 'k', ">%5.0f")},
    3};

// The unit is part of the value format; prefix and overflow format are not used.
const fmt_range_table<13> fmt_ohm_ol_ranges = {
    {row(0.099995f, 0.001f, "%3.0f m~", 'm', ""),
     row(0.99995f, 0.001f, "%5.1f m~", 'm', ""),
     row(9.9995f, 1.0f, "%5.2f  ~", ' ', ""),
     row(99.995f, 1.0f, "%5.1f  ~", ' ', ""),
     row(999.95f, 1.0f, "%5.0f  ~", ' ', ""),
     row(9999.5f, 1000.0f, "%5.2f k~", 'k', ""),
     row(99995.0f, 1000.0f, "%5.1f k~", 'k', ""),
     row(999950.0f, 1000.0f, "%5.0f k~", 'k', ""),
     row(9999500.0f, 1000000.0f, "%5.2f M~", 'M', ""),
     row(99995000.0f, 1000000.0f, "%5.1f M~", 'M', ""),
     row(999950000.0f, 1000000.0f, "%5.0f M~", 'M', ""),
     row(1999500000.0f, 1000000.0f, "%5.0f M~", 'M', ""),
     row(19999500000.0f, 1000000.0f, "%5.0f M~", 'M', "")},
    13};

}  // namespace korvex
