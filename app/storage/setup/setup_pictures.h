// setup_pictures.h - the built-in pictures of the setup position's screens, in memory (made at
// build time by mkpicture, app/gui/CMakeLists.txt).
#pragma once
#include "gui/gui_graphics.h"

namespace korvex {

extern const gui_image setup_pclink_picture;  // 200 x 100: the instrument linked to a PC

extern const gui_image setup_info_icon;   // 24 x 24: the information pages' icon
extern const gui_image setup_hint_right;  // 40 x 16: the right key leads on
extern const gui_image setup_hint_left;   // 40 x 16: the left key leads back

// 67 x 36: the menu's icons 150 to 161, in that order.
constexpr int SETUP_MENU_ICONS = 12;
extern const gui_image setup_menu_icons[SETUP_MENU_ICONS];

// 100 x 14: the entries of the choice lists.
extern const gui_image setup_choice_ul_25, setup_choice_ul_50, setup_choice_ul_65;
extern const gui_image setup_choice_min_1, setup_choice_min_2, setup_choice_min_5,
    setup_choice_min_10, setup_choice_min_30, setup_choice_never;
extern const gui_image setup_choice_on, setup_choice_off;
extern const gui_image setup_choice_fmt[5];      // the five date formats, 0 to 4
extern const gui_image setup_choice_restore;
extern const gui_image setup_choice_language[5];  // languages 1 to 5

}  // namespace korvex
