// wrapr.h - the template expander: text templates expanded to standard output, with blocks
// that print typed values of a data file, numbered messages of a language file, and named
// variables kept in "/var/.wrpr" for one run.
//
// A template is plain text with escapes ('\n', '\x41', '\101'), '~' before a character that
// is to be written as it stands, and blocks in brackets:
//     [@16%d#4]\r\n        the signed 32-bit value at offset 16 of the data file, a line end
//     ['/etc/f'#2%x#1]     from /etc/f, 2 bytes on: one byte in hexadecimal
//     [$v=%d#2][$v]        a 16-bit value kept as v, then printed
//     [`7 2 / $q =`][$q]   the calculator stores 3 in q
//     [/l1.12]             message 12 of "/usr/share/locale/l1/msr.m"
// An expansion stops at its first error, leaving what it already wrote.
#pragma once
#include <cstdint>

namespace korvex {

constexpr int WRAPR_FORMAT_MAX = 7;   // format text, '%' included
constexpr int WRAPR_FIELD_MAX = 7;    // a language name, a size, a number
constexpr int WRAPR_PATH_MAX = 63;
constexpr int WRAPR_TEXT_MAX = 63;    // a printed value or message
constexpr int WRAPR_VALUE_MAX = 8;    // bytes of a value
constexpr int WRAPR_CALC_SIZE = 4;    // bytes of a value the calculator uses
constexpr int WRAPR_NAME_MAX = 15;    // a variable name
constexpr int WRAPR_TOKEN_MAX = 15;   // a calculator token
constexpr int WRAPR_CALC_DEPTH = 4;   // values pushed on the calculator's stack
constexpr int WRAPR_LINE_MAX = 63;    // a template file's line; a longer one ends the run
constexpr const char *WRAPR_VAR_PATH = "/var/.wrpr";

// One run's state, handed to every expansion.
struct wrapr_ctx {
    int data;          // the descriptor value items read: standard input, a data file, a path
    int vars;          // "/var/.wrpr"
    int lines;         // non-empty template lines expanded so far (template-file mode)
    int pos;           // index of the template character being looked at; after a failure,
                       // the one at which the expansion failed
    const char *lang;  // -l: the language of every message item; NULL for the template's
};

// Expands text to standard output: 0, or -1 with ctx->pos at the failing character.
int wrapr_expand(wrapr_ctx *ctx, const char *text);

// Runs the calculator from ctx->pos (the character after the opening back quote) to the
// closing one: 0 with ctx->pos just past it, or -1 with ctx->pos at the offending character.
// token is the caller's buffer of WRAPR_TOKEN_MAX + 1 characters.
int wrapr_calc(wrapr_ctx *ctx, const char *text, char *token);

// Prints value (size bytes, as conversion letter `letter` takes them) through format; the
// text written is at most 63 characters. 0, or -1 for a size outside the letter's list, a
// format that is not one conversion of the letter's kind, or a text over 63 characters.
int wrapr_print(char letter, int size, const uint8_t value[WRAPR_VALUE_MAX], const char *format);

// Whether size is in the list of sizes of conversion letter `letter` (see wrapr_print).
bool wrapr_size_fits(char letter, int size);

// A block, ctx->pos just past its '[': its items carried out up to the ']' that ends it. 0
// with ctx->pos past that ']', or -1 with ctx->pos at the failing character.
int wrapr_block(wrapr_ctx *ctx, const char *text);

// Prints message `number` of the language's "msr.m": 0 (also when it holds no such message),
// -1 when the language name is over 7 characters or the file does not open.
int wrapr_message(const char *lang, int32_t number);

// The variable file: records {name and its zero byte, u8 type, u8 size, size value bytes}.
// Each returns 0, or -1 (a failed read, write or seek; for get and set, no such variable).
// value buffers hold WRAPR_VALUE_MAX bytes; append writes size zero bytes without one.
int wrapr_var_append(int fd, const char *name, uint8_t type, uint8_t size, const uint8_t *value);
int wrapr_var_get(int fd, const char *name, uint8_t *type, uint8_t *size, uint8_t *value);
int wrapr_var_set(int fd, const char *name, uint8_t type, const uint8_t *value);

// Whether c may stand in a variable name.
bool wrapr_is_name_char(int c);

// Writes len bytes of text on standard output (nothing for 0).
void wrapr_out(const char *text, int len);

}  // namespace korvex
