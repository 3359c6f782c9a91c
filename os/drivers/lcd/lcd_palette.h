// lcd_palette.h - the panel's colours as programs hand them over, and the 256 that lcd0 loads
// at start-up. Kept apart from the driver so that build tools can use the same colours.
#pragma once
#include <cstdint>

namespace korvex {

// One palette entry as programs hand it over.
struct lcd_colour {
    uint8_t red, green, blue, zero;
};
static_assert(sizeof(lcd_colour) == 4, "four bytes an entry");

constexpr int LCD_PALETTE_ENTRIES = 256;

extern const lcd_colour lcd_default_palette[LCD_PALETTE_ENTRIES];

}  // namespace korvex
