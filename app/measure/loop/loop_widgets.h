// loop_widgets.h - inside the loop position's screens: the parts of the shared widgets the
// handlers set directly.
#pragma once
#include "gui/gui_graphics.h"

namespace korvex {

// The names of the value rows 0 to n - 1 (labels 200 + i); the others blank.
void loop_set_row_names(const char *const *names, int n);
// The connection picture's holder (widget 180 of the main screens, 181 of the result pages).
void loop_set_plug(const gui_image *image);
// The sequencing's debug text into widget 233.
void loop_show_debug_text();
// Page 136's rating list from pdt_page.
void pdt_bind_ratings();

}  // namespace korvex
