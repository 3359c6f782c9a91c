// stdio_print.cpp - formatted and plain output to the streams.
#include <cstring>
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/stdio_buffer.h"

namespace korvex {

struct print_state {
    FILE *f;
    bool ok;
};

static void print_sink(void *ctx, const char *text, size_t len) {
    print_state *s = (print_state *)ctx;
    s->ok &= stdio_put(s->f, text, len);
}

// The count comes from format_vemit, whether or not the puts failed. stdio_end writes an
// unbuffered stream once, after the whole text. A failed put or a failed final write turns the
// result into -1.
int vfprintf(FILE *f, const char *fmt, va_list ap) {
    if (!f)
        return -1;
    print_state s{f, true};
    int n = format_vemit(print_sink, &s, fmt, ap);
    s.ok &= stdio_end(f);
    return s.ok ? n : -1;
}

int fprintf(FILE *f, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vfprintf(f, fmt, ap);
    va_end(ap);
    return n;
}

int vprintf(const char *fmt, va_list ap) { return vfprintf(stdout, fmt, ap); }

int printf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vfprintf(stdout, fmt, ap);
    va_end(ap);
    return n;
}

int fputs(const char *s, FILE *f) {
    if (!f)
        return STREAM_EOF;
    bool ok = stdio_put(f, s, strlen(s));
    ok &= stdio_end(f);
    return ok ? 0 : STREAM_EOF;
}

// The text and its line feed are put within one call, so an unbuffered stdout writes them out
// together at stdio_end.
int puts(const char *s) {
    FILE *f = stdout;
    if (!f)
        return STREAM_EOF;
    bool ok = stdio_put(f, s, strlen(s));
    ok &= stdio_put(f, "\n", 1);
    ok &= stdio_end(f);
    return ok ? 0 : STREAM_EOF;
}

int fputc(int c, FILE *f) {
    if (!f)
        return STREAM_EOF;
    char ch = (char)c;
    bool ok = stdio_put(f, &ch, 1);
    ok &= stdio_end(f);
    // The byte is returned as unsigned: fputc(-1, f) writes 0xFF and returns 255, so success never
    // looks like STREAM_EOF.
    return ok ? (unsigned char)ch : STREAM_EOF;
}

int putchar(int c) { return fputc(c, stdout); }

}  // namespace korvex
