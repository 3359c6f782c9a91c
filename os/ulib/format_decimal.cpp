// Exact decimal expansion of m x 2^e. The integer part is m shifted left by e in base-1e9
// limbs; the fraction is a binary number whose point sits above its top limb, so that
// multiplying it by 1e9 pushes the next nine digits out at the top. Everything is on the
// caller's stack (a value and a cursor take about 450 bytes).

#include "ulib/format_decimal.h"

#include <cstring>

namespace korvex {

namespace {

constexpr uint32_t LIMB_BASE = 1000000000;   // 1e9: nine decimal digits per limb
constexpr uint32_t POW10[10] = {1,      10,      100,      1000,      10000,
                                100000, 1000000, 10000000, 100000000, 1000000000};

void dec_int_from(dec_value *v, uint64_t n)
{
    v->ip_n = 0;
    while (n != 0) {
        v->ip[v->ip_n++] = uint32_t(n % LIMB_BASE);
        n /= LIMB_BASE;
    }
}

// Integer part times 2^e, in steps of at most 29 bits so that a limb times the factor fits 64.
void dec_int_shift(dec_value *v, int e)
{
    while (e > 0) {
        int s = e < 29 ? e : 29;
        uint64_t carry = 0;
        for (int i = 0; i < v->ip_n; i++) {
            uint64_t x = (uint64_t(v->ip[i]) << s) + carry;
            v->ip[i] = uint32_t(x % LIMB_BASE);
            carry = x / LIMB_BASE;
        }
        if (carry != 0)
            v->ip[v->ip_n++] = uint32_t(carry);
        e -= s;
    }
}

// Next nine fraction digits: the fraction times 1e9, the carry out of the top limb.
uint32_t dec_frac_next9(dec_cursor *c)
{
    uint64_t carry = 0;
    for (int i = c->fr_lo; i < c->v->fr_n; i++) {
        uint64_t x = uint64_t(c->fr[i]) * LIMB_BASE + carry;
        c->fr[i] = uint32_t(x);
        carry = x >> 32;
    }
    while (c->fr_lo < c->v->fr_n && c->fr[c->fr_lo] == 0)
        c->fr_lo++;
    return uint32_t(carry);
}

} // namespace

void dec_split(double x, uint64_t *m, int *e)
{
    uint64_t bits;
    memcpy(&bits, &x, sizeof bits);
    int field = int((bits >> 52) & 0x7FF);
    *m = bits & ((uint64_t(1) << 52) - 1);
    *e = -1074;
    if (field != 0) {
        *m |= uint64_t(1) << 52;
        *e = field - 1075;
    }
}

void dec_init(dec_value *v, uint64_t m, int e)
{
    memset(v->fr, 0, sizeof v->fr);
    v->fr_n = 0;
    if (e >= 0) {
        dec_int_from(v, m);
        dec_int_shift(v, e);
    } else {
        int k = -e;   // fraction bits
        dec_int_from(v, k < 64 ? m >> k : 0);
        uint64_t f = k < 64 ? m & ((uint64_t(1) << k) - 1) : m;
        v->fr_n = (k + 31) / 32;
        // Left-aligned: bit 0 of f lands at lo_bit, its top bit at the top of the array.
        int lo_bit = 32 * v->fr_n - k;
        for (int b = 0; b < 64 && (f >> b) != 0; b++) {
            if ((f >> b) & 1) {
                int at = lo_bit + b;
                v->fr[at / 32] |= uint32_t(1) << (at % 32);
            }
        }
    }
    v->int_digits = 0;
    if (v->ip_n > 0) {
        uint32_t top = v->ip[v->ip_n - 1];
        int d = 1;
        while (d < 10 && top >= POW10[d])
            d++;
        v->int_digits = 9 * (v->ip_n - 1) + d;
    }
}

bool dec_is_zero(const dec_value *v)
{
    if (v->ip_n > 0)
        return false;
    for (int i = 0; i < v->fr_n; i++)
        if (v->fr[i] != 0)
            return false;
    return true;
}

int dec_first_weight(const dec_value *v)
{
    if (v->int_digits > 0)
        return v->int_digits - 1;
    dec_cursor c;
    dec_start(&c, v, -1);
    while (dec_next(&c) == 0) {
    }
    return c.w + 1;
}

void dec_start(dec_cursor *c, const dec_value *v, int w)
{
    c->v = v;
    c->w = w >= 0 ? w : -1;
    memcpy(c->fr, v->fr, sizeof c->fr);
    c->fr_lo = 0;
    while (c->fr_lo < v->fr_n && c->fr[c->fr_lo] == 0)
        c->fr_lo++;
    c->chunk = 0;
    c->chunk_left = 0;
    while (c->w > w)
        dec_next(c);
}

int dec_next(dec_cursor *c)
{
    int w = c->w--;
    if (w >= 0) {
        if (w >= c->v->int_digits)
            return 0;
        return int(c->v->ip[w / 9] / POW10[w % 9] % 10);
    }
    if (c->chunk_left == 0) {
        c->chunk = dec_frac_next9(c);
        c->chunk_left = 9;
    }
    c->chunk_left--;
    return int(c->chunk / POW10[c->chunk_left] % 10);
}

bool dec_rest_nonzero(const dec_cursor *c)
{
    if (c->fr_lo < c->v->fr_n)
        return true;
    if (c->w < 0)
        return c->chunk % POW10[c->chunk_left] != 0;
    int w = c->w < c->v->int_digits ? c->w : c->v->int_digits - 1;
    if (w < 0)
        return false;
    if (c->v->ip[w / 9] % POW10[w % 9 + 1] != 0)
        return true;
    for (int i = 0; i < w / 9; i++)
        if (c->v->ip[i] != 0)
            return true;
    return false;
}

} // namespace korvex
