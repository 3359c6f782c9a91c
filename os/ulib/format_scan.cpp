// sscanf: values read from a text by a format.
//
// One walk over the format; the text is only ever read up to its zero. A conversion that finds
// nothing it can use is a matching failure: the scan stops and reports what it stored so far.
// Reaching the text's end where a conversion or a literal needs more, before any value was
// stored, is an input failure, reported as -1 as the C library does, so that a caller can tell
// "empty" from "not a number".
#include <climits>
#include <cstdarg>
#include <cstdint>

#include "ulib/format.h"

namespace korvex {

namespace {

bool scan_is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Value of c as a digit below base, or -1.
int scan_digit(char c, int base) {
    int d = c >= '0' && c <= '9' ? c - '0'
          : c >= 'a' && c <= 'f' ? c - 'a' + 10
          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                 : 99;
    return d < base ? d : -1;
}

// Where the scan is in the text.
struct scan_in {
    const char *p;
    bool ended;  // the text's end was reached where more was needed
};

void scan_skip_space(scan_in *in) {
    while (scan_is_space(*in->p))
        in->p++;
}

// Reads an integer of base 10 or 16 in at most width characters (0: no limit), the sign
// included when `sign` allows one. The magnitude stops at limit (the value then stays there).
// false when no digit was read.
bool scan_integer(scan_in *in, int width, int base, bool sign, unsigned long long limit,
                  long long *out) {
    int left = width > 0 ? width : INT_MAX;
    bool negative = false;
    if (sign && (*in->p == '+' || *in->p == '-') && left > 0) {
        negative = *in->p++ == '-';
        left--;
    }
    unsigned long long v = 0;
    int digits = 0;
    for (int d; left > 0 && (d = scan_digit(*in->p, base)) >= 0; in->p++, left--, digits++) {
        v = v * (unsigned)base + (unsigned)d;
        if (v > limit)
            v = limit;
    }
    if (digits == 0)
        return false;  // a sign alone, or no digit: a matching failure
    *out = negative ? -(long long)v : (long long)v;
    return true;
}

// One conversion letter with its width; stores through the next argument unless `skip`.
// false on a matching or input failure.
bool scan_convert(scan_in *in, char conv, int width, bool skip, va_list *ap) {
    if (conv != 'c')
        scan_skip_space(in);
    if (*in->p == '\0') {
        in->ended = true;
        return false;
    }
    long long v;
    switch (conv) {
    case 'd':
        if (!scan_integer(in, width, 10, true, (unsigned long long)INT_MAX + 1, &v))
            return false;
        if (!skip)
            *va_arg(*ap, int *) = v > INT_MAX ? INT_MAX : (int)v;
        return true;
    case 'u':
    case 'x':
        if (!scan_integer(in, width, conv == 'u' ? 10 : 16, conv == 'u', UINT_MAX, &v))
            return false;
        if (!skip)
            *va_arg(*ap, unsigned *) = (unsigned)v;
        return true;
    case 's': {
        char *out = skip ? nullptr : va_arg(*ap, char *);
        for (int left = width > 0 ? width : INT_MAX; left > 0 && *in->p && !scan_is_space(*in->p); left--)
            if (char c = *in->p++; out)
                *out++ = c;
        if (out)
            *out = '\0';
        return true;
    }
    case 'c': {
        char *out = skip ? nullptr : va_arg(*ap, char *);
        for (int left = width > 0 ? width : 1; left > 0; left--) {
            if (*in->p == '\0') {
                in->ended = true;
                return false;
            }
            if (char c = *in->p++; out)
                *out++ = c;
        }
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

int vsscanf(const char *s, const char *fmt, va_list ap) {
    if (!s || !fmt)
        return -1;
    scan_in in{s, false};
    int stored = 0;
    va_list args;
    va_copy(args, ap);
    for (const char *f = fmt; *f && !in.ended; f++) {
        if (scan_is_space(*f)) {
            scan_skip_space(&in);
            continue;
        }
        if (*f != '%' || f[1] == '%') {
            f += *f == '%';
            if (*in.p != *f) {
                in.ended = *in.p == '\0';
                break;
            }
            in.p++;
            continue;
        }
        bool skip = *++f == '*';
        f += skip;
        int width = 0;
        for (; *f >= '0' && *f <= '9'; f++)
            width = width < 100000 ? width * 10 + (*f - '0') : width;
        if (!*f || !scan_convert(&in, *f, width, skip, &args))
            break;
        stored += !skip;
    }
    va_end(args);
    return in.ended && stored == 0 ? -1 : stored;
}

int sscanf(const char *s, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsscanf(s, fmt, ap);
    va_end(ap);
    return n;
}

}  // namespace korvex
