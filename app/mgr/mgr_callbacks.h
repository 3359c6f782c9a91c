// mgr_callbacks.h - the two callbacks mgrd gives the screen loop: the event callback (the rest
// of the start-up, the rotary switch, the OFF position, the backlight, luminosity and contrast
// keys, the automatic power-off, the measurement time-out) and the tick callback (the R8C's
// registers and interrupt, the co-processor's status and result blocks, the PC-link flags,
// the once-a-second R8C poll, the charger and low-battery rules, the status bar).
//
// Both run in the mgrd thread only, called by the screen loop (the tick through
// gui_dispatch); they keep the few process-wide values below.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

// The event callback's own values.
extern uint16_t backlight_on;      // the backlight is lit (initially 1)
extern uint16_t key_skip;          // ignore the backlight key's next release
extern uint16_t lum_saved;         // lum_saved_value is to be restored at the next position
extern int32_t lum_saved_value;
constexpr int32_t LUM_DARK = 5;    // luminosity of the dimmed backlight

// The tick callback's own values.
extern uint32_t last_r8c_poll, last_charger_second;  // seconds
extern int32_t spinner;            // 0-3
extern int32_t lowbatt_countdown;  // low-battery checks until the next warning (initially 2)

// Rotary codes.
constexpr uint8_t ROTARY_OFF = 27, ROTARY_CONTINUITY = 28, ROTARY_LOOP = 31, ROTARY_LINE = 32,
                  ROTARY_SETUP = 39, ROTARY_HANDLED = 255;

// One step of a luminosity or contrast key from the current value: luminosity +-9 wrapping
// above 99 to 1 and below 1 to 99, contrast +-1 wrapping above 80 to 60 and below 60 to 80.
int32_t mgr_lum_step(int32_t value, int up);
int32_t mgr_contrast_step(int32_t value, int up);


// The event callback: flags GUI_EV_*; 0, or -1 when an LCD request of the backlight,
// luminosity or contrast handling failed.
int mgr_event(gui_ctx *ctx, uint8_t kb_code, uint32_t flags, uint32_t count);
// The tick callback: a bit set of what arrived (1 status, 2 res_volt, 4 res_amp, 8 res_watt,
// 0x10 res_fft, 0x20 res_cont, 0x40 res_ohm, 0x80 res_mohm, 0x100 res_3p, 0x200 res_loop,
// 0x400 res_rcd), or -1 when res_fft was due and could not be read.
int mgr_tick(gui_ctx *ctx);

}  // namespace korvex
