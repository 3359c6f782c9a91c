// rcd_pretest.h - the checks an RCD screen makes before a test may start: the general check of
// every RCD screen (terminals, voltage block, earth rod, frequency, supply voltage, current at
// a low supply, temperature), the trip-time test's check of the rated current at the chosen
// multiple, and the ramp test's own check; the R8C modes of a starting RCD test and the
// type-B board's kind rule.
//
// The checks only read mgr_state and, when they refuse, leave the reason in error_msg (and,
// for rcd_pretest_check, the error and warning words); the calling screen opens the error
// page. Runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

// Results of rcd_pretest_check.
constexpr int RCD_PRETEST_OK = 0, RCD_PRETEST_BLOCKED = 1, RCD_PRETEST_SUPPLY = 2,
              RCD_PRETEST_HOT = 3;

// Message codes of the RCD checks.
constexpr int16_t RCD_MSG_HOT = 3, RCD_MSG_FREQ_LOW = 41, RCD_MSG_FREQ_RANGE = 42,
                  RCD_MSG_TERMINAL_LN = 56, RCD_MSG_TERMINAL_PE = 57, RCD_MSG_SUPPLY_LOW = 58,
                  RCD_MSG_SUPPLY_HIGH = 59, RCD_MSG_ROD_VOLTAGE = 62,
                  RCD_MSG_CURRENT_HIGH = 66, RCD_MSG_ROD_PROBE = 67, RCD_MSG_UF_CURRENT = 68;

// The supply voltage of the checks: the largest of the L-PE RMS, |L-PE mean|, |L-N mean| and
// L-N RMS voltages, the N-PE ones standing for L-PE when L and N are reversed.
float rcd_supply_voltage(const mgr_state *s);

// The general check: RCD_PRETEST_* with error_msg, msr_error, msr_warning and info_msg set as
// the result says (1: msr_error 0x10000; 2: msr_warning 0x20000; 3: msr_warning 0x40000).
//     voltage block error -> 1, no message;  L and PE flagged -> 1, 56;  10 Hz -> 2, 41
int rcd_pretest_check(mgr_state *s);
// The trip-time test's check after rcd_pretest_check passed: 0, or 1 with error_msg 66
// (IΔn above what the multiple allows) or 68 (fault-voltage pre-test current below 2.4 mA).
// Writes iv_currentproportion and iv_loop_proportion of prm_rcd unless it refused with 66.
int rcd_trip_pretest(mgr_state *s);
// The ramp test's check: 0, or 1 with error_msg 66 or 68; sets iv_loop_proportion.
int rcd_ramp_precheck(mgr_state *s);
// The R8C mode of a starting RCD test: mask 248 with two-wire 0 (L and N reversed) or 2
// (N flagged), else mask 249.
void rcd_r8c_test_mode(gui_ctx *ctx);
// With the type-B board, a general delayed kind on a smooth-DC type becomes standard at x2.
void rcd_typeb_kind_fixup(mgr_state *s);

}  // namespace korvex
