// gui_fonts.h - the program's font table: the instrument's seven bitmap fonts, made at build time
// from the Liberation fonts (tools/mkfonts). The screen driver offers them to the graphics
// engine as its built-in fonts, which the engine finds by these names:
//     "Arial" (16), "ArialUnit32", "ArialDigit32", "Terminal" (a 6 x 8 cell),
//     "LiberationMono" (16), "LiberationMono_8_16" (an 8 x 16 cell), "Font6x9" (a 6 x 9 cell)
// Each covers the codes 32 to 126 and 160 to 255 (Latin-1), and 127 as the Greek capital delta;
// "ArialUnit32" draws '~' as the ohm sign, '0' as the DC sign and '1' as the AC sign.
#pragma once
#include "nanox.h"

namespace korvex {

constexpr int GUI_FONT_TABLE_SIZE = 8;  // the seven fonts, then a null pointer
extern const nx_font_desc *const gui_font_table[GUI_FONT_TABLE_SIZE];

}  // namespace korvex
