// Text to double: strtod.
//
// strtod keeps the first 19 significant digits as an integer D and the decimal exponent e of
// its last digit. D x 10^e is rounded to the nearest double exactly, with a small fixed-size
// big integer: for e >= 0 the product itself, for e < 0 the top 62 to 64 bits of the quotient
// D x 2^s / 10^-e and whether a remainder is left (the biggest numbers involved, 10^345 shifted
// by 63 bits, fit 40 limbs). When later digits were cut off, the value lies between D x 10^e and
// (D + 1) x 10^e; if those round to two different doubles, the exact midpoint between the two
// is expanded in decimal (format_decimal.cpp) and compared with the text digit by digit, so the
// result is correctly rounded however long the text is.

#include <cctype>
#include <cmath>
#include <cstdint>

#include "ulib/format.h"
#include "ulib/format_decimal.h"

namespace korvex {

namespace {

constexpr int BIG_LIMBS = 40;

// A non-negative big integer, least significant limb first.
struct big {
    uint32_t w[BIG_LIMBS];
    int n;   // limbs in use; no leading zero limb
};

void big_set(big *b, uint64_t v)
{
    b->n = 0;
    for (; v != 0; v >>= 32)
        b->w[b->n++] = uint32_t(v);
}

void big_mul_small(big *b, uint32_t m)
{
    uint64_t carry = 0;
    for (int i = 0; i < b->n; i++) {
        uint64_t x = uint64_t(b->w[i]) * m + carry;
        b->w[i] = uint32_t(x);
        carry = x >> 32;
    }
    if (carry != 0)
        b->w[b->n++] = uint32_t(carry);
}

void big_mul_pow10(big *b, int k)
{
    for (; k >= 9; k -= 9)
        big_mul_small(b, 1000000000);
    static constexpr uint32_t pow10[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                          100000000};
    big_mul_small(b, pow10[k]);
}

int big_bits(const big *b)
{
    if (b->n == 0)
        return 0;
    int bits = 32 * (b->n - 1);
    for (uint32_t top = b->w[b->n - 1]; top != 0; top >>= 1)
        bits++;
    return bits;
}

bool big_bit(const big *b, int i)
{
    return i / 32 < b->n && ((b->w[i / 32] >> (i % 32)) & 1) != 0;
}

void big_shl(big *b, int s)
{
    int limbs = s / 32, bits = s % 32;
    int n = b->n + limbs + 1;
    for (int i = n - 1; i >= 0; i--) {
        int from = i - limbs;
        uint32_t hi = from >= 0 && from < b->n ? b->w[from] : 0;
        uint32_t lo = from - 1 >= 0 && from - 1 < b->n ? b->w[from - 1] : 0;
        b->w[i] = bits == 0 ? hi : (hi << bits) | (lo >> (32 - bits));
    }
    b->n = n;
    while (b->n > 0 && b->w[b->n - 1] == 0)
        b->n--;
}

void big_shr1(big *b)
{
    for (int i = 0; i < b->n; i++)
        b->w[i] = (b->w[i] >> 1) | (i + 1 < b->n ? b->w[i + 1] << 31 : 0);
    while (b->n > 0 && b->w[b->n - 1] == 0)
        b->n--;
}

int big_cmp(const big *a, const big *b)
{
    if (a->n != b->n)
        return a->n < b->n ? -1 : 1;
    for (int i = a->n - 1; i >= 0; i--)
        if (a->w[i] != b->w[i])
            return a->w[i] < b->w[i] ? -1 : 1;
    return 0;
}

void big_sub(big *a, const big *b)   // a >= b
{
    int64_t borrow = 0;
    for (int i = 0; i < a->n; i++) {
        int64_t x = int64_t(a->w[i]) - (i < b->n ? b->w[i] : 0) - borrow;
        borrow = x < 0;
        a->w[i] = uint32_t(x);
    }
    while (a->n > 0 && a->w[a->n - 1] == 0)
        a->n--;
}

// (q + f) x 2^exp2 rounded to the nearest double, ties to even, where 0 <= f < 1 and f != 0
// exactly when sticky. q is not 0.
double number_round(uint64_t q, bool sticky, int exp2)
{
    int len = 64;
    while (((q >> (len - 1)) & 1) == 0)
        len--;
    int top = len - 1 + exp2;   // the value lies in [2^top, 2^(top+1))
    if (top > 1023)
        return HUGE_VAL;
    int keep = top >= -1022 ? 53 : top + 1075;   // mantissa bits, fewer when subnormal
    if (keep < 0)
        return 0.0;
    int drop = len - keep;
    if (drop <= 0)
        return std::ldexp(double(q), exp2);
    uint64_t kept = drop < 64 ? q >> drop : 0;
    uint64_t rest = drop < 64 ? q & ((uint64_t(1) << drop) - 1) : q;
    uint64_t half = uint64_t(1) << (drop - 1);
    if (rest > half || (rest == half && (sticky || (kept & 1) != 0)))
        kept++;
    return std::ldexp(double(kept), exp2 + drop);
}

// D x 10^e as the nearest double; D is not 0 and at most 10^19.
double number_scale(const big *d, int e)
{
    big n = *d;
    if (e >= 0) {
        big_mul_pow10(&n, e);
        int sh = big_bits(&n) > 64 ? big_bits(&n) - 64 : 0;
        uint64_t q = 0;
        for (int i = 63; i >= 0; i--)
            q = (q << 1) | big_bit(&n, sh + i);
        bool sticky = false;
        for (int i = 0; i < sh && !sticky; i++)
            sticky = big_bit(&n, i);
        return number_round(q, sticky, sh);
    }
    big den;
    big_set(&den, 1);
    big_mul_pow10(&den, -e);
    int s = 63 + big_bits(&den) - big_bits(&n);   // quotient in [2^61, 2^64)
    big_shl(&n, s);
    big t = den;
    big_shl(&t, 63);
    uint64_t q = 0;
    for (int j = 63; j >= 0; j--) {
        if (big_cmp(&n, &t) >= 0) {
            big_sub(&n, &t);
            q |= uint64_t(1) << j;
        }
        big_shr1(&t);
    }
    return number_round(q, n.n != 0, -s);
}

bool number_word(const char *p, const char *word)   // case-insensitive prefix match
{
    for (; *word != '\0'; p++, word++)
        if (*p != *word && *p != *word - 'a' + 'A')
            return false;
    return true;
}

// "inf", "infinity", "nan", "nan(chars)" at p: returns the value and sets *end, or false.
bool number_special(const char *p, const char **end, double *v)
{
    if (number_word(p, "inf")) {
        *end = p + (number_word(p, "infinity") ? 8 : 3);
        *v = HUGE_VAL;
        return true;
    }
    if (!number_word(p, "nan"))
        return false;
    *end = p + 3;
    if (p[3] == '(') {
        const char *q = p + 4;
        while (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')
            q++;
        if (*q == ')')
            *end = q + 1;
    }
    *v = NAN;
    return true;
}

// Compares the decimal text of digits from..to (a point may be among them), whose first
// significant digit has weight w, with the value v (not zero): -1, 0 or 1.
int number_compare_text(const char *from, const char *to, int w, const dec_value *v)
{
    int wv = dec_first_weight(v);
    if (w != wv)
        return w > wv ? 1 : -1;
    dec_cursor c;
    dec_start(&c, v, wv);
    bool started = false;
    for (const char *p = from; p < to; p++) {
        if (*p == '.' || (!started && *p == '0'))
            continue;
        started = true;
        int dv = dec_next(&c);
        if (*p - '0' != dv)
            return *p - '0' > dv ? 1 : -1;
    }
    return dec_rest_nonzero(&c) ? -1 : 0;
}

// The text's value lies strictly between two neighbouring doubles' preimages: picks lo or hi
// by the exact midpoint between them, ties to the even one.
double number_between(double lo, double hi, const char *from, const char *to, int w)
{
    uint64_t m;
    int e;
    dec_split(lo, &m, &e);
    dec_value mid;
    dec_init(&mid, 2 * m + 1, e - 1);
    int c = number_compare_text(from, to, w, &mid);
    if (c != 0)
        return c < 0 ? lo : hi;
    return (m & 1) == 0 ? lo : hi;
}

// The digits of a decimal text as strtod keeps them.
struct number_decimal {
    uint64_t d;        // the first 19 significant digits
    int nd;            // how many of them
    int exp10;         // decimal exponent of d's last digit
    bool cut;          // a non-zero digit beyond the 19
    const char *from;  // the digits (and the point) in the text
    const char *to;
};

// Reads digits with at most one point from p; returns where they end, or NULL without digits.
const char *number_read_digits(const char *p, number_decimal *n)
{
    *n = number_decimal{0, 0, 0, false, p, p};
    bool any = false, point = false;
    for (;; p++) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            break;
        any = true;
        int digit = *p - '0';
        if (n->nd == 0 && digit == 0) {   // leading zero: only its place counts
            n->exp10 -= point;
        } else if (n->nd < 19) {
            n->d = n->d * 10 + unsigned(digit);
            n->nd++;
            n->exp10 -= point;
        } else {
            n->exp10 += !point;
            n->cut = n->cut || digit != 0;
        }
    }
    n->to = p;
    return any ? p : nullptr;
}

// An exponent "e", sign, digits at p, added to *exp10; returns where it ends (p when the text
// there is no complete exponent).
const char *number_read_exponent(const char *p, int *exp10)
{
    if (*p != 'e' && *p != 'E')
        return p;
    const char *q = p + 1;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (*q < '0' || *q > '9')
        return p;
    int x = 0;
    for (; *q >= '0' && *q <= '9'; q++)
        x = x < 100000 ? x * 10 + (*q - '0') : x;   // far beyond any double either way
    *exp10 += negative ? -x : x;
    return q;
}

// The magnitude of n, correctly rounded.
double number_value(const number_decimal *n)
{
    if (n->d == 0 || n->nd + n->exp10 < -324)   // below half the least subnormal
        return 0.0;
    if (n->nd + n->exp10 > 310)
        return HUGE_VAL;
    big b;
    big_set(&b, n->d);
    double lo = number_scale(&b, n->exp10);
    if (!n->cut)
        return lo;
    big_set(&b, n->d + 1);
    double hi = number_scale(&b, n->exp10);
    return hi == lo ? lo : number_between(lo, hi, n->from, n->to, n->exp10 + 18);
}

} // namespace

double strtod(const char *s, char **end)
{
    const char *p = s;
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    const char *stop = s;   // no number: nothing read
    double mag = 0.0;
    if (!number_special(p, &stop, &mag)) {
        number_decimal n;
        const char *digits_end = number_read_digits(p, &n);
        if (digits_end != nullptr) {
            stop = number_read_exponent(digits_end, &n.exp10);
            mag = number_value(&n);
        }
    }
    if (end != nullptr)
        *end = const_cast<char *>(stop);
    return negative && stop != s ? -mag : mag;
}

} // namespace korvex
