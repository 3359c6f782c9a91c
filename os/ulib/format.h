#pragma once
// The firmware's formatting engine and number conversion.
//
// One engine turns a printf format and its arguments into text and hands the text, piece by
// piece, to a sink. The buffer functions (snprintf and its kin) use a sink that fills a caller's
// buffer; the stream layer uses one that fills a task's stream buffer. The engine keeps no state
// between calls and takes nothing from the heap, so every function here is reentrant.
//
// Conversions: %d %i %u %o %x %X %c %s %p %% and %f %F %e %E %g %G for doubles; flags
// "-" "+" " " "0" "#"; a width and a precision, either of them as "*"; the length modifiers
// hh h l ll z j t. Doubles are converted exactly (every digit of the binary value is the true
// decimal digit) and rounded to nearest with ties to even, as the C library of the host does.
// %n is not offered (it writes through an argument); an unknown conversion is copied to the
// output as written, "%" and all.

#include <cstdarg>
#include <cstddef>

namespace korvex {

// Receives the next piece of formatted text: len characters at text (not zero-terminated).
using format_sink = void (*)(void *ctx, const char *text, size_t len);

// Formats into sink. Returns the number of characters produced, or -1 when that number would
// not fit an int (the sink has then received the text as far as the engine got) or when fmt is
// NULL.
int format_vemit(format_sink sink, void *ctx, const char *fmt, va_list ap);
int format_emit(format_sink sink, void *ctx, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Formats into buf, writing at most size characters including the terminating zero (nothing
// with size 0 or a NULL buf). Returns the length of the whole text, which is size or
// more when the text was cut short, or -1 as above.
int vsnprintf(char *buf, size_t size, const char *fmt, va_list ap);
int snprintf(char *buf, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// Unbounded forms, for buffers the caller has sized for the text.
int vsprintf(char *buf, const char *fmt, va_list ap);
int sprintf(char *buf, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

// Text to number, as the C library defines them: leading white space, an optional sign, then
// digits of the base (base 0 takes a "0x" prefix as 16 and a leading "0" as 8); *end, when end
// is not NULL, receives the first character not used, or s itself when no digits were read.
// A value out of range gives the nearest limit (LONG_MAX, LONG_MIN, ULONG_MAX); there is no
// error number to record it. An unsupported base (1 or above 36) reads nothing.
long strtol(const char *s, char **end, int base);
unsigned long strtoul(const char *s, char **end, int base);
int atoi(const char *s);
long atol(const char *s);

// Values from text, as the C library's sscanf reads them: a white-space character in fmt
// matches any run of white space in s (none included); %d (int *), %u and %x (unsigned *),
// %s (char *, a word up to white space) and %c (char *, exactly width characters, default 1)
// convert, each with an optional width and with '*' to read without storing; %% matches "%";
// any other character must match itself. %d, %u, %x and %s skip white space first; a sign counts toward
// the width; a number beyond its type's range stays at the nearest limit. An unknown
// conversion stops the scan. Returns the number of values stored, or -1 when s ended where
// more was needed before any value was stored (sscanf("99", "%2d%2d%2d%2d%d", ...) gives 1;
// sscanf("", "%d", ...) gives -1; sscanf("-", "%d", ...) gives 0).
int vsscanf(const char *s, const char *fmt, va_list ap);
int sscanf(const char *s, const char *fmt, ...) __attribute__((format(scanf, 2, 3)));

// Decimal text to double: white space, sign, digits with an optional point and an exponent
// ("1.5e-3"), or "inf", "infinity", "nan" in any case. Correctly rounded (to nearest, ties to
// even) however many digits the text has; overflow gives infinity, underflow zero.
double strtod(const char *s, char **end);

} // namespace korvex
