// nx_font_default.cpp - the engine's default font: the firmware's 8 x 16 console font, with
// code 127 drawn as the Greek capital delta as in every font of the instrument (the console
// shows the house sign there). The glyphs are copied together once, into fixed memory.
#include <cstring>
#include "drivers/fb/dev_fb.h"
#include "nanox_driver.h"

namespace korvex {

constexpr int DEFAULT_FONT_CHARS = CONSOLE_FONT_LAST - CONSOLE_FONT_FIRST + 1;

// The delta on the console font's capitals: rows 2 to 11, the baseline under row 11.
static const uint8_t default_delta[CONSOLE_GLYPH_BYTES] = {
    0x00, 0x00, 0x10, 0x38, 0x38, 0x6c, 0x6c, 0x6c, 0xc6, 0xc6, 0xc6, 0xfe, 0x00, 0x00, 0x00, 0x00};

static uint8_t default_bits[DEFAULT_FONT_CHARS * CONSOLE_GLYPH_BYTES];

static const nx_font_desc default_font = {
    "System", 8, CONSOLE_GLYPH_BYTES, 12, CONSOLE_FONT_FIRST, DEFAULT_FONT_CHARS, '?',
    default_bits, nullptr, nullptr};

const nx_font_desc *nx_default_font() {
    static bool made;
    if (!made) {
        memcpy(default_bits, console_font, sizeof default_bits);
        memcpy(default_bits + (127 - CONSOLE_FONT_FIRST) * CONSOLE_GLYPH_BYTES, default_delta,
               sizeof default_delta);
        made = true;
    }
    return &default_font;
}

}  // namespace korvex
