// rcd_ramp.h - the ramp test's result: the message its co-processor block stands for, the
// fault voltage extrapolated from the N-PE peak when no fraction is measured, the judgement
// shown on the measurement pages (86 without an earth rod, 49 with one) and the current test
// record's ramp fields.
//
// Ia and Ta are not compared with any limit: the co-processor's error and warning bits and the
// extrapolation alone decide the message and the pass mark. Runs in the mgrd thread on
// mgr_state and the current test record.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

// Record types of the ramp test and the pages of its two screen sets.
constexpr int32_t RCD_RAMP_RECORD = 15, RCD_RAMP_ROD_RECORD = 16;
constexpr int32_t RCD_SCREEN_RAMP = 83, RCD_SCREEN_RAMP_ROD = 44, RCD_SCREEN_RUN = 86,
                  RCD_SCREEN_RUN_ROD = 49;

// Messages of the ramp result.
constexpr int16_t RCD_MSG_STOPPED = 114, RCD_MSG_ALARM = 61, RCD_MSG_FAILED = 116,
                  RCD_MSG_UF_HIGH = 117, RCD_MSG_NO_UF = 118, RCD_MSG_OVERHEAT = 128;
constexpr uint32_t RCD_ERROR_UF = 0x00080000;  // bit 19: the fault voltage exceeds UL

// The ramp pages' value and unit texts (widgets 210-213 and 216-219: Ia, Ta, UF and the wait
// countdown on the measurement pages), with the range row each used last.
constexpr int RCD_RAMP_ROWS = 4;
constexpr int RCD_ROW_IA = 0, RCD_ROW_TA = 1, RCD_ROW_UF = 2, RCD_ROW_WAIT = 3;
struct rcd_ramp_row {
    int32_t range;
    char text[16];
    char unit[16];
};
extern rcd_ramp_row rcd_ramp_rows[RCD_RAMP_ROWS];

// The message of the result block in mgr_state's result area (res_rcd) by its error and
// warning bits and the R8C's interrupt register; rod_page: page 49, which knows no bit 24.
// 0 for a clean result.
//     error bit 14 -> 114;  bit 24 alone -> 61 (page 86), 116 (page 49);  warning bit 0 -> 116
int16_t rcd_ramp_message(const mgr_state *s, bool rod_page);
// UL of the measurement's voltage-security code: 25, 50 or 65 V (50 for any other code).
float rcd_ramp_ul(const mgr_state *s);
// The fault voltage at IΔn extrapolated from the R8C's N-PE peak and the trip current, V.
//     max_vnpe 100, Ia = IΔn -> 31.68;  Ia = IΔn / 2 -> 63.36
double rcd_ramp_fault_voltage(const mgr_state *s);
// The judge of page 86 (rod_page false) or 49: init 1 puts the three values in their no-value
// form; init 0 judges res_rcd, sets error_msg, the texts, the pictures and the record's first
// pass mark (2 pass, 3 fail), and writes the debug dump while dbg is set.
void rcd_ramp_judge_run(gui_ctx *ctx, int init, bool rod_page);
void rcd_ramp_judge(int init, gui_ctx *ctx);
void rcd_ramp_rod_judge(int init, gui_ctx *ctx);
// The RCD judges' debug dump of prm_rcd and res_rcd to log_fd, then the log's size guard.
void rcd_debug_dump(mgr_state *s);
// Prepares the current record for a ramp test: label 0, type 15 or 16 by the earth rod, UL
// code, kind, type and board, prm_rcd; clears the four message words of mgr_state.
void rcd_ramp_fill_record(gui_ctx *ctx);
// Takes the judged result into the current record: res_rcd, the R8C registers and the four
// message words.
void rcd_ramp_take_result(mgr_state *s);

}  // namespace korvex
