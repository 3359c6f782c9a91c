// rcd_ramp_screens.h - the ramp test's screens: the main screens 83 (no earth rod) and 44
// (earth rod) with their terminal-voltage monitors and the TEST key flow, and the measurement
// pages 86 and 49 that run the ramp and judge it. Screen-table rows, widget lists and
// handlers; everything runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_screen.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr uint32_t RCD_RAMP_MAIN_COUNT = 18, RCD_RAMP_ROD_MAIN_COUNT = 21;
constexpr uint32_t RCD_RAMP_RUN_COUNT = 21;
extern gui_widget *const rcd_ramp_main_list[RCD_RAMP_MAIN_COUNT];
extern gui_widget *const rcd_ramp_rod_main_list[RCD_RAMP_ROD_MAIN_COUNT];
extern gui_widget *const rcd_ramp_run_list[RCD_RAMP_RUN_COUNT];

int rcd_ramp_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int rcd_ramp_rod_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int rcd_ramp_run_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int rcd_ramp_rod_run_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                            uint32_t count);

// The monitors of 83 and 44: init 1 resets, init 0 shows the latest voltage block.
void rcd_ramp_monitor(int init, gui_ctx *ctx);
void rcd_ramp_rod_monitor(int init, gui_ctx *ctx);

// Soft key 1's caption and picture from the live IΔn (all ramp screens).
void rcd_ramp_show_idn(const mgr_state *s);
// TEST held down on an RCD screen: the pre-test (refused: the error page returning to
// return_screen), then the R8C mode of the test.
void rcd_test_pressed(gui_ctx *ctx, int32_t return_screen);
// The rated-current page of the ramp: 137 for the smooth-DC types, else 45.
int32_t rcd_ramp_idn_screen(const mgr_state *s);

}  // namespace korvex
