// line_monitor.cpp - the terminal-voltage monitor of the line position.
//
// Each display row keeps its own texts and previous range. With L and N reversed the L-PE row
// shows the N-PE voltage and the other way round, and a DC L-N mean is shown negated.
#include "measure/line/line_monitor.h"
#include <cmath>
#include "gui/fmt_value.h"
#include "gui/gui_screen.h"
#include "measure/loop/loop_screens.h"
#include "mgr/mgr_helpers.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

constexpr int ROW_LPE = 0, ROW_LN = 1, ROW_NPE = 2, ROWS = 3;
constexpr int32_t VALUE_FIRST = 210, UNIT_FIRST = 216, WIDGET_PLUG = 180;
constexpr float DC_SHOWN_ABOVE = 1.5f, ZERO_BELOW = 1.0f;
constexpr uint8_t MASK_MONITOR = 193, MASK_TEST = 240, MASK_TEST_TWO_WIRE = 241;
constexpr int16_t CODE_UNSENT = -2;

struct monitor_row {
    float value;
    int32_t range;
    char text[16], unit[16];
};
monitor_row rows[ROWS];

void put(int row) {
    gui_set_text(VALUE_FIRST + row, rows[row].text);
    gui_set_text(UNIT_FIRST + row, rows[row].unit);
}

// One voltage: unusable when the warning word meets mask; else the DC mean above 1.5 V, or the
// RMS value; below 1 V shown as 0.
void show(int row, uint32_t w, uint32_t mask, float mean, float rms, uint16_t code,
          uint16_t unusable_code) {
    monitor_row &r = rows[row];
    if (w & mask) {
        r.range = fmt_volts(r.text, r.unit, r.value, FMT_UNAVAILABLE, r.range, 7,
                            (int16_t)unusable_code);
        return;
    }
    bool dc = code == VOLT_CODE_DC && std::fabs(mean) > DC_SHOWN_ABOVE;
    float v = dc ? mean : rms;
    if (std::fabs(v) < ZERO_BELOW)
        v = 0;
    r.value = v;
    r.range = fmt_volts(r.text, r.unit, v, 5, r.range, 7,
                        (int16_t)(dc ? VOLT_CODE_DC : VOLT_CODE_AC));
}

// The rows and the connection picture of a voltage block; false (the error page open) when
// the block carries an error.
bool show_block(gui_ctx *ctx, const res_volt &v) {
    mgr_state *s = ctx->state;
    if (v.error != 0) {
        s->msr_error = (uint32_t)v.error;
        s->msr_warning = (uint32_t)v.warning;
        s->info_msg = 0;
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
        return false;
    }
    uint32_t w = (uint32_t)v.warning;
    if (!(w & VOLT_WARN_LN_REVERSED)) {
        show(ROW_LPE, w, VOLT_ABSENT_LPE, v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc, 0);
        show(ROW_NPE, w, VOLT_ABSENT_NPE, v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc, 0);
        show(ROW_LN, w, VOLT_ABSENT_LN, v.vln_moy, v.vln_rms, v.vln_acdc, v.vln_acdc);
    } else {
        show(ROW_LPE, w, VOLT_ABSENT_NPE, v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc, 0);
        show(ROW_NPE, w, VOLT_ABSENT_LPE, v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc, 0);
        show(ROW_LN, w, VOLT_ABSENT_LN, -v.vln_moy, v.vln_rms, v.vln_acdc, v.vln_acdc);
    }
    for (int row = 0; row < ROWS; row++)
        put(row);
    gui_set_icon(WIDGET_PLUG, plug_pictures[(w >> 10 & 1) + 2 * (w >> 11 & 1)], "");
    return true;
}

// The L/N code the board supervisor is told: the reversal, plus 2 for a two-wire connection
// (both plug bits, or PE flagged).
int16_t ln_code(uint32_t w) {
    bool two_wire = ((w & VOLT_WARN_PLUG_LO) && (w & VOLT_WARN_PLUG_HI)) || (w & VOLT_WARN_PE);
    return (int16_t)((w & VOLT_WARN_LN_REVERSED) + (two_wire ? 2 : 0));
}

}  // namespace

void line_voltage_monitor(int mode, gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (mode == MONITOR_RESET) {
        s->invert_ln_sent = CODE_UNSENT;
        for (int row = 0; row < ROWS; row++) {
            monitor_row &r = rows[row];
            r.value = 0;
            r.range = fmt_volts(r.text, r.unit, 0, -1, 0, 7, 0);
            put(row);
        }
        gui_set_icon(WIDGET_PLUG, plug_pictures[0], "");
        return;
    }
    if (!show_block(ctx, s->res_volt))
        return;
    int16_t code = ln_code((uint32_t)s->res_volt.warning);
    if (code != s->invert_ln_sent) {
        mgr_r8c_set_mode(ctx, MASK_MONITOR, 0);
        s->invert_ln_sent = code;
    }
}

void line_record_voltages(gui_ctx *ctx) { show_block(ctx, ctx->state->cur_record->voltages); }

void line_r8c_test_mode(gui_ctx *ctx) {
    bool two_wire = ctx->state->res_volt.warning & VOLT_WARN_PE;
    mgr_r8c_set_mode(ctx, two_wire ? MASK_TEST_TWO_WIRE : MASK_TEST, two_wire ? 1 : 0);
}

}  // namespace korvex
