// wrapr_block.cpp - a template's bracketed block and its items.
//
//     'PATH'              the data descriptor becomes PATH, opened read-only
//     #N  @N              seek the data descriptor by N from here, or to N
//     %FORMAT#SIZE]       read SIZE bytes and print them (wrapr_print)
//     /LANG.N  /LANG.$V   message N, or the one the variable V numbers
//     `EXPRESSION`        the calculator (wrapr_calc.cpp)
//     $V]  $V%FORMAT]     print variable V with its own type, or with FORMAT
//     $V=%FORMAT#SIZE]    read SIZE bytes into V instead of printing them
// Characters between items that start none are ignored. A ']' ends the block once an item has
// been read; the items that end at their ']' end the block with it. A variable name and '='
// hold only within their block. Each field has its limit (wrapr.h); a field past it, a failed
// open, seek or read, and the text ending inside the block are errors, with ctx->pos at the
// character where the item failed.
#include "programs/wrapr/wrapr.h"
#include <cstring>
#include "fs/vfs.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

struct block_state {
    bool item;                          // an item was read: ']' ends the block
    char name[WRAPR_NAME_MAX + 1];      // the block's variable, "" none
    bool assign;                        // '=' followed the name
};

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// After a '$' at ctx->pos: reads the name that follows into name (NULL: dropped). False when
// it is longer than WRAPR_NAME_MAX.
static bool block_name(wrapr_ctx *ctx, const char *t, char *name) {
    int n = 0;
    for (ctx->pos++; wrapr_is_name_char(t[ctx->pos]); ctx->pos++, n++) {
        if (n == WRAPR_NAME_MAX)
            return false;
        if (name)
            name[n] = t[ctx->pos];
    }
    if (name)
        name[n] = 0;
    return true;
}

// Collects the characters of a field from ctx->pos into text (at most max): up to one of the
// characters of `ends` (which stays at ctx->pos), or, with digits_only, up to the first
// character that is not a digit. A '$' and the name after it are dropped. Returns the length,
// or -1 past max or when the text ends first (not for digits_only).
static int block_field(wrapr_ctx *ctx, const char *t, char *text, int max, const char *ends,
                       bool digits_only) {
    int n = 0;
    for (;;) {
        char c = t[ctx->pos];
        if (c == '$') {
            if (!block_name(ctx, t, nullptr))
                return -1;
            continue;
        }
        bool end = digits_only ? !is_digit(c) : (c && strchr(ends, c));
        if (end) {
            text[n] = 0;
            return n;
        }
        if (!c || n == max)
            return -1;
        text[n++] = c;
        ctx->pos++;
    }
}

// ''' PATH '''
static int item_path(wrapr_ctx *ctx, const char *t) {
    char path[WRAPR_PATH_MAX + 1];
    ctx->pos++;
    int start = ctx->pos;
    if (block_field(ctx, t, path, WRAPR_PATH_MAX, "'", false) < 0)
        return -1;
    ctx->pos++;
    if (!path[0])
        return 0;
    int fd = open(path, OPEN_READ);
    if (fd < 0) {
        ctx->pos = start;
        return -1;
    }
    ctx->data = fd;  // the previous descriptor stays open
    return 0;
}

// '#' N or '@' N
static int item_seek(wrapr_ctx *ctx, const char *t, int whence) {
    char digits[WRAPR_FIELD_MAX + 1];
    int start = ctx->pos++;
    if (block_field(ctx, t, digits, WRAPR_FIELD_MAX, nullptr, true) < 0)
        return -1;
    int n = atoi(digits);
    int at = lseek(ctx->data, n, whence);
    if (at < 0 || (whence == 0 && at != n)) {
        ctx->pos = start;
        return -1;
    }
    return 0;
}

// Reads size bytes of the data descriptor into a zeroed value; -1 when fewer come.
static int block_read(wrapr_ctx *ctx, int size, uint8_t value[WRAPR_VALUE_MAX]) {
    memset(value, 0, WRAPR_VALUE_MAX);
    for (int got = 0; got < size;) {
        int n = read(ctx->data, value + got, size - got);
        if (n <= 0)
            return -1;
        got += n;
    }
    return 0;
}

// '$' NAME '=' '%' FORMAT '#' SIZE ']': the bytes stored, the variable made when it is new.
static int block_assign(wrapr_ctx *ctx, const char *name, char letter, int size,
                        const uint8_t value[WRAPR_VALUE_MAX]) {
    uint8_t type, have;
    if (!name[0])
        return -1;
    if (wrapr_var_get(ctx->vars, name, &type, &have, nullptr) < 0)
        return wrapr_var_append(ctx->vars, name, (uint8_t)letter, (uint8_t)size, value);
    if (type != (uint8_t)letter || have != size)
        return -1;
    return wrapr_var_set(ctx->vars, name, type, value);
}

// A variable printed with its own type and size, through format (NULL: '%' and its type).
static int block_print_var(wrapr_ctx *ctx, const char *name, const char *format) {
    uint8_t type, size, value[WRAPR_VALUE_MAX];
    if (!name[0] || wrapr_var_get(ctx->vars, name, &type, &size, value) < 0)
        return -1;
    char own[3] = {'%', (char)type, 0};
    return wrapr_print((char)type, size, value, format ? format : own);
}

// '%' FORMAT then '#' SIZE ']' (a value, or an assignment after "$NAME=") or ']' (the block's
// variable printed with FORMAT). ctx->pos ends past the ']'.
static int item_value(wrapr_ctx *ctx, const char *t, const block_state *b) {
    char format[WRAPR_FORMAT_MAX + 1], size_text[WRAPR_FIELD_MAX + 1];
    int start = ctx->pos;
    int len = block_field(ctx, t, format, WRAPR_FORMAT_MAX, "#]", false);
    if (len < 0)
        return -1;
    if (t[ctx->pos] == ']') {  // no SIZE: the block's variable with this format
        ctx->pos++;
        if (b->name[0] && !b->assign && block_print_var(ctx, b->name, format) == 0)
            return 0;
        ctx->pos = start;
        return -1;
    }
    ctx->pos++;
    if (block_field(ctx, t, size_text, WRAPR_FIELD_MAX, "]", false) < 0)
        return -1;
    ctx->pos++;
    char letter = format[len - 1];
    int size = atoi(size_text);
    uint8_t value[WRAPR_VALUE_MAX];
    int r = !wrapr_size_fits(letter, size) || block_read(ctx, size, value) < 0 ? -1
            : b->assign ? block_assign(ctx, b->name, letter, size, value)
                        : wrapr_print(letter, size, value, format);
    if (r < 0)
        ctx->pos = start;
    return r;
}

// '/' LANG '.' NUMBER, or '/' LANG '.' '$' NAME.
static int item_message(wrapr_ctx *ctx, const char *t) {
    char lang[WRAPR_FIELD_MAX + 1], digits[WRAPR_FIELD_MAX + 1], name[WRAPR_NAME_MAX + 1];
    int start = ctx->pos++;
    if (block_field(ctx, t, lang, WRAPR_FIELD_MAX, ".", false) < 0)
        return -1;
    int32_t number;
    if (t[++ctx->pos] == '$') {
        uint8_t type, size, value[WRAPR_VALUE_MAX];
        if (!block_name(ctx, t, name) || wrapr_var_get(ctx->vars, name, &type, &size, value) < 0 ||
            type == 'f' || type == 's') {
            ctx->pos = start;
            return -1;
        }
        number = (int32_t)(value[0] | value[1] << 8 | value[2] << 16 | (uint32_t)value[3] << 24);
    } else {
        if (block_field(ctx, t, digits, WRAPR_FIELD_MAX, nullptr, true) < 0)
            return -1;
        number = atoi(digits);
    }
    if (number <= 0 || wrapr_message(ctx->lang ? ctx->lang : lang, number) < 0) {
        ctx->pos = start;
        return -1;
    }
    return 0;
}

// '$' NAME, then ']' (the variable printed, the block ended), '=' or anything else.
static int item_variable(wrapr_ctx *ctx, const char *t, block_state *b, bool *ends) {
    int start = ctx->pos;
    if (!block_name(ctx, t, b->name))
        return -1;
    b->assign = false;
    if (t[ctx->pos] == '=') {
        b->assign = true;
        ctx->pos++;
    } else if (t[ctx->pos] == ']') {
        ctx->pos++;
        *ends = true;
        if (block_print_var(ctx, b->name, nullptr) < 0) {
            ctx->pos = start;
            return -1;
        }
    }
    return 0;
}

int wrapr_block(wrapr_ctx *ctx, const char *t) {
    block_state b{};
    char token[WRAPR_TOKEN_MAX + 1];
    for (;;) {
        char c = t[ctx->pos];
        bool ends = false;
        int r = 0;
        if (!c)
            return -1;  // the text ended inside the block
        if (c == ']') {
            ctx->pos++;
            if (b.item)
                return 0;
            continue;
        }
        if (c == '\'') {
            r = item_path(ctx, t);
        } else if (c == '#' || c == '@') {
            r = item_seek(ctx, t, c == '@' ? 0 : 1);
        } else if (c == '%') {
            r = item_value(ctx, t, &b);
            ends = true;
        } else if (c == '/') {
            r = item_message(ctx, t);
        } else if (c == '`') {
            ctx->pos++;
            r = wrapr_calc(ctx, t, token);
        } else if (c == '$') {
            r = item_variable(ctx, t, &b, &ends);
        } else {
            ctx->pos++;
            continue;
        }
        if (r < 0)
            return -1;
        if (ends)
            return 0;
        b.item = true;
    }
}

}  // namespace korvex
