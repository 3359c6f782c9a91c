// stty_show.cpp - the display of the settings: the saved form (-g), everything (-a), or the
// differences from the display defaults, word by word in lines of under 80 columns.
#include <cstring>
#include "programs/stty/stty.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/termios.h"

namespace korvex {

// stty_put_word breaks the line when column + length + 3 reaches this, so printed lines stay a few
// columns short of 80.
constexpr int STTY_LINE = 80;

// stty_column counts the characters printed on the current line. Example: at column 70, "icanon"
// (6) gives 70 + 6 + 3 = 79, so it is printed after a space and the column becomes 77. A following
// "echo" then gives 77 + 4 + 3 = 84, which starts a new line.
void stty_put_word(const char *word) {
    int len = (int)strlen(word);
    if (stty_column + len + 3 >= STTY_LINE) {
        printf("\r\n");
        stty_column = 0;
    }
    if (stty_column != 0) {
        printf(" ");
        stty_column++;
    }
    printf("%s", word);
    stty_column += len;
}

static void stty_line_break() {
    printf("\r\n");
    stty_column = 0;
}

// Shows a flag when it differs from the defaults, or always with all.
static void stty_show_flag(uint32_t value, uint16_t bit, uint32_t defaults, const char *name,
                           bool all) {
    char word[16];
    bool set = value & bit;
    // The flag is skipped when its state equals the default. Example: icanon (0x2) is set in the
    // local default 0x801B, so a set icanon is shown only with -a, and a cleared one shows as
    // "-icanon".
    if (!all && set == ((defaults & bit) != 0))
        return;
    snprintf(word, sizeof word, "%s%s", set ? "" : "-", name);
    stty_put_word(word);
}

static void stty_show_char(const stty_char &c, bool all) {
    uint8_t v = stty_mode.c_cc[c.index];
    if (!all && v == c.fallback)
        return;
    char word[24];
    // Characters below 32 print as caret notation: 3 plus 64 is 67, which prints as ^C. 127 prints
    // as ^?. min and time print as plain numbers.
    if (c.count)
        snprintf(word, sizeof word, "%s = %u", c.name, v);
    else if (v < 32)
        snprintf(word, sizeof word, "%s = ^%c", c.name, v + 64);
    else if (v == 127)
        snprintf(word, sizeof word, "%s = ^?", c.name);
    else
        snprintf(word, sizeof word, "%s = %c", c.name, v);
    stty_put_word(word);
}

static void stty_show_speed(bool all) {
    char word[64];
    uint32_t in = cfgetispeed(&stty_mode), out = cfgetospeed(&stty_mode);
    // Differing input and output speeds are always shown. Equal speeds are shown only with -a, or
    // when the code is not 9.
    if (in != out)
        snprintf(word, sizeof word, "ispeed %lu baud; ospeed %lu baud;",
                 (unsigned long)stty_speed_baud(in), (unsigned long)stty_speed_baud(out));
    else if (all || out != STTY_SHOW_SPEED)
        snprintf(word, sizeof word, "speed %lu baud;", (unsigned long)stty_speed_baud(out));
    else
        return;
    stty_put_word(word);
}

static void stty_show_saved() {
    // Prints the four mode words, the input and output speed codes, then every c_cc entry, all in
    // hexadecimal. stty_load_saved reads these back in the same order.
    printf(":%x:%x:%x:%x:%x:%x", (unsigned)stty_mode.c_iflag, (unsigned)stty_mode.c_oflag,
           (unsigned)stty_mode.c_cflag, (unsigned)stty_mode.c_lflag,
           (unsigned)cfgetispeed(&stty_mode), (unsigned)cfgetospeed(&stty_mode));
    for (uint8_t c : stty_mode.c_cc)
        printf(":%x", c);
    printf(":\r\n");
}

void stty_show(int mode) {
    if (mode == 2) {
        stty_show_saved();
        return;
    }
    bool all = mode == 1;
    static const char *const sizes[] = {"cs5", "cs6", "cs7", "cs8"};
    stty_show_speed(all);
    // The size field shifted right by 4 indexes sizes. Example: 0x20 gives 2, which is cs7, the
    // reverse of stty_apply's (digit - '5') << 4.
    uint32_t csize = stty_mode.c_cflag & TTY_CSIZE;
    if (all || csize != STTY_SHOW_CSIZE)
        stty_put_word(sizes[csize >> 4]);
    // the flags by word in the order control, input, output, local, each word a line with all
    int word = STTY_CONTROL;
    // A new line starts with -a each time the mode word changes. This relies on stty_flags listing
    // each word's flags together. Starting at STTY_CONTROL matches the table's first entries, so
    // no empty line is printed first.
    for (int i = 0; i < stty_flag_count; i++) {
        const stty_flag &f = stty_flags[i];
        if (f.word != word) {
            if (all)
                stty_line_break();
            word = f.word;
        }
        if (f.shown)
            stty_show_flag(*stty_word(f.word), f.bit, STTY_SHOW_FLAGS[f.word], f.name, all);
    }
    if (all)
        stty_line_break();
    for (int i = 0; i < stty_char_count; i++)
        stty_show_char(stty_chars[i], all);
    if (all)
        stty_line_break();
    // Ends the output at column 0, so the next display starts from a fresh line.
    if (stty_column != 0)
        stty_line_break();
}

}  // namespace korvex
