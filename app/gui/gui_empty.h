// gui_empty.h - screen 0: the two status areas and nothing else. Screens 1 and 72 show the
// same widgets under handlers of their own.
#pragma once
#include "gui/gui_screen.h"

namespace korvex {

constexpr uint32_t GUI_EMPTY_COUNT = 2;
extern gui_widget *const gui_empty_list[GUI_EMPTY_COUNT];

// Screen 0's handler: does nothing, 0.
int gui_empty_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);

}  // namespace korvex
