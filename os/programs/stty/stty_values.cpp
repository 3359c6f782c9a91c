// stty_values.cpp - the tables of the terminal settings program and the values its words take:
// speeds, control characters, counts and the saved form.
#include <cctype>
#include <cstring>
#include "programs/stty/stty.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/termios.h"

namespace korvex {

// stty_main fills this record with tcgetattr before any word is applied, and it writes the record
// back once at the end.
termios stty_mode;
int stty_column;

// The table order is the display order. The flags of each mode word must stay together for the -a
// line breaks. The bits are compared against STTY_SHOW_FLAGS of the same word.
const stty_flag stty_flags[] = {
    {"parenb", STTY_CONTROL, 0x100, true},  {"parodd", STTY_CONTROL, 0x200, true},
    {"hupcl", STTY_CONTROL, 0x400, true},   {"cstopb", STTY_CONTROL, 0x40, true},
    {"cread", STTY_CONTROL, 0x80, true},    {"clocal", STTY_CONTROL, 0x800, true},
    {"ignbrk", STTY_INPUT, 0x1, true},      {"brkint", STTY_INPUT, 0x2, true},
    {"ignpar", STTY_INPUT, 0x4, true},      {"parmrk", STTY_INPUT, 0x8, true},
    {"inpck", STTY_INPUT, 0x10, true},      {"istrip", STTY_INPUT, 0x20, true},
    {"inlcr", STTY_INPUT, 0x40, true},      {"igncr", STTY_INPUT, 0x80, true},
    {"icrnl", STTY_INPUT, 0x100, true},     {"ixon", STTY_INPUT, 0x400, true},
    {"ixoff", STTY_INPUT, 0x1000, true},    {"opost", STTY_OUTPUT, 0x1, true},
    {"isig", STTY_LOCAL, 0x1, true},        {"icanon", STTY_LOCAL, 0x2, true},
    {"iexten", STTY_LOCAL, 0x8000, true},   {"echo", STTY_LOCAL, 0x8, true},
    {"echoe", STTY_LOCAL, 0x10, true},      {"echok", STTY_LOCAL, 0x20, true},
    {"echonl", STTY_LOCAL, 0x40, true},     {"noflsh", STTY_LOCAL, 0x80, true},
    {"tostop", STTY_LOCAL, 0x100, false},
};
const int stty_flag_count = sizeof stty_flags / sizeof stty_flags[0];

// index is the position in c_cc. fallback is the value sane sets and the value the display
// compares against. Entries marked as counts (min, time) are set through stty_set_count.
const stty_char stty_chars[] = {
    {"eof", 4, 4, false},     {"eol", 11, 10, false},  {"erase", 2, 8, false},
    {"intr", 0, 127, false},  {"kill", 3, 21, false},  {"quit", 1, 28, false},
    {"susp", 10, 26, false},  {"start", 8, 17, false}, {"stop", 9, 19, false},
    {"min", 6, 1, true},      {"time", 5, 0, true},
};
const int stty_char_count = sizeof stty_chars / sizeof stty_chars[0];

// Codes above 15 carry 0x1000. Both lookups scan this table linearly, and code 0 maps to 0 bit/s.
const stty_speed stty_speeds[STTY_SPEED_COUNT] = {
    {0, 0},       {1, 50},      {2, 75},      {3, 110},     {4, 134},     {5, 150},
    {6, 200},     {7, 300},     {8, 600},     {9, 1200},    {10, 1800},   {11, 2400},
    {12, 4800},   {13, 9600},   {14, 19200},  {15, 38400},  {0x1001, 57600},
    {0x1002, 115200}, {0x1003, 230400}, {0x1005, 460800},
};

// Any index other than the first three returns the local word.
uint32_t *stty_word(int index) {
    switch (index) {
    case STTY_INPUT: return &stty_mode.c_iflag;
    case STTY_OUTPUT: return &stty_mode.c_oflag;
    case STTY_CONTROL: return &stty_mode.c_cflag;
    default: return &stty_mode.c_lflag;
    }
}

// The first matching entry wins. On -1, stty_apply_speed prints "illegal speed".
long stty_speed_code(unsigned long baud) {
    for (auto &s : stty_speeds)
        if (s.baud == baud)
            return (long)s.code;
    return -1;
}

long stty_speed_baud(uint32_t code) {
    for (auto &s : stty_speeds)
        if (s.code == code)
            return (long)s.baud;
    return -1;
}

bool stty_match(const char *a, const char *b) { return strcmp(a, b) == 0; }

void stty_set_char(int index, const char *value) {
    if (stty_match(value, "undef") || stty_match(value, "^-")) {
        fprintf(stderr, "stty: unable to set option to _POSIX_VDISABLE\n");
        return;
    }
    int c = -1;
    // A "^x" value becomes uppercase x minus 64. Example: "^c" is 67 - 64 = 3. A single character
    // becomes its own code; any other shape leaves -1.
    if (stty_match(value, "^?"))
        c = 127;
    else if (value[0] == '^' && value[1] && !value[2])
        c = toupper((unsigned char)value[1]) - 64;  // ^h and ^H: 8; only 0..31 are taken
    else if (value[0] && !value[1])
        c = (unsigned char)value[0];
    // Caret forms outside 0..31 are refused. Example: "^~" gives 126 - 64 = 62, which is refused,
    // and "^1" gives -15, which is refused as negative.
    bool control = value[0] == '^' && value[1] && !value[2] && c != 127;
    if (c < 0 || (control && c > 31)) {
        fprintf(stderr, "stty: illegal option value: '%s'\r\n", value);
        return;
    }
    stty_mode.c_cc[index] = (uint8_t)c;
}

void stty_set_count(int index, const char *value) {
    char *end = nullptr;
    unsigned long v = strtoul(value, &end, 0);  // 0x hexadecimal, leading 0 octal
    // The first character must be a digit, so signs, spaces and "" are refused. The whole text
    // must be consumed, and the value must be at most 255. Example: "0x1F" is 31 and "010" is 8.
    if (!isdigit((unsigned char)value[0]) || *end || v > 255) {
        fprintf(stderr, "stty: illegal option value: '%s'\r\n", value);
        return;
    }
    stty_mode.c_cc[index] = (uint8_t)v;
}

// One ":%x" of the saved form at *p: the number, *p moved past it; false for another shape.
static bool stty_saved_number(const char **p, uint32_t *out) {
    if (**p != ':' || !isxdigit((unsigned char)(*p)[1]))
        return false;
    uint32_t v = 0;
    const char *q = *p + 1;
    // Each hexadecimal digit shifts the value left by four. Example: ":1a" gives 1 * 16 + 10 = 26,
    // and *p stops at the next ':'.
    for (; isxdigit((unsigned char)*q); q++)
        v = v << 4 | (uint32_t)(isdigit((unsigned char)*q) ? *q - '0' : tolower((unsigned char)*q) - 'a' + 10);
    *p = q;
    *out = v;
    return true;
}

// Exactly 26 numbers must be followed by a lone ":". A shorter or longer form, or any other shape,
// prints the error and leaves the record unchanged.
void stty_load_saved(const char *word) {
    uint32_t n[26];
    const char *p = word;
    for (auto &v : n)
        if (!stty_saved_number(&p, &v)) {
            p = nullptr;
            break;
        }
    if (!p || !stty_match(p, ":")) {
        fprintf(stderr, "error in saved settings '%s'\r\n", word);
        return;
    }
    // Only the low 16 bits of each mode word are kept. The two speeds are passed on as codes, not
    // bit rates.
    for (int w = 0; w < 4; w++)
        *stty_word(w) = n[w] & 0xFFFF;
    cfsetispeed(&stty_mode, n[4]);
    cfsetospeed(&stty_mode, n[5]);
    for (int i = 0; i < 20; i++)
        stty_mode.c_cc[i] = (uint8_t)n[6 + i];
}

}  // namespace korvex
