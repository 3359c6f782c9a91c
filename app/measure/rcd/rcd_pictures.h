// rcd_pictures.h - the built-in pictures of the RCD screens (made at build time by mkpicture).
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_widget.h"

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
// The settings pages' 42 x 42 soft keys: reset, the voltage beep off and on, the trip-time
// judgement off and on.
extern const gui_image rcd_key_reset, rcd_key_beep_off, rcd_key_beep_on, rcd_key_limits_off,
    rcd_key_limits_on;

// The items of the settings pages' lists: 48 x 18 types, kinds and multipliers, 72 x 18
// the others.
constexpr int RCD_FRACTION_ITEMS = 5, RCD_IDN_ITEMS = 9;
extern const gui_image_items rcd_items_type, rcd_items_type_b;      // 4 and 6 RCD types
extern const gui_image_items rcd_items_kind;                        // STD, S, G
extern const gui_image_items rcd_items_multiplier;                  // x1 ... UF, no board
extern const gui_image_items rcd_items_idn, rcd_items_idn_dc;       // free, 6 ... 1000 / 500 mA
extern const gui_image_items rcd_items_fraction;                    // off, 0.2 ... 0.5 IΔn
extern const gui_image_items rcd_items_off_on;
extern const gui_image_items rcd_items_limit_mode;  // none, minimum, maximum, both

}  // namespace korvex
