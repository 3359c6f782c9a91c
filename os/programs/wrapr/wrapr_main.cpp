// wrapr_main.cpp - wrapr's options and its two modes.
//
//     wrapr [DATA] -w TEMPLATE     expands TEMPLATE once
//     wrapr [DATA] -f FILE         expands each non-empty line of FILE
//     -l LANG                      the language of every message item
// DATA, the last argument that is no option, is the file value items read (standard input
// without one). The variable file "/var/.wrpr" starts empty at every run. -w goes before -f:
// with both, the file is not read. In -f mode an error is told as "error at line L pos P"
// (L counts non-empty lines, P the line's characters from 1), and a line of 64 characters or
// more ends the run there with status 0.
#include "programs/wrapr/wrapr.h"
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr uint32_t WRAPR_VAR_FLAGS = OPEN_READ | OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC;
constexpr int WRAPR_VAR_MODE = 0x1FF;

struct wrapr_options {
    bool w_given, f_given;
    const char *text;  // -w
    int file;          // -f, -1 none
};

// Reads the arguments, opening the data file and the template file at once; false when an
// option stands in the last argument or a file does not open.
static bool wrapr_parse(int argc, char *argv[], wrapr_options *o, wrapr_ctx *ctx) {
    for (int i = 1; i < argc && argv[i]; i++) {
        const char *a = argv[i];
        if (a[0] != '-') {
            if ((ctx->data = open(a, OPEN_READ)) < 0)
                return false;
            continue;
        }
        for (int k = 1; a[k]; k++) {
            char c = a[k];
            if (c != 'w' && c != 'f' && c != 'l')
                continue;
            if (i == argc - 1)
                return false;
            const char *value = nullptr;
            if (!a[k + 1] && argv[i + 1] && argv[i + 1][0] != '-')
                value = argv[++i];
            if (c == 'w') {
                o->w_given = true;
                o->text = value;
            } else if (c == 'f') {
                o->f_given = true;
                if (value && (o->file = open(value, OPEN_READ)) < 0)
                    return false;
            } else {
                ctx->lang = value;
            }
        }
    }
    return true;
}

// The template file, line by line: 0 at its end or at a line too long, -1 after an error.
static int wrapr_run_file(wrapr_ctx *ctx, int file) {
    char line[WRAPR_LINE_MAX + 1];
    int len = 0;
    for (;;) {
        char c;
        bool end = read(file, &c, 1) != 1;
        if (!end && c != '\r' && c != '\n' && c != 0) {
            if (len == WRAPR_LINE_MAX)
                return 0;
            line[len++] = c;
            continue;
        }
        if (len > 0) {
            line[len] = 0;
            len = 0;
            ctx->lines++;
            if (wrapr_expand(ctx, line) < 0) {
                fprintf(stderr, "error at line %d pos %d\r\n", ctx->lines, ctx->pos + 1);
                return -1;
            }
        }
        if (end)
            return 0;
    }
}

int wrapr_main(int argc, char *argv[]) {
    wrapr_ctx ctx{};
    wrapr_options o{};
    o.file = -1;
    if (!wrapr_parse(argc, argv, &o, &ctx))
        return -1;
    if ((ctx.vars = open(WRAPR_VAR_PATH, WRAPR_VAR_FLAGS, WRAPR_VAR_MODE)) < 0)
        return -1;
    if (o.w_given)
        return o.text && wrapr_expand(&ctx, o.text) == 0 ? 0 : -1;
    if (o.f_given)
        return o.file >= 0 ? wrapr_run_file(&ctx, o.file) : -1;
    return 0;
}

}  // namespace korvex
