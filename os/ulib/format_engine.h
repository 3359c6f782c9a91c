#pragma once
// Private to the formatting engine: what format.cpp (directives, integers, text) and
// format_float.cpp (doubles) share.

#include <cstddef>

#include "ulib/format.h"

namespace korvex {

// Where one formatting run writes, and how much it has written.
struct format_out {
    format_sink sink;
    void *ctx;
    size_t count;    // characters handed to the sink, never above INT_MAX
    bool overflow;   // the text outgrew INT_MAX characters; nothing more is handed on
};

// One directive, as parsed: %[flags][width][.precision][length]conv.
struct format_spec {
    bool left;       // "-": pad on the right
    bool plus;       // "+": a sign even for positive values
    bool space;      // " ": a space where a positive value has no sign
    bool zero;       // "0": pad numbers with zeros after the sign
    bool alt;        // "#": the alternative form
    int width;       // 0 when none
    int precision;   // -1 when none
    char conv;
};

// Hands len characters to the sink, counting them.
void format_put(format_out *o, const char *text, size_t len);
// Hands n copies of c to the sink.
void format_repeat(format_out *o, char c, size_t n);
// Characters of padding that a field of len characters needs to fill the width.
size_t format_pad(const format_spec *sp, size_t len);

// Converts v by %f %F %e %E %g %G as sp says.
void format_double(format_out *o, const format_spec *sp, double v);

} // namespace korvex
