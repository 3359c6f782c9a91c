// gui_empty.cpp - screen 0: the status areas only.
#include "gui/gui_empty.h"
#include "gui/sbar_areas.h"

namespace korvex {

gui_widget *const gui_empty_list[GUI_EMPTY_COUNT] = {&sbar_area_top.head, &sbar_area_bottom.head};

int gui_empty_screen(gui_ctx *, int32_t, uint8_t, uint32_t, uint32_t) { return 0; }

}  // namespace korvex
