// cont_monitor.cpp - the terminal voltages of the continuity position (the main screen's
// monitor and the record view's stored voltages), the lead pre-test and the small helpers the
// family's screens share.
//
// Slot A, the large value, always shows L-PE with its AC or DC mark; the three rows show
// L-PE, L-N and N-PE, the first and last exchanged while L and N are inverted. A pair whose
// terminal is out of range shows the out-of-range text and keeps its last value.
#include <cmath>
#include "gui/fmt_value.h"
#include "measure/cont/cont.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

constexpr float DC_MEAN_MIN = 1.5f, SHOWN_MIN = 1.0f, FREQ_MAX = 450.0f;
constexpr int16_t ROW_CODE_DC = 221, ROW_CODE_AC = 173;
constexpr uint8_t MASK_MONITOR = 193;

int warning_state;  // the state of widget 181 last shown

struct pair {
    float moy, rms;
    uint16_t acdc;
    uint32_t mask;
};

pair lpe(const res_volt &v) { return {v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc, VOLT_ABSENT_LPE}; }
pair npe(const res_volt &v) { return {v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc, VOLT_ABSENT_NPE}; }
pair ln(const res_volt &v) { return {v.vln_moy, v.vln_rms, v.vln_acdc, VOLT_ABSENT_LN}; }

// One pair into a slot: the DC mean above 1.5 V, else the RMS value; below 1 V shows 0.
void format_pair(display_slot &slot, const pair &p, uint32_t warning, int16_t dc, int16_t ac) {
    if (warning & p.mask) {
        slot.row = fmt_volts(slot.text, slot.unit, slot.value, FMT_UNAVAILABLE, slot.row, 7, 0);
        return;
    }
    bool is_dc = p.acdc == VOLT_CODE_DC && std::fabs(p.moy) > DC_MEAN_MIN;
    float v = is_dc ? p.moy : p.rms;
    if (std::fabs(v) < SHOWN_MIN)
        v = 0;
    slot.value = v;
    slot.row = fmt_volts(slot.text, slot.unit, v, 5, slot.row, 7, is_dc ? dc : ac);
}

void format_all(const res_volt &v) {
    uint32_t w = (uint32_t)v.warning;
    format_pair(cont_slots[0], lpe(v), w, VOLT_CODE_DC, VOLT_CODE_AC);
    bool inverted = w & VOLT_WARN_LN_REVERSED;
    format_pair(cont_slots[1], inverted ? npe(v) : lpe(v), w, ROW_CODE_DC, ROW_CODE_AC);
    format_pair(cont_slots[2], ln(v), w, ROW_CODE_DC, ROW_CODE_AC);
    format_pair(cont_slots[3], inverted ? lpe(v) : npe(v), w, ROW_CODE_DC, ROW_CODE_AC);
}

void show_slots() {
    for (int i = 0; i < CONT_SLOTS; i++) {
        gui_set_text(CONT_TEXT_A + i, cont_slots[i].text);
        gui_set_text(CONT_UNIT_A + i, cont_slots[i].unit);
    }
}

int plug_index(uint32_t w) { return (w >> 10 & 1) + 2 * (w >> 11 & 1); }

}  // namespace

void cont_voltage_monitor(gui_ctx *ctx, int first) {
    mgr_state *s = ctx->state;
    format_all(s->res_volt);
    if (first == 0)
        mgr_r8c_set_mode(ctx, MASK_MONITOR, 0);
    show_slots();
    uint32_t w = (uint32_t)s->res_volt.warning;
    gui_set_icon(CONT_ICON, cont_plug_pictures[plug_index(w)], "");
    int state = (w & (VOLT_WARN_PLUG_LO | VOLT_WARN_PLUG_HI)) ? 1 : 0;
    if (state != warning_state) {
        warning_state = state;
        gui_set_icon(CONT_WARNING, state ? &cont_voltage_warning : &cont_plain, "");
    }
}

void cont_record_voltages(gui_ctx *ctx) {
    const res_volt &v = ctx->state->cur_record->voltages;
    format_all(v);
    if (v.freq > FREQ_MAX && !((uint32_t)v.warning & VOLT_ABSENT_LPE))
        cont_slots[0].row = fmt_volts(cont_slots[0].text, cont_slots[0].unit, 0, FMT_NO_VALUE,
                                      0, 7, 0);
    show_slots();
    uint32_t w = (uint32_t)v.warning;
    // 180 is the result pages' verdict too (one holder): the view sets its own picture
    gui_set_icon(CONT_ICON, cont_plug_pictures[plug_index(w)], "");
    gui_set_icon(CONT_WARNING,
                 (w & (VOLT_WARN_PLUG_LO | VOLT_WARN_PLUG_HI)) ? &cont_voltage_warning : &cont_plain,
                 "");
}

float cont_lpe_voltage(const res_volt &v) {
    return v.vlpe_acdc == VOLT_CODE_DC ? std::fabs(v.vlpe_moy) : v.vlpe_rms;
}

int cont_lead_check(const mgr_state *s) {
    const res_volt &v = s->res_volt;
    float u = v.vlpe_acdc == VOLT_CODE_DC ? v.vlpe_moy : v.vlpe_rms;
    uint32_t w = (uint32_t)v.warning;
    if (!(std::fabs(u) <= CONT_VOLTAGE_MAX))
        return 1;
    if (w & VOLT_ABSENT_LPE)
        return 2;
    if (w & VOLT_WARN_N)
        return 0;
    return 3;
}


void cont_error_page(gui_ctx *ctx, int32_t back) {
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    ctx->return_screen = back;
}

}  // namespace korvex
