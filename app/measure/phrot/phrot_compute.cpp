// phrot_compute.cpp - the phase-rotation readings: the three phase-to-phase voltages (live, on
// page 54 and stored), the conditions check of a valid finding, the rotation picture and the
// record fill.
//
// A voltage or a frequency that is not a finite number (a faulty block) fails the check, so a
// faulty block never gives a rotation picture or a mark.
#include <cmath>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/phrot/phrot.h"
#include "storage/records/test_record.h"

namespace korvex {

display_slot phrot_slots[PHROT_SLOTS];

namespace {

constexpr float DC_MEAN_MIN = 1.5f, SHOWN_MIN = 1.0f;
constexpr float VOLTAGE_MIN = 20.0f, VOLTAGE_MAX = 550.0f, RATIO_MAX = 1.5f;
// The bounds themselves pass: a reading of 65.05 Hz in single precision lies just above
// 65.05, so the upper bound is compared in single precision too.
constexpr float FREQ_MIN = 15.8f, FREQ_LOW_BAND = 17.5f, FREQ_MAX = 65.05f;
constexpr double FREQ_HIGH_BAND = 44.95;
constexpr int32_t FIRST_ROW = 5, LAST_ROW = 7;
constexpr int UNIT_KEPT = 2;  // page 54's font has no AC/DC marks: the unit keeps two characters

struct voltage {
    float moy, rms;
    uint16_t acdc;
    uint32_t blank_mask;
};

voltage of(const res_volt &v, int slot) {
    switch (slot) {
    case PHROT_U12: return {v.vln_moy, v.vln_rms, v.vln_acdc, VOLT_ABSENT_LN};
    case PHROT_U23: return {v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc, VOLT_ABSENT_NPE};
    default: return {v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc, VOLT_ABSENT_LPE};
    }
}

void format(display_slot &d, float value, int16_t code) {
    if (!std::isfinite(value)) {
        d.row = fmt_volts(d.text, d.unit, 0, FMT_NO_VALUE, d.row, LAST_ROW, 0);
        return;
    }
    if (std::fabs(value) < SHOWN_MIN)
        value = 0;
    d.value = value;
    d.row = fmt_volts(d.text, d.unit, value, FIRST_ROW, d.row, LAST_ROW, code);
}

// One voltage of a block: blanked when its terminals are flagged (the slot keeps its value),
// else the DC mean above 1.5 V with the DC mark, or the RMS value with the AC mark.
void show_voltage(const res_volt &v, int slot) {
    display_slot &d = phrot_slots[slot];
    voltage u = of(v, slot);
    if ((uint32_t)v.warning & u.blank_mask) {
        d.row = fmt_volts(d.text, d.unit, d.value, FMT_UNAVAILABLE, d.row, LAST_ROW, 0);
        return;
    }
    bool dc = u.acdc == VOLT_CODE_DC && std::fabs(u.moy) > DC_MEAN_MIN;
    format(d, dc ? u.moy : u.rms, (int16_t)(dc ? VOLT_CODE_DC : VOLT_CODE_AC));
}

void put_texts() {
    for (int i = 0; i < PHROT_SLOTS; i++) {
        gui_set_text(PHROT_TEXT_A + i, phrot_slots[i].text);
        gui_set_text(PHROT_UNIT_A + i, phrot_slots[i].unit);
    }
}

void show_block(const res_volt &v) {
    for (int i = 0; i < PHROT_SLOTS; i++)
        show_voltage(v, i);
}

void clear_slots() {
    for (display_slot &d : phrot_slots) {
        d.value = 0;
        d.row = fmt_volts(d.text, d.unit, 0, FMT_NO_VALUE, 0, LAST_ROW, 0);
    }
    put_texts();
}

}  // namespace

void phrot_voltage_monitor(int mode, gui_ctx *ctx) {
    if (mode == 1) {
        clear_slots();
        return;
    }
    show_block(ctx->state->res_volt);
    put_texts();
}

int16_t phrot_check(const mgr_state *s, int skip) {
    const res_volt &v = s->res_volt;
    if (!skip) {
        float u[3] = {v.vln_rms, v.vlpe_rms, v.vnpe_rms};
        bool bad = ((uint32_t)v.warning & VOLT_WARN_PE) != 0;
        for (float x : u)
            bad = bad || !std::isfinite(x) || x < VOLTAGE_MIN;
        if (bad)
            return PHROT_MSG_VOLTAGES;
        for (float x : u)
            if (x > VOLTAGE_MAX)
                return PHROT_MSG_HIGH;
        float hi = u[0], lo = u[0];
        for (float x : u) {
            hi = x > hi ? x : hi;
            lo = x < lo ? x : lo;
        }
        if (hi / lo > RATIO_MAX)
            return PHROT_MSG_VOLTAGES;
    }
    float f = v.freq;
    if (!std::isfinite(f))
        return PHROT_MSG_FREQ_RANGE;
    if (f < FREQ_MIN)
        return PHROT_MSG_FREQ_LOW;
    if (f > FREQ_MAX)
        return PHROT_MSG_FREQ_RANGE;
    if (f > FREQ_LOW_BAND && (double)f < FREQ_HIGH_BAND)
        return PHROT_MSG_FREQ_RANGE;
    return 0;
}

void phrot_compute(int mode, gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (mode == 1) {
        clear_slots();
        return;
    }
    show_block(s->res_volt);
    for (display_slot &d : phrot_slots)
        d.unit[UNIT_KEPT] = '\0';
    put_texts();
    // The picture follows the check of the block before (at TEST for the first block).
    const gui_image *picture = s->error_msg != 0         ? &phrot_unknown
                               : s->res_volt.info_phase ? &phrot_reverse
                                                        : &phrot_direct;
    gui_set_icon(PHROT_PICTURE, picture, "");
    s->error_msg = phrot_check(s, 0);
}

void phrot_fill_record(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    memcpy(&r->voltages, &s->res_volt, sizeof s->res_volt);
    float u31 = phrot_slots[PHROT_U31].value, u23 = phrot_slots[PHROT_U23].value,
          phi = s->res_volt.phi;
    uint16_t order = s->res_volt.info_phase;
    memcpy(r->results + 0, &u31, 4);
    memcpy(r->results + 4, &u23, 4);
    memcpy(r->results + 8, &phi, 4);
    memcpy(r->results + 12, &order, 2);
    memcpy(r->r8c_registers, s->r8c_regs, REC_R8C_SIZE);
    r->error_word = (int32_t)s->msr_error;
    r->warning_word = (int32_t)s->msr_warning;
    r->info_message = s->info_msg;
    r->error_message = s->error_msg;
    // The mark follows the order of this block: a reverse order seen once and then found
    // direct is not left failed.
    r->pass_mark[0] = order != 0 ? MARK_FAIL : MARK_PASS;
    s->msr_done = 1;
}

void phrot_record_voltages(gui_ctx *ctx) {
    show_block(ctx->state->cur_record->voltages);
    put_texts();
}

void phrot_record_compute(gui_ctx *ctx) {
    const res_volt &v = ctx->state->cur_record->voltages;
    for (int i = 0; i < PHROT_SLOTS; i++)
        format(phrot_slots[i], of(v, i).rms, 0);
    put_texts();
    gui_set_icon(PHROT_PICTURE, v.info_phase ? &phrot_reverse : &phrot_direct, "");
}

}  // namespace korvex
