// The formatting engine: walks a printf format, parses each directive, fetches its argument and
// converts integers, characters, texts and pointers; doubles go to format_float.cpp. Every
// bit of output goes through format_put, which counts it and stops handing text on once the
// count would leave the int range. The buffer sink at the end serves snprintf and sprintf.
//
// Where the C standard leaves a corner open, the engine does what the host's C library does, so
// that text formatted on the instrument and on a PC reads the same: "0" pads only numbers and
// pointers; %s of NULL is "(null)" (nothing when the precision is below 6); %p is "0x" and lower
// hex digits, "(nil)" for NULL; "%%" ignores width and flags; an unknown directive is copied.

#include <climits>
#include <cstdint>
#include <cstring>

#include "ulib/format.h"
#include "ulib/format_engine.h"

namespace korvex {

void format_put(format_out *o, const char *text, size_t len)
{
    if (len == 0 || o->overflow)
        return;
    if (len > size_t(INT_MAX) - o->count) {
        o->overflow = true;
        return;
    }
    o->sink(o->ctx, text, len);
    o->count += len;
}

void format_repeat(format_out *o, char c, size_t n)
{
    if (o->overflow || n > size_t(INT_MAX) - o->count) {   // refused whole, not half-sent
        o->overflow = o->overflow || n > 0;
        return;
    }
    char run[32];
    memset(run, c, sizeof run);
    while (n > 0 && !o->overflow) {
        size_t k = n < sizeof run ? n : sizeof run;
        format_put(o, run, k);
        n -= k;
    }
}

size_t format_pad(const format_spec *sp, size_t len)
{
    return size_t(sp->width) > len ? size_t(sp->width) - len : 0;
}

namespace {

enum class format_len { none, hh, h, l, ll, z, j, t, big_l };

// Writes a field: prefix (sign, "0x"), then zeros, then body, padded to the width. zero_pad
// says whether the padding may be zeros placed after the prefix.
void format_field(format_out *o, const format_spec *sp, const char *prefix, size_t prefix_len,
                  size_t zeros, const char *body, size_t body_len, bool zero_pad)
{
    size_t pad = format_pad(sp, prefix_len + zeros + body_len);
    if (!sp->left && !zero_pad)
        format_repeat(o, ' ', pad);
    format_put(o, prefix, prefix_len);
    if (!sp->left && zero_pad)
        format_repeat(o, '0', pad);
    format_repeat(o, '0', zeros);
    format_put(o, body, body_len);
    if (sp->left)
        format_repeat(o, ' ', pad);
}

// Digits of v in base (8, 10 or 16) at the end of buf; returns where they start.
char *format_digits(char *end, unsigned long long v, unsigned base, bool upper)
{
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char *p = end;
    while (v != 0) {
        *--p = digits[v % base];
        v /= base;
    }
    return p;
}

// An integer conversion: magnitude and sign already taken from the argument.
void format_integer(format_out *o, const format_spec *sp, unsigned long long mag, bool negative)
{
    char buf[24];   // 22 octal digits of 64 bits
    char *end = buf + sizeof buf;
    unsigned base = 10;
    if (sp->conv == 'o')
        base = 8;
    else if (sp->conv == 'x' || sp->conv == 'X' || sp->conv == 'p')
        base = 16;
    char *digits = format_digits(end, mag, base, sp->conv == 'X');
    size_t ndigits = size_t(end - digits);
    if (mag == 0 && sp->precision != 0) {
        *--digits = '0';
        ndigits = 1;
    }

    size_t zeros = sp->precision > 0 && size_t(sp->precision) > ndigits
                       ? size_t(sp->precision) - ndigits : 0;
    if (sp->conv == 'o' && sp->alt && zeros == 0 && (ndigits == 0 || digits[0] != '0'))
        zeros = 1;

    char prefix[3];
    size_t prefix_len = 0;
    bool is_signed = sp->conv == 'd' || sp->conv == 'i' || sp->conv == 'p';
    if (negative)
        prefix[prefix_len++] = '-';
    else if (is_signed && sp->plus)
        prefix[prefix_len++] = '+';
    else if (is_signed && sp->space)
        prefix[prefix_len++] = ' ';
    if (mag != 0 && ((sp->alt && (sp->conv == 'x' || sp->conv == 'X')) || sp->conv == 'p')) {
        prefix[prefix_len++] = '0';
        prefix[prefix_len++] = sp->conv == 'X' ? 'X' : 'x';
    }
    bool zero_pad = sp->zero && sp->precision < 0;
    format_field(o, sp, prefix, prefix_len, zeros, digits, ndigits, zero_pad);
}

long long format_arg_signed(format_len len, va_list *ap)
{
    switch (len) {
    case format_len::hh: return static_cast<signed char>(va_arg(*ap, int));
    case format_len::h: return static_cast<short>(va_arg(*ap, int));
    case format_len::l: return va_arg(*ap, long);
    case format_len::ll: return va_arg(*ap, long long);
    case format_len::z: return va_arg(*ap, ptrdiff_t);   // the signed type of size_t's width
    case format_len::j: return va_arg(*ap, intmax_t);
    case format_len::t: return va_arg(*ap, ptrdiff_t);
    default: return va_arg(*ap, int);
    }
}

unsigned long long format_arg_unsigned(format_len len, va_list *ap)
{
    switch (len) {
    case format_len::hh: return static_cast<unsigned char>(va_arg(*ap, unsigned));
    case format_len::h: return static_cast<unsigned short>(va_arg(*ap, unsigned));
    case format_len::l: return va_arg(*ap, unsigned long);
    case format_len::ll: return va_arg(*ap, unsigned long long);
    case format_len::z: return va_arg(*ap, size_t);
    case format_len::j: return va_arg(*ap, uintmax_t);
    case format_len::t: return static_cast<size_t>(va_arg(*ap, ptrdiff_t));
    default: return va_arg(*ap, unsigned);
    }
}

void format_text(format_out *o, const format_spec *sp, const char *s)
{
    if (s == nullptr)
        s = sp->precision < 0 || sp->precision >= 6 ? "(null)" : "";
    size_t len = 0;   // never reads past the precision: the text need not be terminated
    while ((sp->precision < 0 || len < size_t(sp->precision)) && s[len] != '\0')
        len++;
    format_field(o, sp, nullptr, 0, 0, s, len, false);
}

void format_pointer(format_out *o, const format_spec *sp, const void *p)
{
    if (p == nullptr) {
        format_field(o, sp, nullptr, 0, 0, "(nil)", 5, false);
        return;
    }
    format_integer(o, sp, reinterpret_cast<uintptr_t>(p), false);
}

// A count written in the format (a width or a precision), held at INT_MAX when it is longer.
int format_read_count(const char **f)
{
    int n = 0;
    for (; **f >= '0' && **f <= '9'; (*f)++)
        n = n > (INT_MAX - 9) / 10 ? INT_MAX : n * 10 + (**f - '0');
    return n;
}

format_len format_read_length(const char **f)
{
    const char *p = *f;
    format_len len = format_len::none;
    switch (*p) {
    case 'h': len = p[1] == 'h' ? format_len::hh : format_len::h; break;
    case 'l': len = p[1] == 'l' ? format_len::ll : format_len::l; break;
    case 'z': len = format_len::z; break;
    case 'j': len = format_len::j; break;
    case 't': len = format_len::t; break;
    case 'L': len = format_len::big_l; break;
    default: return len;
    }
    *f += len == format_len::hh || len == format_len::ll ? 2 : 1;
    return len;
}

// Parses the flags, width, precision and length of the directive after its "%"; returns where
// the conversion character is. A "*" takes its number from the arguments: a negative width
// means "-" and its magnitude, a negative precision means none.
const char *format_parse(const char *f, format_spec *sp, format_len *len, va_list *ap)
{
    *sp = format_spec{};
    sp->precision = -1;
    for (;; f++) {
        if (*f == '-') sp->left = true;
        else if (*f == '+') sp->plus = true;
        else if (*f == ' ') sp->space = true;
        else if (*f == '0') sp->zero = true;
        else if (*f == '#') sp->alt = true;
        else break;
    }
    if (*f == '*') {
        int w = va_arg(*ap, int);
        sp->left = sp->left || w < 0;
        sp->width = w >= 0 ? w : w == INT_MIN ? INT_MAX : -w;
        f++;
    } else {
        sp->width = format_read_count(&f);
    }
    if (*f == '.') {
        f++;
        if (*f == '*') {
            int p = va_arg(*ap, int);
            sp->precision = p < 0 ? -1 : p;
            f++;
        } else {
            sp->precision = format_read_count(&f);
        }
    }
    *len = format_read_length(&f);
    sp->conv = *f;
    return f;
}

// Converts one directive whose conversion is sp->conv; false when the conversion is unknown.
bool format_convert(format_out *o, format_spec *sp, format_len len, va_list *ap)
{
    switch (sp->conv) {
    case 'd': case 'i': {
        long long v = format_arg_signed(len, ap);
        unsigned long long mag = v < 0 ? 0ull - static_cast<unsigned long long>(v)
                                       : static_cast<unsigned long long>(v);
        format_integer(o, sp, mag, v < 0);
        return true;
    }
    case 'u': case 'o': case 'x': case 'X':
        format_integer(o, sp, format_arg_unsigned(len, ap), false);
        return true;
    case 'c': {
        char c = static_cast<char>(va_arg(*ap, int));
        format_field(o, sp, nullptr, 0, 0, &c, 1, false);
        return true;
    }
    case 's':
        format_text(o, sp, va_arg(*ap, const char *));
        return true;
    case 'p':
        format_pointer(o, sp, va_arg(*ap, const void *));
        return true;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': {
        double v = len == format_len::big_l ? static_cast<double>(va_arg(*ap, long double))
                                            : va_arg(*ap, double);
        format_double(o, sp, v);
        return true;
    }
    case '%':
        format_put(o, "%", 1);
        return true;
    default:
        return false;
    }
}

} // namespace

int format_vemit(format_sink sink, void *ctx, const char *fmt, va_list ap)
{
    if (fmt == nullptr)
        return -1;
    format_out o{sink, ctx, 0, false};
    va_list args;
    va_copy(args, ap);
    const char *f = fmt;
    while (*f != '\0' && !o.overflow) {
        const char *pct = strchr(f, '%');
        if (pct == nullptr) {
            format_put(&o, f, strlen(f));
            break;
        }
        format_put(&o, f, size_t(pct - f));
        format_spec sp;
        format_len len;
        const char *conv = format_parse(pct + 1, &sp, &len, &args);
        if (*conv == '\0') {   // a directive cut off by the end of the format: copied
            format_put(&o, pct, size_t(conv - pct));
            break;
        }
        if (!format_convert(&o, &sp, len, &args))
            format_put(&o, pct, size_t(conv + 1 - pct));
        f = conv + 1;
    }
    va_end(args);
    return o.overflow ? -1 : int(o.count);
}

int format_emit(format_sink sink, void *ctx, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = format_vemit(sink, ctx, fmt, ap);
    va_end(ap);
    return n;
}

namespace {

// The sink of the buffer formatters: keeps what fits, room for the zero included.
struct format_buffer {
    char *buf;
    size_t room;   // characters that may still be stored before the terminating zero
    size_t used;
};

void format_buffer_sink(void *ctx, const char *text, size_t len)
{
    auto *b = static_cast<format_buffer *>(ctx);
    size_t k = len < b->room ? len : b->room;
    if (k == 0)   // full, or no buffer at all (size 0 may come with NULL)
        return;
    memcpy(b->buf + b->used, text, k);
    b->used += k;
    b->room -= k;
}

} // namespace

int vsnprintf(char *buf, size_t size, const char *fmt, va_list ap)
{
    if (buf == nullptr)
        size = 0;
    format_buffer b{buf, size > 0 ? size - 1 : 0, 0};
    int n = format_vemit(format_buffer_sink, &b, fmt, ap);
    if (size > 0)
        buf[b.used] = '\0';
    return n;
}

int snprintf(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

int vsprintf(char *buf, const char *fmt, va_list ap)
{
    return vsnprintf(buf, size_t(INT_MAX) + 1, fmt, ap);
}

int sprintf(char *buf, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, size_t(INT_MAX) + 1, fmt, ap);
    va_end(ap);
    return n;
}

} // namespace korvex
