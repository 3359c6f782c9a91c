// rcd_trip.h - the trip-time family's result: the trip-time test at 1, 2, 4 or 5 times IΔn
// (run screen 42) judged against the user's limits into the record's two pass marks, with the
// alarm output and the judgement beep; the no-trip test at half IΔn and the fault-voltage-only
// test (run screen 101); the fault voltage at IΔn checked against UL in both.
//
// Pass marks: mark 1 is 2 when the minimum passed (or was not asked) and 3 when it failed;
// mark 2 is 0 when the maximum passed (or was not asked) and 1 when it failed; 255 not judged.
// Runs in the mgrd thread on mgr_state and the current test record.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t RCD_SCREEN_TRIP_RUN = 42, RCD_SCREEN_NOTRIP_RUN = 101;
constexpr int16_t RCD_MSG_NOTRIP_STOPPED = 115, RCD_MSG_TRIPPED = 119, RCD_MSG_TOO_SLOW = 120,
                  RCD_MSG_X5_TOO_SLOW = 121;
constexpr int16_t RCD_INFO_TOO_FAST = 203;

// The multiplier index of the x5 step as the trip judge sees it: 3 with rcdBon, else 2.
int32_t rcd_x5_step(const mgr_state *s);
// The message of a trip-time result by its error and warning bits (0: none, or judge the trip).
//     error bit 14 -> 114;  warning bit 0 at x5 -> 121, else 120;  warning bit 2 -> 61
int16_t rcd_trip_message(const mgr_state *s);
// K, the last trip-time multiplier index: 3 with the type-B board (x5), else 2 (x5); an index
// above it is the no-trip test or UF.
int32_t rcd_last_trip_index(const mgr_state *s);
// The current record prepared for a trip-time test (types 11, 12 with an earth rod; 13, 14
// when the multiplier is a no-trip one) or a no-trip test (13, 14 by the rod selected in
// prm_rcd, the kind left for the run screen): settings, limits, prm_rcd, both marks 255.
void rcd_trip_fill_record(gui_ctx *ctx);
void rcd_notrip_fill_record(gui_ctx *ctx);
// Widget 213: "%3ld s" of the seconds left to deadline, five blanks for none (0) or past.
void rcd_wait_countdown(uint32_t deadline);

// mode 1: every value in its no-value form; mode 0: the result in mgr_state judged, the marks,
// messages, alarm output, beep and texts set.
void rcd_trip_judge(int mode, gui_ctx *ctx);
void rcd_notrip_judge(int mode, gui_ctx *ctx);

}  // namespace korvex
