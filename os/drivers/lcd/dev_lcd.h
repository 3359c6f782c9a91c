// dev_lcd.h - lcd0: the LCD controller and the 320 x 240 TFT panel at 8 bits a pixel through a
// 256-entry palette, with a displayed and a drawing frame buffer.
//
// Writes fill the drawing buffer; LCD_REFRESH copies it onto the displayed one, which the
// controller scans; LCD_CLEAR blanks the drawing buffer and exchanges the two. The device also
// sets the backlight, keeps a contrast word for the application, loads the palette and
// switches the panel off. display_desc is the screen description that FB_GET_INFO gives here
// and that the frame-buffer device keeps per display.
#pragma once
#include <cstddef>
#include <cstdint>
#include "drivers/device.h"
#include "drivers/lcd/lcd_palette.h"

namespace korvex {

struct display_desc {
    uint32_t width;            // pixels a line
    uint32_t height;           // lines
    uint16_t depth;            // bits a pixel: 1, 2, 4, 8 or 16
    uint32_t line_length;      // pixels a line of the frame memory
    uint8_t *frame;            // the display's first pixel
    uint32_t frame_size;       // bytes of the display
    const lcd_colour *palette; // the colour table in use
    uint32_t palette_entries;
    int32_t lower_entry;       // open-file index of the LCD under a frame-buffer display, -1
    display_desc *next;        // the frame-buffer device's list; null: the last
};
static_assert(sizeof(display_desc) == 40, "ten words on the 32-bit target");
static_assert(offsetof(display_desc, line_length) == 12, "display_desc layout");
static_assert(offsetof(display_desc, next) == 36, "display_desc layout");

// Control requests of lcd0.
constexpr uint32_t LCD_REFRESH = 1, LCD_GET_FRAME = 2, LCD_GET_CONTRAST = 3,
                   LCD_GET_LUMINOSITY = 4, LCD_SET_CONTRAST = 5, LCD_SET_LUMINOSITY = 6,
                   LCD_APPLY = 7, LCD_DIM = 8, LCD_SET_PALETTE = 16, LCD_GET_PALETTE = 17,
                   LCD_OFF = 32, LCD_CLEAR = 34;
// Requests lcd0 shares with the frame-buffer device.
constexpr uint32_t FB_SELECT = 0x4617, FB_GET_INFO = 0x4618;

extern const device_desc dev_lcd0_desc;

}  // namespace korvex
