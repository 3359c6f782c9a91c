// loop_judge.h - what the loop and earth-by-loop result pages share: the result rows' texts,
// the nominal-voltage scaling of values that follow the supply, the verdict with its picture,
// pass mark, alarm output and beep, and the translation of the co-processor's error word.
//
// All of it runs in the mgrd thread on mgr_state and the current test record.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

// Widgets of the result pages: the judgement and connection pictures, the page arrows, and the
// value/unit pairs of the rows (value 210 + i, unit 216 + i).
constexpr int32_t LOOP_WIDGET_VERDICT = 180, LOOP_WIDGET_PLUG = 181, LOOP_WIDGET_ARROWS = 130;
constexpr int32_t LOOP_VALUE_FIRST = 210, LOOP_UNIT_FIRST = 216;
constexpr int LOOP_ROWS = 5;
// The rows of the loop pages: Zs, Rs, Ls, Ik (widgets 210/216 to 213/219).
constexpr int ROW_ZS = 0, ROW_RS = 1, ROW_LS = 2, ROW_IK = 3;

// The result rows as last formatted (shared with the record views): value, range, texts.
struct loop_row {
    float value;
    int32_t range;
    char text[16];
    char unit[16];
};
extern loop_row loop_rows[LOOP_ROWS];

// The three verdict pictures (32 x 32).
extern const gui_image icon_pass, icon_alarm, icon_no_result;

// Limit modes of the loop pages (limit_enable bits 5-6) and of the earth pages (bits 7-8).
constexpr int LIMIT_NONE = 0, LIMIT_IMPEDANCE = 1, LIMIT_CURRENT = 2, LIMIT_DEVICE = 3;
int loop_limit_mode(const mgr_state *s);
int earth_limit_mode(const mgr_state *s);

// A value that follows the supply (Ik, UFk) scaled to the nominal voltage of choice in range:
// x unchanged for choice 0; Unom / vln x x; LOOP_UNSCALABLE when vln is 0 (no supply seen).
constexpr float LOOP_UNSCALABLE = 1e38f;
float loop_scale_to_nominal(float x, int choice, int range, float vln);

// Verdicts: passed, failed, or not judged (a current limit with an unscalable current).
enum class verdict { pass, fail, unjudged };
// Shows and records a verdict: the picture, the pass mark, the alarm output (raised on a fail,
// released on a pass, untouched when unjudged) and, when a limit is active, the beep (on a
// fail with bipFlg 0, on a pass with bipFlg set).
void loop_show_verdict(gui_ctx *ctx, verdict v, bool limit_active);
// One beep of the alarm frequency and duration at the key-click level.
void loop_beep(gui_ctx *ctx);

// Formats a value into loop_rows[row] (texts and the range kept for the next call). Ohms:
// fmt_ohms (first, last row); amps: fmt_amps; henries: fmt_amps, or fmt_ohms up to last when
// last is not 0, with the unit's last character an "H"; volts: fmt_volts up to row 7.
void loop_format_ohms(int row, float value, int32_t first, int32_t last);
void loop_format_amps(int row, float value, int32_t first);
void loop_format_henries(int row, float value, int32_t first, int32_t last);
void loop_format_volts(int row, float value, int32_t first);
// The texts of loop_rows[row] into the value and unit widgets of slot (210 + slot, 216 + slot).
void loop_put_row(int row, int slot);
// info_msg := 202 when the text of the row reads below three counts under zero of its range.
void loop_check_negative(mgr_state *s, int row);

// Zero for magnitudes below floor (readings within the instrument's resolution).
float loop_floor(float x, float floor);

}  // namespace korvex
