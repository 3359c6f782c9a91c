// stty_main.cpp - the stty program and the words it applies.
//
//     stty                 the settings that differ from the display defaults
//     stty -a | -g         every setting, or the saved form
//     stty WORD...         changes, written back once after all words
//
// The settings are those of standard input. A refused word prints its message on standard
// error and the others still apply; only a failed read or write of the settings ends the
// program with status 1.
#include <cctype>
#include <initializer_list>
#include "programs/programs.h"
#include "programs/stty/stty.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/termios.h"

namespace korvex {

// What sane leaves: the bits kept of each mode word, and the bits set.
constexpr uint32_t STTY_SANE_INPUT_KEEP = 0x4 | 0x10 | 0x20, STTY_SANE_INPUT_SET = 0x2 | 0x100;
constexpr uint32_t STTY_SANE_CONTROL_KEEP = TTY_CSIZE | 0x40 | 0x100 | 0x200 | 0x800 | TTY_SPEED_MASK;
constexpr uint32_t STTY_SANE_CONTROL_SET = 0x80;  // cread
constexpr uint32_t STTY_SANE_LOCAL = 0x801B;

// Applies each word of a compound in turn.
static void stty_apply_all(std::initializer_list<const char *> words) {
    for (const char *w : words)
        stty_apply(w, "");
}

// NAME or -NAME of a flag; false when the word names none.
static bool stty_apply_flag(const char *arg) {
    bool clear = arg[0] == '-';
    const char *name = arg + clear;
    if (stty_match(name, "hup"))
        name = "hupcl";
    for (int i = 0; i < stty_flag_count; i++) {
        const stty_flag &f = stty_flags[i];
        if (!stty_match(name, f.name))
            continue;
        if (clear)
            *stty_word(f.word) &= ~(uint32_t)f.bit;
        else
            *stty_word(f.word) |= f.bit;
        return true;
    }
    return false;
}

static void stty_set_size(uint32_t size) {
    stty_mode.c_cflag = (stty_mode.c_cflag & ~TTY_CSIZE) | size;
}

// Every character a decimal digit, at least one.
static bool stty_is_decimal(const char *s) {
    if (!*s)
        return false;
    for (; *s; s++)
        if (!isdigit((unsigned char)*s))
            return false;
    return true;
}

// A speed word, or the value of ispeed (which 'i') or ospeed ('o'); 's' sets both.
static void stty_apply_speed(const char *text, char which) {
    long code = stty_speed_code(strtoul(text, nullptr, 10));
    if (code < 0) {
        fprintf(stderr, "illegal speed: '%s'\r\n", text);
        return;
    }
    if (which != 'o')
        cfsetispeed(&stty_mode, (uint32_t)code);
    if (which != 'i')
        cfsetospeed(&stty_mode, (uint32_t)code);
}

static void stty_apply_sane() {
    stty_mode.c_iflag = (stty_mode.c_iflag & STTY_SANE_INPUT_KEEP) | STTY_SANE_INPUT_SET;
    stty_mode.c_oflag = TTY_OPOST;
    stty_mode.c_cflag = (stty_mode.c_cflag & STTY_SANE_CONTROL_KEEP) | STTY_SANE_CONTROL_SET;
    stty_mode.c_lflag = STTY_SANE_LOCAL;
    for (int i = 0; i < stty_char_count; i++)
        stty_mode.c_cc[stty_chars[i].index] = stty_chars[i].fallback;
}

// The words that name a control character or a count and take the value: 1, or 0 when arg is
// none of them.
static int stty_apply_char(const char *arg, const char *value) {
    for (int i = 0; i < stty_char_count; i++) {
        const stty_char &c = stty_chars[i];
        if (!stty_match(arg, c.name))
            continue;
        if (c.count)
            stty_set_count(c.index, value);
        else
            stty_set_char(c.index, value);
        return 1;
    }
    return 0;
}

int stty_apply(const char *arg, const char *value) {
    if (stty_apply_char(arg, value))
        return 1;
    if (stty_match(arg, "ispeed") || stty_match(arg, "ospeed")) {
        if (!stty_is_decimal(value))
            fprintf(stderr, arg[0] == 'i' ? "invalid argument to ispeed: '%s'\r\n"
                                          : "invalid argument to ospeed: %s\n", value);
        else
            stty_apply_speed(value, arg[0]);
        return 1;
    }
    if (stty_apply_flag(arg))
        return 0;
    if (stty_is_decimal(arg))
        stty_apply_speed(arg, 's');
    else if (arg[0] == ':')
        stty_load_saved(arg);
    else if (arg[0] == 'c' && arg[1] == 's' && arg[2] >= '5' && arg[2] <= '8' && !arg[3])
        stty_set_size((uint32_t)(arg[2] - '5') << 4);
    else if (stty_match(arg, "cooked"))
        stty_apply_all({"icrnl", "ixon", "opost", "onlcr", "isig", "icanon", "iexten", "echo"});
    else if (stty_match(arg, "raw"))
        stty_apply_all({"-icrnl", "-ixon", "-opost", "-onlcr", "-isig", "-icanon", "-iexten", "-echo"});
    else if (stty_match(arg, "evenp") || stty_match(arg, "parity"))
        stty_apply_all({"parenb", "cs7", "-parodd"});
    else if (stty_match(arg, "oddp"))
        stty_apply_all({"parenb", "cs7", "parodd"});
    else if (stty_match(arg, "-parity") || stty_match(arg, "-evenp") || stty_match(arg, "-oddp"))
        stty_apply_all({"-parenb", "cs8"});
    else if (stty_match(arg, "nl"))
        stty_apply_all({"icrnl"});
    else if (stty_match(arg, "-nl"))
        stty_apply_all({"-icrnl", "-inlcr", "-igncr"});
    else if (stty_match(arg, "ek")) {
        stty_mode.c_cc[2] = 8;
        stty_mode.c_cc[3] = 21;
    } else if (stty_match(arg, "sane"))
        stty_apply_sane();
    else
        fprintf(stderr, "unknown mode: %s\n", arg);
    return 0;
}

int stty_main(int argc, char *argv[]) {
    const char *name = argv[0] ? argv[0] : "stty";
    if (tcgetattr(0, &stty_mode) < 0) {
        fprintf(stderr, "%s: can't read ioctl parameters from stdin.\r\n", name);
        return 1;
    }
    if (argc < 2 || !argv[1]) {
        stty_show(0);
        return 0;
    }
    if (argc == 2 && (stty_match(argv[1], "-a") || stty_match(argv[1], "-g"))) {
        stty_show(argv[1][1] == 'a' ? 1 : 2);
        return 0;
    }
    for (int i = 1; i < argc && argv[i]; i++)
        i += stty_apply(argv[i], i + 1 < argc && argv[i + 1] ? argv[i + 1] : "");
    if (tcsetattr(0, TCSANOW, &stty_mode) < 0) {
        fprintf(stderr, "%s: can't set terminal parameters to stdin\r\n", name);
        return 1;
    }
    return 0;
}

}  // namespace korvex
