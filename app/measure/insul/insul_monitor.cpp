// insul_monitor.cpp - the terminal voltages of the insulation position (the main screen's
// monitor and screen 98's stored voltages), the press-TEST picture, the test-voltage texts
// and the small helpers the family's screens share.
//
// The rows show L-PE, L-N and N-PE (L-PE and N-PE exchanged while L and N are inverted); the
// large value repeats the first row with its AC or DC mark. A pair whose terminal is out of
// range shows the out-of-range text.
#include <cmath>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/insul/insul.h"
#include "mgr/mgr_helpers.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"

namespace korvex {

gui_image insul_press_test;

namespace {

constexpr float DC_MEAN_MIN = 1.5f, SHOWN_MIN = 1.0f;
constexpr int16_t ROW_CODE_DC = 221, ROW_CODE_AC = 173;
constexpr uint8_t MASK_MONITOR = 193;
constexpr uint16_t TWO_WIRE = 2;

const char *const CAPTIONS[] = {"1000V", "500 V", "250 V", "100 V", " 50 V"};
const char *const TEXTS[] = {"1000 V", " 500 V", " 250 V", " 100 V", "  50 V"};

struct pair {
    float moy, rms;
    uint16_t acdc;
    uint32_t mask;
};

pair lpe(const res_volt &v) { return {v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc, VOLT_ABSENT_LPE}; }
pair npe(const res_volt &v) { return {v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc, VOLT_ABSENT_NPE}; }
pair ln(const res_volt &v) { return {v.vln_moy, v.vln_rms, v.vln_acdc, VOLT_ABSENT_LN}; }

bool is_dc(const pair &p) { return p.acdc == VOLT_CODE_DC && std::fabs(p.moy) > DC_MEAN_MIN; }

float value_of(const pair &p) {
    float v = is_dc(p) ? p.moy : p.rms;
    return std::fabs(v) < SHOWN_MIN ? 0 : v;
}

// A row: flagged, the out-of-range text (slot D takes its pair's mean); else the value.
void format_row(display_slot &slot, const pair &p, uint32_t w, bool takes_mean) {
    if (w & p.mask) {
        if (takes_mean)
            slot.value = p.moy;
        slot.row = fmt_volts(slot.text, slot.unit, slot.value, FMT_UNAVAILABLE, slot.row, 7, 0);
        return;
    }
    slot.value = value_of(p);
    slot.row = fmt_volts(slot.text, slot.unit, slot.value, 5, slot.row, 7,
                         is_dc(p) ? ROW_CODE_DC : ROW_CODE_AC);
}

// Slots B to D from a voltage block, then slot A from slot B.
void format_rows(const res_volt &v) {
    uint32_t w = (uint32_t)v.warning;
    bool inverted = w & VOLT_WARN_LN_REVERSED;
    pair first = inverted ? npe(v) : lpe(v);
    format_row(insul_slots[1], first, w, false);
    format_row(insul_slots[2], ln(v), w, false);
    format_row(insul_slots[3], inverted ? lpe(v) : npe(v), w, true);
    display_slot &a = insul_slots[0];
    a.value = std::fabs(insul_slots[1].value) < SHOWN_MIN ? 0 : insul_slots[1].value;
    if (w & VOLT_ABSENT_LPE)
        a.row = fmt_volts(a.text, a.unit, a.value, FMT_UNAVAILABLE, a.row, 7, 0);
    else
        a.row = fmt_volts(a.text, a.unit, a.value, 5, a.row, 7,
                          is_dc(first) ? VOLT_CODE_DC : VOLT_CODE_AC);
}

void show_rows() {
    for (int i = 1; i < INSUL_SLOTS; i++) {
        gui_set_text(INSUL_TEXT_A + i, insul_slots[i].text);
        gui_set_text(INSUL_UNIT_A + i, insul_slots[i].unit);
    }
}

int plug_index(uint32_t w) { return (w >> 10 & 1) + 2 * (w >> 11 & 1); }

}  // namespace

const char *insul_voltage_caption(uint8_t code) { return CAPTIONS[code <= 4 ? code : 2]; }
const char *insul_voltage_text(uint8_t code) { return TEXTS[code <= 4 ? code : 2]; }

void insul_voltage_monitor(int mode, gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (mode == 1) {
        insul_slots[0].value = 0;
        for (display_slot &slot : insul_slots)
            slot.row = fmt_volts(slot.text, slot.unit, 0, FMT_NO_VALUE, 0, 0, 0);
        s->page_value = 2;
    } else {
        format_rows(s->res_volt);
    }
    gui_set_text(INSUL_TEXT_A, insul_slots[0].text);
    gui_set_text(INSUL_UNIT_A, insul_slots[0].unit);
    mgr_r8c_set_mode(ctx, MASK_MONITOR, TWO_WIRE);
    show_rows();
    uint32_t w = (uint32_t)s->res_volt.warning;
    gui_set_icon(INSUL_ICON, insul_plug_pictures[plug_index(w)], "");
    gui_set_icon(INSUL_PRESENT,
                 (w & (VOLT_WARN_PLUG_LO | VOLT_WARN_PLUG_HI)) ? &insul_present : &insul_blank, "");
}

void insul_record_voltages(gui_ctx *ctx) {
    const res_volt &v = ctx->state->cur_record->voltages;
    uint32_t w = (uint32_t)v.warning;
    display_slot &a = insul_slots[0];
    pair meg = {v.vmeg_moy, v.vmeg_rms, v.vmeg_acdc, 0};
    a.value = value_of(meg);
    a.row = fmt_volts(a.text, a.unit, a.value, 5, a.row, 7, is_dc(meg) ? VOLT_CODE_DC : VOLT_CODE_AC);
    bool bit13 = w & INSUL_WARN_BIT13;
    gui_set_icon(INSUL_PRESENT, bit13 ? &insul_present : &insul_blank, "");
    gui_show_widget(INSUL_PRESENT, bit13);
    display_slot saved = a;
    format_rows(v);
    insul_slots[0] = saved;
    gui_set_icon(INSUL_ICON, insul_plug_pictures[plug_index(w)], "");
    // the large row's labels are the result pages' too: they hold their reading until set
    gui_set_text(INSUL_TEXT_A, a.text);
    gui_set_text(INSUL_UNIT_A, a.unit);
    show_rows();
}

void insul_show_press_test(mgr_state *s) {
    char path[MSG_PATH_SIZE];
    msg_language_folder(s->setup_values.language, path, sizeof path);
    msg_path_append(path, sizeof path, "M/press_tst.bmp");
    if (gui_read_bmp_info(path, &insul_press_test) != 0 &&
        gui_read_bmp_info("/mnt/share/locale/l2/M/press_tst.bmp", &insul_press_test) != 0)
        memset(&insul_press_test, 0, sizeof insul_press_test);
    gui_set_icon(INSUL_PRESS_TEST, &insul_press_test, "");
}

bool insul_voltage_ready(const mgr_state *s) {
    return s->data_fresh & (FRESH_VOLT_NEW | FRESH_VOLT_SHOWN);
}

void insul_error_page(gui_ctx *ctx, int32_t back) {
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    ctx->return_screen = back;
}

}  // namespace korvex
