// stty.h - the terminal settings program: the words it knows, the display and the changes of
// one settings record.
//
// The working record and the output column are single variables of the image, shared by every
// run: each run reads the line's settings into the record first, and every display leaves the
// column at 0. Nothing locks them.
#pragma once
#include <cstdint>
#include "drivers/tty/dev_tty.h"

namespace korvex {

extern termios stty_mode;  // the working record
extern int stty_column;    // the display's output column

// The mode words of the record, by index.
enum stty_word_index { STTY_INPUT, STTY_OUTPUT, STTY_CONTROL, STTY_LOCAL };
uint32_t *stty_word(int index);

// A flag that NAME and -NAME set and clear, in the order the display shows them.
struct stty_flag {
    const char *name;
    uint8_t word;   // stty_word_index
    uint16_t bit;
    bool shown;     // the display lists it
};
extern const stty_flag stty_flags[];
extern const int stty_flag_count;

// A named control character, in the order the display shows them.
struct stty_char {
    const char *name;
    uint8_t index;     // in c_cc
    uint8_t fallback;  // the display's default
    bool count;        // shown and set as a number (min, time), else as a character
};
extern const stty_char stty_chars[];
extern const int stty_char_count;

// Display defaults: the display without -a shows what differs from them.
constexpr uint32_t STTY_SHOW_SPEED = 9;  // 1200 bit/s
constexpr uint32_t STTY_SHOW_CSIZE = 0x20;  // cs7
constexpr uint32_t STTY_SHOW_FLAGS[4] = {0x126, 0x1, 0x1A0, 0x801B};  // input output control local

// stty_speeds: the program's table of {speed code, bit rate}; 400000 bit/s is not in it.
struct stty_speed {
    uint32_t code;
    uint32_t baud;
};
constexpr int STTY_SPEED_COUNT = 20;
extern const stty_speed stty_speeds[STTY_SPEED_COUNT];
// The code of a bit rate, or -1; the bit rate of a code, or -1.
long stty_speed_code(unsigned long baud);
long stty_speed_baud(uint32_t code);

// Exact, case-sensitive equality.
bool stty_match(const char *a, const char *b);

// Prints the settings: mode 0 the differences from the display defaults, 1 all (-a), 2 the
// saved form (-g).
void stty_show(int mode);
void stty_put_word(const char *word);

// Applies one argument with the next one as its value ("" when none): 1 when it used the value.
int stty_apply(const char *arg, const char *value);
// Sets control character index from a character value ("^C", "^?", "x"); refusals print.
void stty_set_char(int index, const char *value);
// Sets control character index from a number 0..255 (decimal, 0x hexadecimal, 0 octal).
void stty_set_count(int index, const char *value);
// Applies the saved form ":i:o:c:l:ispeed:ospeed:cc0:...:cc19:"; anything else changes nothing.
void stty_load_saved(const char *word);

}  // namespace korvex
