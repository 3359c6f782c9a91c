// loop_monitor.cpp - the terminal-voltage monitors of the loop position's main screens.
//
// Each row keeps its own texts and previous range. With L and N reversed the L-PE row shows
// the N-PE voltage and the other way round, and a DC L-N mean is shown negated. After a few
// updates an earth rod that appeared (screen 21) or went (screen 20) switches to the twin.
#include <cmath>
#include "gui/fmt_value.h"
#include "gui/gui_screen.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_result.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/loop_widgets.h"
#include "mgr/mgr_helpers.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

constexpr int ROW_LPE = 0, ROW_NPE = 1, ROW_LN = 2, ROW_ROD = 3, MONITOR_ROWS = 4;
constexpr int16_t COUNT_MAX = 8, COUNT_SWITCH = 2;
constexpr float DC_SHOWN_ABOVE = 1.5f, ZERO_BELOW = 1.0f;
constexpr uint8_t MASK_MONITOR = 193;

struct monitor_row {
    float value;
    int32_t range;
    char text[16], unit[16];
};
monitor_row rows[MONITOR_ROWS];
int16_t update_count;

void put(int row) {
    gui_set_text(210 + row, rows[row].text);
    gui_set_text(216 + row, rows[row].unit);
}

void blank(int row) {
    monitor_row &r = rows[row];
    r.value = 0;
    r.range = fmt_volts(r.text, r.unit, 0, -1, 0, 7, 0);
    put(row);
}

// One voltage: unusable when the warning word meets mask; else the DC mean above 1.5 V, or the
// RMS value; below 1 V shown as 0.
void show(int row, uint32_t w, uint32_t mask, float mean, float rms, uint16_t code,
          uint16_t unusable_code) {
    monitor_row &r = rows[row];
    if (w & mask) {
        r.range = fmt_volts(r.text, r.unit, r.value, FMT_UNAVAILABLE, r.range, 7, (int16_t)unusable_code);
        return;
    }
    bool dc = code == VOLT_CODE_DC && std::fabs(mean) > DC_SHOWN_ABOVE;
    float v = dc ? mean : rms;
    if (std::fabs(v) < ZERO_BELOW)
        v = 0;
    r.value = v;
    r.range = fmt_volts(r.text, r.unit, v, 5, r.range, 7, (int16_t)(dc ? VOLT_CODE_DC : VOLT_CODE_AC));
}

void reset(gui_ctx *ctx, int n) {
    ctx->state->invert_ln_sent = -2;
    for (int i = 0; i < n; i++)
        blank(i);
    loop_set_plug(plug_pictures[0]);
    gui_set_icon(MAIN_WIDGET_PLUG, plug_pictures[0], "");
}

// The three terminal voltages of a voltage block into the rows.
void show_terminals(const res_volt &v) {
    uint32_t w = (uint32_t)v.warning;
    bool reversed = w & VOLT_WARN_LN_REVERSED;
    if (!reversed) {
        show(ROW_LPE, w, VOLT_ABSENT_LPE, v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc, 0);
        show(ROW_NPE, w, VOLT_ABSENT_NPE, v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc, 0);
        show(ROW_LN, w, VOLT_ABSENT_LN, v.vln_moy, v.vln_rms, v.vln_acdc, v.vln_acdc);
    } else {
        show(ROW_LPE, w, VOLT_ABSENT_NPE, v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc, 0);
        show(ROW_NPE, w, VOLT_ABSENT_LPE, v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc, 0);
        show(ROW_LN, w, VOLT_ABSENT_LN, -v.vln_moy, v.vln_rms, v.vln_acdc, v.vln_acdc);
    }
    for (int row = ROW_LPE; row <= ROW_LN; row++)
        put(row);
}

// The earth rod's voltage to PE into its row.
void show_rod(const res_volt &v) {
    monitor_row &r = rows[ROW_ROD];
    bool dc = v.vpiq_acdc == VOLT_CODE_DC && std::fabs(v.vpiq_moy) > DC_SHOWN_ABOVE;
    float u = dc ? v.vpiq_moy : v.vpiq_rms;
    if (std::fabs(u) < ZERO_BELOW)
        u = 0;
    r.value = u;
    r.range = fmt_volts(r.text, r.unit, u, 5, r.range, 7, (int16_t)v.vpiq_acdc);
    put(ROW_ROD);
}

// The connection picture of the warning word.
void show_plug(uint32_t w) {
    const gui_image *plug = plug_pictures[(w >> 10 & 1) + 2 * (w >> 11 & 1)];
    loop_set_plug(plug);
    gui_set_icon(MAIN_WIDGET_PLUG, plug, "");
}

// The three terminal voltages; false when the voltage block carried an error (the error page
// is open).
bool update(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    const res_volt &v = s->res_volt;
    if (v.error != 0) {
        s->msr_error = (uint32_t)v.error;
        s->msr_warning = (uint32_t)v.warning;
        s->info_msg = 0;
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
        return false;
    }
    uint32_t w = (uint32_t)v.warning;
    show_terminals(v);
    if ((int16_t)(w & 1) != s->invert_ln_sent) {
        mgr_r8c_set_mode(ctx, MASK_MONITOR, 0);
        s->invert_ln_sent = (int16_t)(w & 1);
    }
    show_plug(w);
    return true;
}

}  // namespace

void loop_voltage_monitor(int mode, gui_ctx *ctx) {
    if (mode == MONITOR_RESET) {
        reset(ctx, 3);
        update_count = 0;
        return;
    }
    if (!update(ctx))
        return;
    if (update_count < COUNT_MAX)
        update_count++;
    if (update_count > COUNT_SWITCH && ctx->state->res_volt.vpiq_noise_roddet) {
        ctx->state->restart_monitor = 1;
        mgr_goto_screen(ctx, SCREEN_EARTH_MAIN);
    }
}

void loop_earth_monitor(int mode, gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (mode == MONITOR_RESET) {
        reset(ctx, MONITOR_ROWS);
        s->page_value = 0;
        return;
    }
    if (!update(ctx))
        return;
    if (s->page_value < COUNT_MAX)
        s->page_value++;
    const res_volt &v = s->res_volt;
    show_rod(v);
    if (s->page_value > COUNT_SWITCH && !v.vpiq_noise_roddet) {
        s->restart_monitor = 1;
        mgr_goto_screen(ctx, SCREEN_LOOP_MAIN);
    }
}

// The views of a record: its voltage block, with no counting, no twin screen and no R8C.
void loop_view_voltages(gui_ctx *ctx) {
    const res_volt &v = ctx->state->cur_record->voltages;
    show_terminals(v);
    show_plug((uint32_t)v.warning);
}

void loop_earth_view_voltages(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    const res_volt &v = s->cur_record->voltages;
    if (v.error != 0) {
        s->msr_error = (uint32_t)v.error;
        s->msr_warning = (uint32_t)v.warning;
        s->info_msg = 0;
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
        return;
    }
    show_terminals(v);
    show_rod(v);
    show_plug((uint32_t)v.warning);
}

}  // namespace korvex
