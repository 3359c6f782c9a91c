// gui_key_table.cpp - the measurement manager's key table: key-device bytes to kb_code.
//
// Switch characters '0' to '9', '/', '*' and '-' are the rotary positions 1 to 13 (27 to 39);
// the key letters of the keypad give the keys' codes. The other five switch characters and
// the letters 'm' to 'o' and 't' give 0.
#include "gui/gui_loop.h"

namespace korvex {

const uint8_t mgr_key_table[GUI_KEY_TABLE_SIZE] = {
    // 0x00 - 0x1F: control codes
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x20 - 0x2F: '*' position 12, '-' position 13, '/' position 11
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 38, 0, 0, KB_ROTARY_LAST, 0, 37,
    // 0x30 - 0x3F: '0' to '9', positions 1 to 10
    27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 0, 0, 0, 0, 0, 0,
    // 0x40 - 0x5F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x60 - 0x6F: '`', 'a' to 'o'
    0, KB_SOFT1, KB_SOFT2, KB_SOFT4, KB_TEST, KB_SOFT3, KB_HELP, KB_UP,
    KB_OK, KB_DOWN, KB_LEFT, KB_RIGHT, KB_LIGHT, 0, 0, 0,
    // 0x70 - 0x7F: 'p' to 't', then the rest
    KB_LUM_UP, KB_LUM_DOWN, KB_CONTRAST_UP, KB_CONTRAST_DOWN, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};

}  // namespace korvex
