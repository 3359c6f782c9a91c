// loop_result.h - the loop impedance results: computing, judging and recording the loop test
// at high current (screen 28, record type 5) and at a low test current (screen 29, type 6).
//
// A page fills the current record when it opens (loop_*_fill_record), computes and judges the
// result when the loop result block has arrived and the co-processor has left measuring
// (loop_*_compute), and copies it into the record at the next voltage block
// (loop_take_result). All of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t LOOP_TYPE_HIGH = 5, LOOP_TYPE_LOW = 6;
constexpr int32_t SCREEN_LOOP_MAIN = 21, SCREEN_EARTH_MAIN = 20;
constexpr int32_t SCREEN_LOOP_HIGH = 28, SCREEN_LOOP_LOW = 29;

// Messages of the loop result's error word.
constexpr int16_t MSG_LOOP_LOW_BIT2 = 111, MSG_LOOP_BIT2 = 112, MSG_LOOP_BIT3 = 128,
                  MSG_LOOP_BIT10 = 10, MSG_LOOP_BIT12 = 129;

// The record of a new loop test: type, mains range, network choice, UlCode, limit and limit
// mode, leads and their switch; not judged; the message words of the state cleared. The low
// current's fill also copies prm_loop.
void loop_high_fill_record(gui_ctx *ctx);
void loop_low_fill_record(gui_ctx *ctx);

// Formats, scales (Ik to the nominal voltage, written back into the result) and judges the
// loop result in the result area; an error word becomes its message or the error page.
void loop_high_compute(gui_ctx *ctx);
void loop_low_compute(gui_ctx *ctx);

// The result into the current record: the result area (380), the R8C registers (520) and the
// four message words (600-610).
void loop_take_result(gui_ctx *ctx);

}  // namespace korvex
