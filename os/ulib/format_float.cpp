// Doubles as text: %f, %e and %g with exact digits.
//
// The digits come from the exact decimal expansion of the double (format_decimal.cpp), so every
// digit printed is the true one, however many are asked for. Rounding is to nearest, ties to
// even, at the last kept weight. Instead of buffering the digits (a field may be wider than any
// buffer the firmware can spare), a plan pass walks the kept digits once to learn where a carry
// would stop, and the output pass walks them again with the carry applied: the digit at the
// lowest non-9 position goes up by one and the nines below it become zeros; when every kept
// digit is 9 a "1" is born one weight higher.

#include <cmath>
#include <cstdint>

#include "ulib/format_decimal.h"
#include "ulib/format_engine.h"

namespace korvex {

namespace {

// How the digits from weight top down to weight cut come out after rounding.
struct dec_plan {
    int top;          // weight of the first printed digit, one up when a carry was born
    int cut;          // weight of the last printed digit
    bool up;          // rounded up
    int carry_at;     // weight that takes the carry (top when the carry was born)
    bool born;        // every kept digit was 9: a "1" was born at the new top
    int last_nonzero; // lowest weight with a non-zero digit after rounding; cut - 1 when none
};

dec_plan dec_round(const dec_value *v, int top, int cut)
{
    dec_plan p{top, cut, false, 0, false, cut - 1};
    dec_cursor c;
    dec_start(&c, v, top);
    int last_non9 = cut - 1;
    int last_digit = 0;
    for (int w = top; w >= cut; w--) {
        last_digit = dec_next(&c);
        if (last_digit != 9)
            last_non9 = w;
        if (last_digit != 0)
            p.last_nonzero = w;
    }
    int r = dec_next(&c);
    p.up = r > 5 || (r == 5 && (dec_rest_nonzero(&c) || (last_digit & 1) != 0));
    if (p.up) {
        p.born = last_non9 < cut;
        p.top = p.born ? top + 1 : top;
        p.carry_at = p.born ? top + 1 : last_non9;
        p.last_nonzero = p.carry_at;
    }
    return p;
}

// Collects output characters and hands them on in runs.
struct dec_run {
    format_out *o;
    char buf[64];
    size_t n;
};

void dec_run_put(dec_run *r, char ch)
{
    if (r->n == sizeof r->buf) {
        format_put(r->o, r->buf, r->n);
        r->n = 0;
    }
    r->buf[r->n++] = ch;
}

void dec_run_flush(dec_run *r)
{
    format_put(r->o, r->buf, r->n);
    r->n = 0;
}

// Writes the rounded digits of the weights from..to (p->top >= from >= to), with a point
// before the digit of weight point_at when that lies in the range.
void dec_emit(dec_run *r, const dec_value *v, const dec_plan *p, int from, int to, int point_at)
{
    dec_cursor c;
    dec_start(&c, v, p->born && from == p->top ? from - 1 : from);
    for (int w = from; w >= to; w--) {
        if (w == point_at)
            dec_run_put(r, '.');
        int d;
        if (p->born && w == p->top) {
            d = 1;
        } else {
            d = dec_next(&c);
            if (p->up && w == p->carry_at)
                d++;
            else if (p->up && w < p->carry_at)
                d = 0;
        }
        dec_run_put(r, char('0' + d));
    }
}

// The sign character of a value, or 0.
char dec_sign(const format_spec *sp, bool negative)
{
    if (negative)
        return '-';
    if (sp->plus)
        return '+';
    return sp->space ? ' ' : 0;
}

// Opens a number field of len characters, sign included: the padding before it and the sign;
// zero_ok lets the "0" flag pad with zeros between sign and digits.
void dec_field_open(dec_run *r, const format_spec *sp, char sign, size_t len, bool zero_ok)
{
    size_t pad = format_pad(sp, len);
    bool zeros = zero_ok && sp->zero && !sp->left;
    if (!sp->left && !zeros)
        format_repeat(r->o, ' ', pad);
    if (sign != 0)
        format_put(r->o, &sign, 1);
    if (zeros)
        format_repeat(r->o, '0', pad);
}

void dec_field_close(dec_run *r, const format_spec *sp, size_t len)
{
    dec_run_flush(r);
    if (sp->left)
        format_repeat(r->o, ' ', format_pad(sp, len));
}

// %f: the digits from the first (or the units) down to weight -precision; with strip (%g
// without "#") the fraction ends at its last non-zero digit and the point goes with it.
void dec_fixed(dec_run *r, const format_spec *sp, char sign, const dec_value *v, int precision,
               bool strip)
{
    int first = dec_is_zero(v) ? 0 : dec_first_weight(v);
    dec_plan p = dec_round(v, first > 0 ? first : 0, -precision);
    int low = -precision;
    if (strip)
        low = p.last_nonzero < 0 && p.last_nonzero >= -precision ? p.last_nonzero : 0;
    bool point = low < 0 || sp->alt;
    size_t len = (sign != 0) + size_t(p.top + 1) + point + size_t(-low);
    dec_field_open(r, sp, sign, len, true);
    dec_emit(r, v, &p, p.top, low < 0 ? low : 0, low < 0 ? -1 : low - 1);
    if (point && low == 0)
        dec_run_put(r, '.');
    dec_field_close(r, sp, len);
}

// %e: one digit, the point, precision digits, "e" and the exponent of at least two digits.
void dec_exp(dec_run *r, const format_spec *sp, char sign, const dec_value *v, int precision,
             bool strip, bool upper)
{
    int first = dec_is_zero(v) ? 0 : dec_first_weight(v);
    dec_plan p = dec_round(v, first, first - precision);
    int x = p.top;   // the exponent after rounding
    int low = x - precision;
    if (strip)
        low = p.last_nonzero >= low ? p.last_nonzero : x;
    int shown = x - low;   // digits after the point
    bool point = shown > 0 || sp->alt;
    int ax = x < 0 ? -x : x;
    size_t exp_digits = ax >= 100 ? 3 : 2;
    size_t len = (sign != 0) + 1 + point + size_t(shown) + 2 + exp_digits;
    dec_field_open(r, sp, sign, len, true);
    dec_emit(r, v, &p, x, low, x - 1);
    if (point && shown == 0)
        dec_run_put(r, '.');
    dec_run_put(r, upper ? 'E' : 'e');
    dec_run_put(r, x < 0 ? '-' : '+');
    if (exp_digits == 3)
        dec_run_put(r, char('0' + ax / 100));
    dec_run_put(r, char('0' + ax / 10 % 10));
    dec_run_put(r, char('0' + ax % 10));
    dec_field_close(r, sp, len);
}

// %g: the style by the exponent after rounding to the precision's significant digits.
void dec_general(dec_run *r, const format_spec *sp, char sign, const dec_value *v, int precision,
                 bool upper)
{
    int sig = precision == 0 ? 1 : precision;
    int x = 0;
    if (!dec_is_zero(v)) {
        int first = dec_first_weight(v);
        x = dec_round(v, first, first - (sig - 1)).top;
    }
    bool strip = !sp->alt;
    if (x < sig && x >= -4)
        dec_fixed(r, sp, sign, v, sig - 1 - x, strip);
    else
        dec_exp(r, sp, sign, v, sig - 1, strip, upper);
}

void dec_special(dec_run *r, const format_spec *sp, char sign, const char *text)
{
    size_t len = (sign != 0) + 3;
    dec_field_open(r, sp, sign, len, false);
    for (int i = 0; i < 3; i++)
        dec_run_put(r, text[i]);
    dec_field_close(r, sp, len);
}

} // namespace

void format_double(format_out *o, const format_spec *sp, double x)
{
    dec_run r{o, {}, 0};
    bool upper = sp->conv == 'F' || sp->conv == 'E' || sp->conv == 'G';
    char sign = dec_sign(sp, std::signbit(x));
    if (std::isnan(x)) {
        dec_special(&r, sp, sign, upper ? "NAN" : "nan");
        return;
    }
    if (std::isinf(x)) {
        dec_special(&r, sp, sign, upper ? "INF" : "inf");
        return;
    }
    uint64_t m;
    int e;
    dec_split(x, &m, &e);
    dec_value v;
    dec_init(&v, m, e);
    int precision = sp->precision < 0 ? 6 : sp->precision;
    switch (sp->conv) {
    case 'f': case 'F': dec_fixed(&r, sp, sign, &v, precision, false); break;
    case 'e': case 'E': dec_exp(&r, sp, sign, &v, precision, false, upper); break;
    default: dec_general(&r, sp, sign, &v, precision, upper); break;
    }
}

} // namespace korvex
