// dev_fb.h - the frame-buffer device fb/fb and the text console tty0.
//
// fb/fb keeps a list of displays, each a display_desc naming a band of lines of the LCD's frame
// memory: display 0 is the whole screen, made when the device is linked over lcd0; displays 1,
// 2 ... are bands placed one after another from the top. Each open entry selects one display
// (its driver word points at it); reads and writes move bytes inside it, and FB_GET_INFO hands
// its description to a program that draws at the frame address directly.
//
// tty0 is a write-only text console: linked over a device that answers FB_GET_INFO, it draws
// what is written to it with the 8 x 16 console font, with backspace, tab, line feed, carriage
// return, wrapping and scrolling.
#pragma once
#include <cstdint>
#include "drivers/device.h"
#include "drivers/lcd/dev_lcd.h"

namespace korvex {

extern const device_desc dev_fb_desc;
extern const device_desc dev_tty0_desc;

// The glyphs of codes 32 to 127, 16 bytes each, top line first, the most significant bit the
// leftmost pixel: the glyph of code c starts at byte (c - 32) x 16. Made at build time from a
// console font (tools/mkfont).
constexpr int CONSOLE_FONT_FIRST = 32, CONSOLE_FONT_LAST = 127;
constexpr int CONSOLE_GLYPH_BYTES = 16;
extern const uint8_t console_font[(CONSOLE_FONT_LAST - CONSOLE_FONT_FIRST + 1) * CONSOLE_GLYPH_BYTES];

// The display list of fb/fb.
struct fb_display_list {
    display_desc *first;  // display 0; null until the first link
    uint16_t count;
    uint16_t current;     // last selected by FB_SELECT or FB_GET_INFO; 0 after a removal
};
extern fb_display_list fb_displays;

// The text console of tty0, shared by all its descriptors.
struct tty0_console {
    bool set;             // a link has described a display
    int32_t column, row;  // the cursor, in text cells
    int32_t columns, rows;
    uint8_t *frame;
    int32_t x_origin, y_origin;
    int32_t width, height, depth, line_length;  // pixels, bits a pixel, pixels
};
extern tty0_console tty0;

}  // namespace korvex
