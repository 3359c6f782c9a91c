// gui_placeholder.h - screen 0 and the stand-in of every screen not built yet (the rows of
// gui_screen_table.cpp that later screens replace).
#pragma once
#include "gui/gui_screen.h"

namespace korvex {

constexpr uint32_t GUI_EMPTY_COUNT = 2, GUI_PLACEHOLDER_COUNT = 3;
// Screen 0: the two status areas only.
extern gui_widget *const gui_empty_list[GUI_EMPTY_COUNT];
// The status areas and the text "screen N not available".
extern gui_widget *const gui_placeholder_list[GUI_PLACEHOLDER_COUNT];

// Screen 0's handler: does nothing, 0.
int gui_empty_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);
// A screen not built yet: shows "screen N not available" under the status areas; HELP opens
// the help pop-up (screen 1). Opened as a pop-up itself, it paints itself in the keys-only
// mode, and OK or HELP returns to the screen it came from.
int gui_placeholder_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                           uint32_t count);

}  // namespace korvex
