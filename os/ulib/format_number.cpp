// Text to integer: strtol, strtoul, atoi and atol, on one scanner that stops at the magnitude
// limit of the result's type.

#include <climits>
#include <cstdint>
#include <cstring>

#include "ulib/format.h"

namespace korvex {

namespace {

bool number_is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Value of c as a digit of any base up to 36, or 36 when it is none.
int number_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 36;
}

// Reads an integer as strtol does. The magnitude may reach pos_limit for a positive number and
// neg_limit for a negative one; beyond that it stays at the limit and *over is set. Sets
// *negative and *end (s itself when there were no digits).
unsigned long long number_scan(const char *s, const char **end, int base,
                               unsigned long long pos_limit, unsigned long long neg_limit,
                               bool *negative, bool *over)
{
    const char *p = s;
    *negative = false;
    *over = false;
    *end = s;
    if (base < 0 || base == 1 || base > 36)
        return 0;
    while (number_is_space(*p))
        p++;
    if (*p == '+' || *p == '-')
        *negative = *p++ == '-';
    unsigned long long limit = *negative ? neg_limit : pos_limit;
    bool hex_prefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && number_digit(p[2]) < 16;
    if ((base == 0 || base == 16) && hex_prefix) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    unsigned long long v = 0;
    const char *first = p;
    for (int d; (d = number_digit(*p)) < base; p++) {
        if (*over)
            continue;
        if (v > (limit - unsigned(d)) / unsigned(base)) {
            *over = true;
            v = limit;
        } else {
            v = v * unsigned(base) + unsigned(d);
        }
    }
    if (p != first)
        *end = p;
    return v;
}

} // namespace

long strtol(const char *s, char **end, int base)
{
    bool negative, over;
    const char *stop;
    unsigned long long mag = number_scan(s, &stop, base, LONG_MAX,
                                         static_cast<unsigned long long>(LONG_MAX) + 1,
                                         &negative, &over);
    if (end != nullptr)
        *end = const_cast<char *>(stop);
    if (!negative)
        return long(mag);
    return mag > static_cast<unsigned long long>(LONG_MAX) ? LONG_MIN : -long(mag);
}

unsigned long strtoul(const char *s, char **end, int base)
{
    bool negative, over;
    const char *stop;
    unsigned long long mag = number_scan(s, &stop, base, ULONG_MAX, ULONG_MAX, &negative, &over);
    if (end != nullptr)
        *end = const_cast<char *>(stop);
    if (over)
        return ULONG_MAX;
    return negative ? 0ul - static_cast<unsigned long>(mag) : static_cast<unsigned long>(mag);
}

int atoi(const char *s)
{
    long v = strtol(s, nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

long atol(const char *s)
{
    return strtol(s, nullptr, 10);
}

} // namespace korvex
