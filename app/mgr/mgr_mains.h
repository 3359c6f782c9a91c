// mgr_mains.h - the mains range of the measured L-N voltage, the nominal network voltage of
// the impedance and fault-current calculations, the network-voltage choice pictures, the
// stopwatch shown while a measurement runs, and the continuous alarm tone of a failed result.
//
// All of it runs in the mgrd thread, on mgr_state and the globals below.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

// Mains ranges (mgr_state.mains_range).
constexpr uint8_t MAINS_110_127 = 0, MAINS_220_230 = 1, MAINS_380_400 = 2;
constexpr int MAINS_RANGES = 3;
constexpr int UNOM_CHOICES = 3;  // 0 the measured voltage, 1 and 2 the range's nominal ones

// Volts by mains range x 3 + choice; 0: the measured voltage is used.
extern const int32_t nominal_voltage_table[MAINS_RANGES * UNOM_CHOICES];

// The choice being edited on the network-voltage pages, which set it from iUref when they
// open and store it back on confirmation; -1 while no page edits it.
extern int32_t unom_edit_choice;

// The pictures of the network-voltage choice widgets: "ULN" and the two nominal voltages of
// the current mains range (58 x 13 each); the range-1 set until the first range change.
extern const gui_image *mains_choice_icons[UNOM_CHOICES];

// Classifies res_volt.vln_rms into mains_range (strict f32 comparisons):
//     range 0: below 90 V -> 1; else above 170 V -> 1, then above 330 V -> 2
//     range 1: above 330 V -> 2; between 90 V and 150 V (both excluded) -> 0
//     range 2: below 270 V -> 1, below 150 V -> 0, below 90 V -> 1 (the last that holds)
// A range outside 0-2 is taken as range 1. On a change the new range's pictures go into
// mains_choice_icons. 1 when the range changed, else 0.
int mgr_mains_range(mgr_state *s);

// The nominal voltage in volts, 0 when the measured voltage is to be used. A unom_edit_choice
// of 0 to 2 becomes unom_choice first; a range or choice outside the table gives 0.
int32_t mgr_nominal_voltage(mgr_state *s);

// The stopwatch of widget 180 while a measurement runs. Acts only when period is not 0,
// seq_state is measuring and tick (the screen loop's ticks since the last key) modulo period
// is period / 2, once a period at its middle. Step k is 0 while tick is below period, else
// 1 + tick / (2 x period), at most 32; its picture (dial two thirds, wholly, a third filled
// for k modulo 3 = 0, 1, 2) goes into widget 180 when k is 0 or at most steps. With period 50
// and steps 3: ticks 25 (two thirds), 75 (full), 125 and 175 (a third), 225 and 275 (two
// thirds), nothing from 325 on.
void mgr_progress_icon(mgr_state *s, uint32_t tick, uint32_t period, int32_t steps);

// The last state given to mgr_alarm_tone (the insulation and clamp screens read it).
extern int16_t alarm_tone_on;

// on 1 starts the continuous alarm tone (BOARD_BEEP on the context's board descriptor with
// the alarm frequency, duration 0 and the key-click level) and stops key auto-repeat
// (repeat delay 0); on 0 stops it (duration -1) and restores the repeat delay of 100 ticks.
// Any other value sends nothing. alarm_tone_on takes `on` in every case.
void mgr_alarm_tone(gui_ctx *ctx, int on);

}  // namespace korvex
