// line_result.h - the line impedance result: filling the record of a line test (type 10),
// computing and judging the result block, and the device fields of the line limit.
//
// Zi is judged against an impedance limit (fail above it), Ik against a current limit or the
// chosen protective device's minimum fault current (fail below it). All of it runs in the
// mgrd thread on mgr_state and the current test record.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t LINE_TYPE = 10;
constexpr int32_t SCREEN_LINE_MAIN = 32, SCREEN_LINE_RESULT = 36;

// Messages of the line result's error word.
constexpr int16_t MSG_LINE_BIT2 = 122, MSG_LINE_BIT3 = 128, MSG_LINE_BIT10 = 10,
                  MSG_LINE_BIT12 = 129;

// The line limit mode (limit_enable bits 3-4): LIMIT_NONE to LIMIT_DEVICE.
int line_limit_mode(const mgr_state *s);

// The rated current of the line test: with the device limit (lineAlarmOn 3) the chosen
// device's rating into iv_in and its kind, time and minimum fault current into the record;
// else iv_in := 0.
void line_set_device(gui_ctx *ctx);

// The record of a new line test: type 10, leads and their switch, UlCode, limit and limit
// mode, prm_loop, network choice and mains range; not judged; the message words cleared.
void line_fill_record(gui_ctx *ctx);

// The error word of a result block: messages 122, 128, 10, 129 into error_msg, or any other
// error's low ten bits on the error page returning to screen back; the no-result picture.
// false when the block carries no error.
bool line_show_error(gui_ctx *ctx, int32_t back);

// The values of a result as shown: Zi and Ik after scaling and zeroing, and whether Ik could
// not be scaled to the nominal voltage (no L-N voltage measured).
struct line_shown {
    float zi, ik;
    bool unscalable;
};
// The error branch (line_show_error, returning to back), or the result block shown: Ik scaled
// to the nominal voltage (written back into the result), zeroing, the rows Zi, Ri, Li and Ik
// formatted and set, information message 202 for a negative Zi or Ri. false on an error.
bool line_show_result(gui_ctx *ctx, int32_t back, line_shown *out);

// Formats (Zi, Ri, Li, Ik), scales Ik to the nominal voltage (written back into the result)
// and judges the line result in the result area. A current limit gives no verdict when Ik
// could not be scaled (no L-N voltage measured).
void line_judge(gui_ctx *ctx);

}  // namespace korvex
