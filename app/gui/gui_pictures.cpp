// gui_pictures.cpp - image records of the built-in pictures (their pixels: the sources that
// mkpicture makes at build time).
#include "gui/gui_pictures.h"

namespace korvex {

// Gives each built-in picture its size and its pixel data. The pixel records are only declared
// here and are defined in the sources built alongside. Each gui_image below pairs two sizes with a
// pointer to one of those records, and the sizes repeat those listed in the header. Widgets reach
// the pixels only through that pointer, so a changed picture needs its numbers changed here too.
extern const nx_image_hdr gui_focus_marker_bits, gui_scroll_up_bits, gui_scroll_down_bits,
    gui_radio_empty_bits, gui_radio_selected_bits, gui_gauge_track_bits, gui_gauge_left_bits,
    gui_gauge_left_filled_bits, gui_gauge_right_bits, gui_gauge_right_filled_bits,
    gui_tree_minus_bits, gui_tree_plus_bits, sbar_top_background_bits,
    sbar_bottom_background_bits;

// Fields are in the order {first size, second size, a string, pixel record}; for example 7 and 12
// match the header's 7 x 12 focus marker.
const gui_image gui_focus_marker = {7, 12, "", &gui_focus_marker_bits};
const gui_image gui_scroll_up = {19, 12, "", &gui_scroll_up_bits};
const gui_image gui_scroll_down = {19, 12, "", &gui_scroll_down_bits};
const gui_image gui_radio_empty = {14, 12, "", &gui_radio_empty_bits};
const gui_image gui_radio_selected = {14, 12, "", &gui_radio_selected_bits};
const gui_image gui_gauge_track = {207, 13, "", &gui_gauge_track_bits};
const gui_image gui_gauge_left = {7, 13, "", &gui_gauge_left_bits};
const gui_image gui_gauge_left_filled = {7, 13, "", &gui_gauge_left_filled_bits};
const gui_image gui_gauge_right = {7, 13, "", &gui_gauge_right_bits};
const gui_image gui_gauge_right_filled = {7, 13, "", &gui_gauge_right_filled_bits};
const gui_image gui_tree_minus = {9, 12, "", &gui_tree_minus_bits};
const gui_image gui_tree_plus = {9, 12, "", &gui_tree_plus_bits};
const gui_image sbar_top_background = {320, 17, "", &sbar_top_background_bits};
const gui_image sbar_bottom_background = {320, 17, "", &sbar_bottom_background_bits};

}  // namespace korvex
