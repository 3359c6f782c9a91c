// loop_verdict_test_util.h - the verdict of an impedance position (the loop or the line) on the
// pages' board (pages_test_util.h), checked through the position's own steps: its limit mode
// and limit, its record fill, a resistive reading and its judge. Both positions judge with
// loop_judge's rules, so one table of cases serves them.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_blocks.h"

namespace korvex {

struct impedance_position {
    void (*limits)(uint8_t mode, float limit);  // the limit mode (0 to 3) and its limit
    void (*fill)(gui_ctx *ctx);                  // the record fill of a test
    res_loop (*reading)(float z, float ik);      // a resistive reading of z ohm with its Ik
    void (*judge)(gui_ctx *ctx);                 // the compute that judges the result block
};

// The verdict by the limit mode on a measured 230 V supply: the pass mark, the alarm output
// and the beeps by bipFlg, the device limit only with the device option.
void loop_expect_verdicts(const impedance_position &pos);
// A current limit (mode 2 or 3) without a measured supply to scale Ik to: Ik stays marked
// unscalable, no verdict, no alarm and no beep; an impedance limit still passes.
void loop_expect_no_verdict_without_supply(const impedance_position &pos);

}  // namespace korvex
