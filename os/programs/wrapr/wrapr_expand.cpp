// wrapr_expand.cpp - a template's text outside its blocks: plain characters, '~', escapes.
//
// Characters are written one at a time. '~' writes the next character whatever it is; '\'
// starts an escape (below); '[' starts a block (wrapr_block.cpp); CR and LF are dropped. The
// expansion succeeds at the end of the text, or at a '\' that ends it.
#include "programs/wrapr/wrapr.h"

namespace korvex {

static void out_byte(int c) {
    char b = (char)c;
    wrapr_out(&b, 1);
}

static int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An escape, ctx->pos at its '\'. Letters a b f n r t v give 7 8 12 10 13 9 11; ' " \ ? give
// themselves; x and up to two hexadecimal digits give their byte (0 without digits); a decimal
// digit starts up to two digits taken in base 8 (8 and 9 count as 8 and 9). Any other
// character gives a zero byte and is then read as ordinary text. False when the '\' ends the
// text.
static bool expand_escape(wrapr_ctx *ctx, const char *t) {
    static const char letters[] = "abfnrtv";
    static const char bytes[] = {7, 8, 12, 10, 13, 9, 11};
    char c = t[++ctx->pos];
    if (!c)
        return false;
    for (int i = 0; letters[i]; i++)
        if (c == letters[i]) {
            out_byte(bytes[i]);
            ctx->pos++;
            return true;
        }
    if (c == '\'' || c == '"' || c == '\\' || c == '?') {
        out_byte(c);
        ctx->pos++;
        return true;
    }
    int value = 0;
    if (c == 'x') {
        ctx->pos++;
        for (int n = 0, d; n < 2 && (d = hex_digit(t[ctx->pos])) >= 0; n++, ctx->pos++)
            value = value * 16 + d;
    } else if (c >= '0' && c <= '9') {
        for (int n = 0; n < 2 && t[ctx->pos] >= '0' && t[ctx->pos] <= '9'; n++, ctx->pos++)
            value = value * 8 + (t[ctx->pos] - '0');
    }
    out_byte(value);  // other characters: a zero byte, the character read again
    return true;
}

int wrapr_expand(wrapr_ctx *ctx, const char *text) {
    ctx->pos = 0;
    for (;;) {
        char c = text[ctx->pos];
        if (!c)
            return 0;
        if (c == '~') {
            if (text[++ctx->pos])
                out_byte(text[ctx->pos++]);
        } else if (c == '\\') {
            if (!expand_escape(ctx, text))
                return 0;
        } else if (c == '[') {
            ctx->pos++;
            if (wrapr_block(ctx, text) < 0)
                return -1;
        } else {
            if (c != '\r' && c != '\n')
                out_byte(c);
            ctx->pos++;
        }
    }
}

}  // namespace korvex
