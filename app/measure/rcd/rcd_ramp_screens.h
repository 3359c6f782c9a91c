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

// The rows of the trip-time main screens and record views (3, or 4 with the earth rod) from a
// voltage block: absent terminals, a DC mean above 1.5 V or the RMS value, below 1 V as 0,
// L-PE and N-PE exchanged with their previous ranges when L and N are reversed; init: every
// row in its no-value form.
void rcd_show_voltage_rows(const res_volt &v, bool rod);
void rcd_voltage_rows_init(bool rod);

// The record views 105 and 93: the main screens' rows from the current record's voltages.
void rcd_ramp_view_voltages(gui_ctx *ctx);
void rcd_ramp_rod_view_voltages(gui_ctx *ctx);

// ---- the record views 105, 106 (no earth rod), 93, 94 (earth rod) and the impedance pages 87
// and 50; they serve a record just measured and one opened from the results memory.

constexpr uint32_t RCD_IMPEDANCE_COUNT = 19;
extern gui_widget *const rcd_impedance_list[RCD_IMPEDANCE_COUNT];
int rcd_ramp_voltage_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                                 uint32_t count);
int rcd_ramp_result_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                                uint32_t count);
int rcd_ramp_impedance_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                              uint32_t count);
int rcd_ramp_rod_voltage_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                                     uint32_t count);
int rcd_ramp_rod_result_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                                    uint32_t count);
int rcd_ramp_rod_impedance_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                                  uint32_t count);
// The record's ramp result on 106 and 94: Ia, Ta, UF, the waiting time and the judgement.
void rcd_ramp_view_result(gui_ctx *ctx);
// Ik and the two impedances of the record on 87 (Zs, Rs) and 50 (Za, Ra).
void rcd_ramp_impedance_values(gui_ctx *ctx);
void rcd_ramp_rod_impedance_values(gui_ctx *ctx);

// Soft key 1's caption and picture from the live IΔn (all ramp screens).
void rcd_ramp_show_idn(const mgr_state *s);
// TEST held down on an RCD screen: the pre-test (refused: the error page returning to
// return_screen), then the R8C mode of the test.
void rcd_test_pressed(gui_ctx *ctx, int32_t return_screen);
// An idle tick's measuring step on an RCD screen: the sequencing's step and its debug text;
// true when the step brought a new voltage block (mgr_take_voltages).
bool rcd_msr_step(gui_ctx *ctx);
// The rated-current page of the ramp: 137 for the smooth-DC types, else 45.
int32_t rcd_ramp_idn_screen(const mgr_state *s);

}  // namespace korvex
