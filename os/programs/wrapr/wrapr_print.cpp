// wrapr_print.cpp - a value of a value or variable item, taken by its conversion letter and
// printed.
//
// The letter chooses how the bytes are taken and what prints them:
//     C X c d i o u x   1, 2 or 4 bytes: unsigned byte, signed 16, signed 32; the format
//     l                 the same, always "%ld"
//     f                 4 bytes a float, 8 a double; the format
//     e E g G           the same as a float; float_to_exp_text
//     F                 the same; float_to_si_text, a blank and the prefix letter
//     s S               up to 7 bytes as a zero-ended text; the format
// Any other letter prints nothing. A template's format reaches the formatter only when it is
// exactly one conversion of the value's kind ('%', flags, width, precision, a length that the
// kind allows, the letter), so no template can make the formatter read an argument it was not
// given or write through one.
#include "programs/wrapr/wrapr.h"
#include <cstring>
#include "ulib/format.h"
#include "ulib/helpers.h"
#include "ulib/syscalls.h"

namespace korvex {

enum class print_kind { integer, long_integer, real, exponent, si, text, none };

static print_kind print_kind_of(char letter) {
    if (letter && strchr("CXcdioux", letter))
        return print_kind::integer;
    if (letter == 'l')
        return print_kind::long_integer;
    if (letter == 'f')
        return print_kind::real;
    if (letter && strchr("eEgG", letter))
        return print_kind::exponent;
    if (letter == 'F')
        return print_kind::si;
    if (letter == 's' || letter == 'S')
        return print_kind::text;
    return print_kind::none;
}

static bool print_size_fits(print_kind k, int size) {
    switch (k) {
    case print_kind::integer:
    case print_kind::long_integer:
        return size == 1 || size == 2 || size == 4;
    case print_kind::real:
    case print_kind::exponent:
    case print_kind::si:
        return size == 4 || size == 8;
    case print_kind::text:
        return size >= 1 && size < WRAPR_VALUE_MAX;
    default:
        return size >= 0 && size <= WRAPR_VALUE_MAX;
    }
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether format is one conversion whose letter prints values of kind k (see above).
static bool print_format_fits(const char *format, print_kind k) {
    const char *p = format;
    if (*p++ != '%')
        return false;
    while (*p && strchr("-+ #0", *p))
        p++;
    while (is_digit(*p))
        p++;
    if (*p == '.')
        for (p++; is_digit(*p); p++) {
        }
    if (k == print_kind::integer) {
        if (p[0] == 'h' && p[1] == 'h')
            p += 2;
        else if (*p == 'h' || *p == 'l')
            p++;
    } else if (k == print_kind::real && *p == 'l') {
        p++;
    }
    return *p && p[1] == 0 && print_kind_of(*p) == k;
}

static uint32_t le32(const uint8_t *b) {
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

// The value as the integer letters take it.
static int32_t print_integer(int size, const uint8_t *v) {
    if (size == 1)
        return v[0];
    if (size == 2)
        return (int16_t)(v[0] | v[1] << 8);
    return (int32_t)le32(v);
}

// The value as a double (f) or a float (e, F): 4 bytes a float, 8 a double.
static double print_real(int size, const uint8_t *v) {
    if (size == 4) {
        uint32_t bits = le32(v);
        float f;
        memcpy(&f, &bits, sizeof f);
        return f;
    }
    uint64_t bits = (uint64_t)le32(v + 4) << 32 | le32(v);
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

bool wrapr_size_fits(char letter, int size) { return print_size_fits(print_kind_of(letter), size); }

int wrapr_print(char letter, int size, const uint8_t value[WRAPR_VALUE_MAX], const char *format) {
    print_kind k = print_kind_of(letter);
    if (!print_size_fits(k, size))
        return -1;
    bool formatted = k == print_kind::integer || k == print_kind::real || k == print_kind::text;
    if (formatted && !print_format_fits(format, k))
        return -1;
    char text[WRAPR_TEXT_MAX + 2];
    int n = 0;
    if (k == print_kind::integer) {
        n = snprintf(text, sizeof text, format, print_integer(size, value));
    } else if (k == print_kind::long_integer) {
        n = snprintf(text, sizeof text, "%ld", (long)print_integer(size, value));
    } else if (k == print_kind::real) {
        n = snprintf(text, sizeof text, format, print_real(size, value));
    } else if (k == print_kind::exponent) {
        float_to_exp_text(text, (float)print_real(size, value));
        n = (int)strlen(text);
    } else if (k == print_kind::si) {
        char prefix = ' ';
        float_to_si_text(text, (float)print_real(size, value), &prefix);
        n = (int)strlen(text);
        text[n++] = ' ';
        text[n++] = prefix;
    } else if (k == print_kind::text) {
        char s[WRAPR_VALUE_MAX] = {};
        memcpy(s, value, (size_t)size);
        n = snprintf(text, sizeof text, format, s);
    }
    if (n < 0 || n > WRAPR_TEXT_MAX)
        return -1;
    wrapr_out(text, n);
    return 0;
}

void wrapr_out(const char *text, int len) {
    if (len > 0)
        write(1, text, len);
}

}  // namespace korvex
