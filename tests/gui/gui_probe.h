// gui_probe.h - reading texts off a screenshot, for the tests of every area that draws on the
// LCD: whether a text in one of the instrument's fonts is drawn at a place, without golden
// pictures.
//
// The probe renders the text itself from the firmware's glyph tables (gui_font_table, and the
// engine's default font) with its own simple loop, and compares it with the screenshot cell by
// cell: every pixel a glyph sets must show the ink colour, and every pixel it leaves clear
// (inside the glyph's cell) must show another colour. So "ac" is not found where "ab" is
// drawn, nor one pixel off. The ink is as the panel shows it (black 0x000000, white 0xFFFFFF;
// other colours pass through the panel's 5-bit channels).
//
// Fonts are named as the engine names them: "Arial", "ArialUnit32", "ArialDigit32",
// "Terminal", "LiberationMono", "LiberationMono_8_16"; "" or null for the default 8 x 16 font.
// Texts are the firmware's character codes (Latin-1 bytes, 127 the delta).
//
//     png_image shot = png_read(bytes);                   // or lcdc_render into a buffer
//     EXPECT_TRUE(gui_probe_text(shot, "Arial", "Loop", 10, 24)) << gui_probe_why();
//     int x, y;
//     ASSERT_TRUE(gui_probe_find(shot, "Terminal", "12:05", 0xFFFFFF, &x, &y));
#pragma once
#include <cstdint>
#include <string>
#include "png_read.h"

namespace korvex {

// A screenshot: width x height pixels of red, green and blue bytes, row by row.
struct gui_probe_picture {
    const uint8_t *rgb;
    int width, height;
};

// Whether `text` in `font` is drawn in `ink` with the top left corner of its first cell at
// (x, y): the text's cells lie inside the picture and every pixel agrees. When it is not, the
// reason (the first pixel that differs) is kept for gui_probe_why.
bool gui_probe_text(const gui_probe_picture &shot, const char *font, const char *text, int x,
                    int y, uint32_t ink = 0x000000);
bool gui_probe_text(const png_image &shot, const char *font, const char *text, int x, int y,
                    uint32_t ink = 0x000000);
// The first place (top row first, then left to right) where the text is drawn, in *x and *y;
// false when it is nowhere.
bool gui_probe_find(const gui_probe_picture &shot, const char *font, const char *text,
                    uint32_t ink, int *x, int *y);
bool gui_probe_find(const png_image &shot, const char *font, const char *text, uint32_t ink,
                    int *x, int *y);
// The width and height in pixels of the text's cells in the font; -1, -1 for an unknown font.
void gui_probe_size(const char *font, const char *text, int *width, int *height);
// Why the last gui_probe_text said no.
std::string gui_probe_why();

}  // namespace korvex
