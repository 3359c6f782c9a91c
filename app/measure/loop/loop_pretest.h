// loop_pretest.h - the check the impedance measurements (loop, earth by loop, line, voltage
// drop) make before a test may start and again when TEST is released: terminals connected, no
// error in the voltage block, supply voltage and frequency in range, instrument not too hot,
// and, with an earth rod, the rod usable.
//
// The check only reads mgr_state and, when it refuses, leaves the reason in error_msg and the
// error and warning words; the calling screen opens the error page. Runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_state.h"

namespace korvex {

// What impedance_pretest_check found.
constexpr int PRETEST_OK = 0;           // the test may run
constexpr int PRETEST_BLOCKED = 1;      // terminals, voltage block or earth rod: msr_error bit 16
constexpr int PRETEST_SUPPLY = 2;       // supply voltage or frequency: msr_warning bit 17
constexpr int PRETEST_HOT = 3;          // instrument too hot: msr_warning bit 18
constexpr uint32_t PRETEST_ERROR_BIT = 0x10000, PRETEST_SUPPLY_BIT = 0x20000,
                   PRETEST_HOT_BIT = 0x40000;

// The check's modes: the loop and earth-by-loop screens, the line and voltage-drop screens.
constexpr int PRETEST_LOOP = 0, PRETEST_LINE = 1;

// Message codes the check raises.
constexpr int16_t MSG_TERMINAL_L = 53, MSG_TERMINAL_N = 54, MSG_TERMINAL_PE = 56,
                  MSG_ROD_PROBE = 67, MSG_SUPPLY_LOW = 58, MSG_SUPPLY_HIGH = 59,
                  MSG_FREQ_LOW = 41, MSG_FREQ_RANGE = 42, MSG_ROD_VOLTAGE = 62;

// Accepted supply: 90 to 550 V; frequencies 15.8 to 17.5 Hz and 44.95 to 65 Hz; the earth-rod
// probe up to 16500 ohm; the board up to 60 degrees (6.2 counts a degree).
constexpr float PRETEST_SUPPLY_MIN = 90, PRETEST_SUPPLY_MAX = 550;
constexpr float PRETEST_ROD_PROBE_MAX = 16500;
constexpr float PRETEST_TEMP_MAX = 60, PRETEST_TEMP_COUNTS = 6.2f;

// 0 when the frequency is accepted, else MSG_FREQ_LOW (below 15.8 Hz) or MSG_FREQ_RANGE.
//     15.8, 16.7, 17.5, 44.95, 50, 65 -> 0;  10 -> 41;  30, 70 -> 42
int impedance_frequency_check(float hz);

// The whole check in mode PRETEST_LOOP or PRETEST_LINE; one of PRETEST_* with the words of
// mgr_state set as that result says. A refusal by the voltage block's error word or by status
// bits 6, 7 or 14 leaves error_msg as it was (the error page then shows the highest bit).
int impedance_pretest_check(mgr_state *s, int mode);

}  // namespace korvex
