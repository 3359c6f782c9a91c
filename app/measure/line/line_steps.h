// line_steps.h - inside the line position's screens: the steps its main screen, result screen
// and record views share.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

// The event is the shared-memory descriptor turning readable.
bool line_mem_readable(const gui_ctx *ctx, uint32_t flags);
// The error page over the screen, returning to screen back.
void line_error_page(gui_ctx *ctx, int32_t back);
// Soft key 1 of the line screens: zidvToggle := 1 and the voltage-drop main screen, when the
// instrument offers it.
void line_to_drop(gui_ctx *ctx);
// TEST pressed (first press only): the pre-test check; passed, the board supervisor set for a
// line test; failed, the error page returning to the main screen.
void line_test_pressed(gui_ctx *ctx, uint32_t count);
// TEST released on a live screen: without voltage data back to the main screen; else the
// pre-test check, failed the error page returning to the main screen, passed a new test on
// screen 36.
void line_test_released(gui_ctx *ctx);
// After a measurement, at a voltage block: the L/N code (the reversal, plus 2 for both plug
// bits) sent to the board supervisor when it changed.
void line_send_ln_code(gui_ctx *ctx);

}  // namespace korvex
