// rcd_pictures.h - the built-in pictures of the RCD screens (made at build time by mkpicture).
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"

namespace korvex {

// The 42 x 42 soft-key picture of the rated residual current.
extern const gui_image rcd_key_idn;
// The 42 x 42 soft-key pictures of the RCD settings and the tools.
extern const gui_image rcd_key_rcd, rcd_key_tools;
// The four 40 x 29 connection pictures, by bit 10 + 2 x bit 11 of the terminal warnings.
constexpr int RCD_PLUG_COUNT = 4;
extern const gui_image *const rcd_plug_pictures[RCD_PLUG_COUNT];
// The plug picture of a terminal warning word.
const gui_image *rcd_plug_of(uint32_t warning);
// The earth rod (28 x 19) and the page arrows (67 x 24).
extern const gui_image rcd_icon_rod, rcd_page_arrows;

}  // namespace korvex
