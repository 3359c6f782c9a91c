// gui_pictures.h - the toolkit's built-in pictures, in memory (made at build time by mkpicture,
// app/gui/CMakeLists.txt): widgets redraw them often, so they are never read from files.
#pragma once
#include "gui/gui_graphics.h"

namespace korvex {

extern const gui_image gui_focus_marker;                    // 7 x 12, a down arrow
extern const gui_image gui_scroll_up, gui_scroll_down;      // 19 x 12 buttons
extern const gui_image gui_radio_empty, gui_radio_selected; // 14 x 12 marks
extern const gui_image gui_gauge_track;                     // 207 x 13
extern const gui_image gui_gauge_left, gui_gauge_left_filled;    // 7 x 13 ends, hollow and filled
extern const gui_image gui_gauge_right, gui_gauge_right_filled;
extern const gui_image gui_tree_minus, gui_tree_plus;       // 9 x 12: expanded, collapsed
extern const gui_image sbar_top_background, sbar_bottom_background;  // 320 x 17 status bars

}  // namespace korvex
