// wrapr_calc.cpp - the postfix calculator of a block's back-quoted item.
//
// Tokens (letters, digits, '_', '.', '$') are pushed on a stack of typed 32-bit values whose
// bottom holds the integer 0; an operator '+', '-', '*', '/' or '=' takes the top as its right
// operand and the value below it as its left, leaves its result in the left one's place and
// drops the top. Worked examples (x not yet existing):
//     `5 $x =`      creates x, then stores 5 in it with type 'd'
//     `7 2 / $x =`  stores 3 ('d'); with 0 for 2, 0; with 7.0 for 7, the float 3.5 ('f')
//     `5 - $x =`    the '-' works against the bottom 0: stores -5
// A float operand ('f') makes the operation a float one; otherwise it is 32-bit integer
// arithmetic that wraps, truncating division, and 0 for a division by zero.
#include "programs/wrapr/wrapr.h"
#include <cstring>
#include "ulib/format.h"

namespace korvex {

struct calc_value {
    uint8_t type;   // 'd', 'f', or the type letter of the variable it came from
    uint32_t bits;  // the integer, or the float's bits
};

struct calc_stack {
    calc_value v[WRAPR_CALC_DEPTH + 1];  // v[0] the bottom
    int depth;                           // values pushed
};

static bool is_token_char(char c) { return wrapr_is_name_char(c) || c == '.' || c == '$'; }
static bool is_operator(char c) { return c && strchr("+-*/=", c); }

static float bits_float(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

static uint32_t float_bits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

static void le_put(uint32_t v, uint8_t *b) {
    for (int i = 0; i < WRAPR_CALC_SIZE; i++)
        b[i] = (uint8_t)(v >> (8 * i));
}

// A "$NAME" token's variable name, or NULL when the token names none.
static const char *calc_var_name(const char *token) {
    if (token[0] != '$' || !token[1])
        return nullptr;
    for (const char *p = token + 1; *p; p++)
        if (!wrapr_is_name_char(*p))
            return nullptr;
    return token + 1;
}

// The value a variable contributes, made (type 0, size 4, zero) when it does not exist.
static int calc_variable(wrapr_ctx *ctx, const char *name, calc_value *out) {
    uint8_t type, size, value[WRAPR_VALUE_MAX];
    if (wrapr_var_get(ctx->vars, name, &type, &size, value) < 0) {
        if (wrapr_var_append(ctx->vars, name, 0, WRAPR_CALC_SIZE, nullptr) < 0 ||
            wrapr_var_get(ctx->vars, name, &type, &size, value) < 0)
            return -1;
    }
    if (size > WRAPR_CALC_SIZE || (type == 'f' && size != WRAPR_CALC_SIZE))
        return -1;
    out->type = type;
    out->bits = 0;
    if (type == 'd')
        out->bits = (uint32_t)(size == 1 ? value[0]
                               : size == 2 ? (int32_t)(int16_t)(value[0] | value[1] << 8)
                                           : (int32_t)(value[0] | value[1] << 8 | value[2] << 16 |
                                                       (uint32_t)value[3] << 24));
    else if (type == 'f')
        out->bits = (uint32_t)(value[0] | value[1] << 8 | value[2] << 16 | (uint32_t)value[3] << 24);
    return 0;
}

// Pushes the value of a token: a variable, a float (with '.') or an integer.
static int calc_push(wrapr_ctx *ctx, calc_stack *s, const char *token) {
    if (s->depth == WRAPR_CALC_DEPTH)
        return -1;
    calc_value v{};
    if (token[0] == '$') {
        const char *name = calc_var_name(token);
        if (!name || calc_variable(ctx, name, &v) < 0)
            return -1;
    } else if (strchr(token, '.')) {
        v = {'f', float_bits((float)strtod(token, nullptr))};
    } else {
        v = {'d', (uint32_t)atoi(token)};
    }
    s->v[++s->depth] = v;
    return 0;
}

static float calc_as_float(calc_value v) {
    return v.type == 'd' ? (float)(int32_t)v.bits : bits_float(v.bits);
}

static calc_value calc_arith(char op, calc_value a, calc_value b) {
    if (a.type == 'f' || b.type == 'f') {
        float x = calc_as_float(a), y = calc_as_float(b);
        float r = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : x / y;
        return {'f', float_bits(r)};
    }
    uint32_t r;
    if (op == '+') {
        r = a.bits + b.bits;
    } else if (op == '-') {
        r = a.bits - b.bits;
    } else if (op == '*') {
        r = a.bits * b.bits;
    } else if (b.bits == 0) {
        r = 0;
    } else if ((int32_t)a.bits == INT32_MIN && (int32_t)b.bits == -1) {
        r = a.bits;  // the quotient wraps
    } else {
        r = (uint32_t)((int32_t)a.bits / (int32_t)b.bits);
    }
    return {a.type, r};
}

// '=': the left operand into the variable of the last token.
static int calc_store(wrapr_ctx *ctx, calc_value left, const char *last) {
    const char *name = calc_var_name(last);
    uint8_t type, size;
    if (!name || wrapr_var_get(ctx->vars, name, &type, &size, nullptr) < 0 || size > WRAPR_CALC_SIZE)
        return -1;
    uint8_t value[WRAPR_VALUE_MAX] = {};
    le_put(left.bits, value);
    return wrapr_var_set(ctx->vars, name, left.type, value);
}

static int calc_apply(wrapr_ctx *ctx, calc_stack *s, char op, const char *last) {
    if (s->depth < 1)
        return -1;
    calc_value &left = s->v[s->depth - 1];
    calc_value right = s->v[s->depth];
    if (op == '=') {
        if (calc_store(ctx, left, last) < 0)
            return -1;
    } else {
        left = calc_arith(op, left, right);
    }
    s->depth--;
    return 0;
}

int wrapr_calc(wrapr_ctx *ctx, const char *text, char *token) {
    calc_stack s{};
    s.v[0] = {'d', 0};
    char last[WRAPR_TOKEN_MAX + 1] = "";
    int len = 0;
    for (;; ctx->pos++) {
        char c = text[ctx->pos];
        if (is_token_char(c)) {
            if (len == WRAPR_TOKEN_MAX)
                return -1;
            token[len++] = c;
            continue;
        }
        if (c != ' ' && c != '`' && !is_operator(c))
            return -1;  // the end of the text too
        if (len > 0) {
            token[len] = 0;
            len = 0;
            memcpy(last, token, sizeof last);
            if (calc_push(ctx, &s, token) < 0)
                return -1;
        }
        if (c == '`') {
            ctx->pos++;
            return 0;
        }
        if (is_operator(c) && calc_apply(ctx, &s, c, last) < 0)
            return -1;
    }
}

}  // namespace korvex
