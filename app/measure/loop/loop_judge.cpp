// loop_judge.cpp - the result rows, the nominal-voltage scaling and the verdict of the loop
// and earth-by-loop result pages.
#include "measure/loop/loop_judge.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "drivers/board/dev_board.h"
#include "gui/fmt_value.h"
#include "gui/gui_screen.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "storage/records/test_record.h"
#include "ulib/syscalls.h"

namespace korvex {

// The single shared set of rows. A page and its record views overwrite the same entries, including
// the range carried from call to call.
loop_row loop_rows[LOOP_ROWS];

extern const nx_image_hdr icon_pass_bits, icon_alarm_bits, icon_no_result_bits;
// Each verdict picture is 32 x 32 over bits defined elsewhere.
const gui_image icon_pass = {32, 32, "", &icon_pass_bits};
const gui_image icon_alarm = {32, 32, "", &icon_alarm_bits};
const gui_image icon_no_result = {32, 32, "", &icon_no_result_bits};

constexpr int16_t MSG_NEGATIVE_READING = 202;

// The loop limit mode is bits 5 and 6 of limit_enable. For example, 0x40 gives 2.
int loop_limit_mode(const mgr_state *s) { return s->limit_enable >> 5 & 3; }

// The earth limit mode spans bit 7 of limit_enable and bit 0 of limit_enable2. For example, 0x80
// with 0 gives 1, and 0 with 1 gives 2.
int earth_limit_mode(const mgr_state *s) {
    return (s->limit_enable | s->limit_enable2 << 8) >> 7 & 3;
}

float loop_scale_to_nominal(float x, int choice, int range, float vln) {
    if (choice == 0)
        return x;
    // The table is indexed row by range, column by choice. The index is only used after the bounds
    // check below.
    int i = range * UNOM_CHOICES + choice;
    if (range < 0 || range >= MAINS_RANGES || choice < 0 || choice >= UNOM_CHOICES)
        return x;  // no nominal voltage for this choice: the measured one stands
    // A value with no L-N voltage cannot be scaled; callers treat this marker as unjudged.
    if (vln == 0)
        return LOOP_UNSCALABLE;
    // The value scales by the nominal over the measured voltage. A table entry twice vln doubles
    // x.
    return (float)nominal_voltage_table[i] / vln * x;
}

void loop_beep(gui_ctx *ctx) {
    // The beep's frequency and duration come from the alarm settings, and its level from the
    // key-click level.
    board_beep beep = {ctx->alarm_hz, (int32_t)ctx->alarm_ms, ctx->click_level};
    ioctl(ctx->board_fd, (int)BOARD_BEEP, &beep);
}

void loop_show_verdict(gui_ctx *ctx, verdict v, bool limit_active) {
    test_record *r = ctx->state->cur_record;
    switch (v) {
    case verdict::unjudged:
        gui_set_icon(LOOP_WIDGET_VERDICT, &icon_no_result, "");
        // An unjudged verdict leaves the alarm output as it was.
        r->pass_mark[0] = MARK_NOT_JUDGED;
        return;
    case verdict::fail:
        mgr_alarm_output(1);
        gui_set_icon(LOOP_WIDGET_VERDICT, &icon_alarm, "");
        r->pass_mark[0] = MARK_FAIL;
        // bip_flag picks which verdict beeps: 0 beeps on a fail, nonzero on a pass.
        if (limit_active && ctx->state->setup_values.bip_flag == 0)
            loop_beep(ctx);
        return;
    case verdict::pass:
        mgr_alarm_output(0);
        gui_set_icon(LOOP_WIDGET_VERDICT, &icon_pass, "");
        r->pass_mark[0] = MARK_PASS;
        if (limit_active && ctx->state->setup_values.bip_flag != 0)
            loop_beep(ctx);
        return;
    }
}

void loop_put_row(int row, int slot) {
    gui_set_text(LOOP_VALUE_FIRST + slot, loop_rows[row].text);
    gui_set_text(LOOP_UNIT_FIRST + slot, loop_rows[row].unit);
}

void loop_format_ohms(int row, float value, int32_t first, int32_t last) {
    loop_row &w = loop_rows[row];
    w.value = value;
    // The row's previous range is passed in and the new one stored, so clearing range resets the
    // formatting.
    w.range = fmt_ohms(w.text, w.unit, value, first, w.range, last);
}

void loop_format_amps(int row, float value, int32_t first) {
    loop_row &w = loop_rows[row];
    w.value = value;
    w.range = fmt_amps(w.text, w.unit, value, first, w.range);
}

void loop_format_henries(int row, float value, int32_t first, int32_t last) {
    loop_row &w = loop_rows[row];
    w.value = value;
    // A nonzero last selects the ohms formatter with an upper range. Otherwise the amps formatter
    // is used. Either way, the unit's last character becomes H (for example, "mA" becomes "mH").
    w.range = last ? fmt_ohms(w.text, w.unit, value, first, w.range, last)
                   : fmt_amps(w.text, w.unit, value, first, w.range);
    size_t n = strlen(w.unit);
    if (n)
        w.unit[n - 1] = 'H';
}

void loop_format_volts(int row, float value, int32_t first) {
    loop_row &w = loop_rows[row];
    w.value = value;
    w.range = fmt_volts(w.text, w.unit, value, first, w.range, 7, 0);
}

void loop_check_negative(mgr_state *s, int row) {
    // The displayed text, not the raw value, is parsed and compared with fmt_ohm_limit3 of the
    // row's range. A lower reading sets info_msg.
    if (fmt_ohm_limit3(loop_rows[row].range) > (float)strtod(loop_rows[row].text, nullptr))
        s->info_msg = MSG_NEGATIVE_READING;
}

// For example, a floor of 0.001 turns 0.0004 into 0, while -0.002 stays as it is.
float loop_floor(float x, float floor) { return std::fabs(x) < floor ? 0.0f : x; }

}  // namespace korvex
