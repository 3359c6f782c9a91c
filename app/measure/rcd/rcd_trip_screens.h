// rcd_trip_screens.h - the trip-time family's screens: the main screens 37 (no earth rod) and
// 80 (earth rod) with their terminal-voltage monitors and the TEST key flow, and the run screens
// 42 (trip time at 1, 2, 4 or 5 x IΔn) and 101 (no trip at IΔn / 2, or the fault voltage only).
// Screen-table rows, widget lists and handlers; everything runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_screen.h"
#include "measure/rcd/rcd_ramp_screens.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "mgr/mgr_state.h"

namespace korvex {

// The record views of the family.
constexpr int32_t RCD_VIEW_VOLTAGES = 88, RCD_VIEW_ROD_VOLTAGES = 122, RCD_VIEW_TRIP = 89,
                  RCD_VIEW_NOTRIP = 123;

extern gui_widget *const rcd_trip_main_list[RCD_RAMP_MAIN_COUNT];
extern gui_widget *const rcd_trip_rod_main_list[RCD_RAMP_ROD_MAIN_COUNT];
constexpr uint32_t RCD_TRIP_RUN_COUNT = 18;
extern gui_widget *const rcd_trip_run_list[RCD_TRIP_RUN_COUNT];

int rcd_trip_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int rcd_trip_rod_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int rcd_trip_run_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int rcd_notrip_run_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                          uint32_t count);

// The monitors of 37 and 80: mode 1 resets, mode 0 shows the latest voltage block and switches
// to the other main screen when the earth rod's detection changed (from the third update on).
void rcd_trip_monitor(int mode, gui_ctx *ctx);
void rcd_trip_rod_monitor(int mode, gui_ctx *ctx);
// With the type-B board, the multiplier index a type allows: x1 is no B-type step (0 -> 1),
// x4 no step of the other types (2 -> 1). Without the board nothing changes.
void rcd_multiplier_fixup(mgr_state *s);
// The record views 88, 122 (the voltages), 89 (trip time), 123 (no trip) and the impedance
// page 43, with their display routines; they read the current record only.
int rcd_trip_voltage_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                                 uint32_t count);
int rcd_trip_rod_voltage_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                                     uint32_t count);
int rcd_trip_result_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                                uint32_t count);
int rcd_notrip_result_view_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                                  uint32_t count);
int rcd_trip_impedance_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                              uint32_t count);
void rcd_trip_view_voltages(gui_ctx *ctx);
void rcd_trip_rod_view_voltages(gui_ctx *ctx);
// Ta (set only when the stored result tripped), UF, the wait and the judgement; the pass
// picture and the no-trip bound only for a judged record.
void rcd_trip_view_result(gui_ctx *ctx);
void rcd_notrip_view_result(gui_ctx *ctx);
// Ik, Z and R of the loop (the rod's with the earth rod selected) at the nominal voltage, or
// the record's when no nominal voltage is chosen.
void rcd_trip_impedance_values(gui_ctx *ctx);

// The run screen of the chosen multiplier: 101 above K, else 42.
int32_t rcd_trip_run_of(const mgr_state *s);

}  // namespace korvex
