#pragma once
// Private to the formatting engine and number conversion: the exact decimal expansion of a
// binary number m x 2^e, as the digit conversions of doubles (format_float.cpp) and the final
// rounding decision of strtod (format_number.cpp) read it.
//
// Digits are addressed by their weight: weight w is the digit of 10^w. The expansion is always
// finite: at most 309 digits above the point and 1075 below it for the numbers a double and
// its rounding midpoints can be.

#include <cstdint>

namespace korvex {

constexpr int DEC_INT_LIMBS = 36;    // 309 digits below 2^1025, and a spare
constexpr int DEC_FRAC_LIMBS = 34;   // 1075 fraction bits: the midpoint below the least subnormal

// The exact value m x 2^e, split at the point.
struct dec_value {
    uint32_t ip[DEC_INT_LIMBS];    // integer part, base 1e9, least significant limb first
    int ip_n;                      // limbs in use (0 when the integer part is 0)
    int int_digits;                // decimal digits of the integer part (0 when it is 0)
    uint32_t fr[DEC_FRAC_LIMBS];   // fraction = fr / 2^(32 fr_n), least significant limb first
    int fr_n;
};

// A reading position in a dec_value, moving from high weights to low. It keeps its own copy of
// the fraction, so any number of cursors may read one value.
struct dec_cursor {
    const dec_value *v;
    int w;                         // weight of the next digit
    uint32_t fr[DEC_FRAC_LIMBS];   // the fraction still to be read
    int fr_lo;                     // limbs below this index are zero
    uint32_t chunk;                // the current group of nine fraction digits
    int chunk_left;                // digits of chunk not yet read
};

// m x 2^e with e from -1075 up and m x 2^e below 2^1025.
void dec_init(dec_value *v, uint64_t m, int e);
// |x| of a finite double as m x 2^e (m below 2^53, e from -1074).
void dec_split(double x, uint64_t *m, int *e);

bool dec_is_zero(const dec_value *v);
// Weight of the first non-zero digit of a value that is not zero.
int dec_first_weight(const dec_value *v);

// Starts c so that its next digit is the one of weight w (above the first digit they are 0).
void dec_start(dec_cursor *c, const dec_value *v, int w);
// The digit of the cursor's weight; moves one weight down.
int dec_next(dec_cursor *c);
// Whether any digit not yet read is non-zero.
bool dec_rest_nonzero(const dec_cursor *c);

} // namespace korvex
