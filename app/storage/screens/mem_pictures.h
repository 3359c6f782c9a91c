// mem_pictures.h - the built-in pictures of the memory screens, in memory (made at build time by
// mkpicture, app/gui/CMakeLists.txt); the status icons are declared in mem_tree.h.
#pragma once
#include "gui/gui_graphics.h"

namespace korvex {

extern const gui_image mem_busy;             // 16 x 20 hourglass: a build, save or deletion runs
extern const gui_image mem_softkey;          // 76 x 18: a soft key's frame, its caption inside
extern const gui_image mem_sort_directory;   // 120 x 12: folders in directory order
extern const gui_image mem_sort_name;        // 120 x 12: folders in name order
extern const gui_image mem_ok_hint;          // 24 x 16: OK has an effect
extern const gui_image mem_keyboard_lower;   // 261 x 99: the naming keyboard, lower case
extern const gui_image mem_keyboard_upper;   // the same, upper case

}  // namespace korvex
