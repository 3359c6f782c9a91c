// loop_earth_result.h - the earth-by-loop results: the fault voltage and Ik at high current
// (screen 30, record type 7), the earth resistance at a low test current (31, type 8) and the
// selective earth resistance with a current clamp (104, type 9): filling, computing, judging.
//
// They work as the loop results (loop_result.h): fill when the page opens, compute when the
// result block has arrived, loop_take_result at the next voltage block. mgrd thread only.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t EARTH_TYPE_UF = 7, EARTH_TYPE_RA = 8, EARTH_TYPE_SEL = 9;
constexpr int32_t SCREEN_EARTH_UF = 30, SCREEN_EARTH_RA = 31, SCREEN_EARTH_SEL = 104;

// The display slots (rows of loop_rows): screen 30 ZA, RA, LA, UFk, Ik; screen 104 RAsel,
// ZA, RA, LA, Isel; screen 31 RA in the second.
constexpr int EARTH_V1 = 0, EARTH_V2 = 1, EARTH_V3 = 2, EARTH_V4 = 3, EARTH_V5 = 4;

// Messages of the earth result's error word.
constexpr int16_t MSG_EARTH_RA_BIT1 = 123, MSG_EARTH_BIT2 = 122, MSG_EARTH_BIT3 = 128,
                  MSG_EARTH_SEL_BIT4 = 113, MSG_EARTH_BIT10 = 10, MSG_EARTH_BIT12 = 129;

// The clamp code of the R8C's clamp kind: 2, 5, 6 -> 1; 3 -> 2; 4 -> 3; any other 0.
int16_t loop_earth_clamp_code(uint8_t clamp_kind);

void loop_earth_uf_fill(gui_ctx *ctx);
void loop_earth_ra_fill(gui_ctx *ctx);
void loop_earth_sel_fill(gui_ctx *ctx);

void loop_earth_uf_compute(gui_ctx *ctx);
void loop_earth_ra_compute(gui_ctx *ctx);
void loop_earth_sel_compute(gui_ctx *ctx);

}  // namespace korvex
