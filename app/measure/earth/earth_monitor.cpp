// earth_monitor.cpp - the probe voltages of the three-pole earth position (U HE on the L-PE
// channel, U SE on the N-PE channel), the pre-test of a test and of a lead measurement, and the
// small helpers the family's screens share.
#include <cmath>
#include "gui/fmt_value.h"
#include "measure/earth/earth.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// Magnitudes in volts and hertz that format_channel compares against; a frequency above FREQ_MAX
// makes fmt_volts get FMT_NO_VALUE in place of the value.
constexpr float DC_MEAN_MIN = 1.5f, SHOWN_MIN = 1.0f, FLAG_BELOW = 5.0f, FREQ_MAX = 450.0f;
// TOP_DC is checked against the line-to-neutral DC mean in last_row; LEAD_VOLTAGE_MAX bounds both
// probe voltages in earth_lead_check.
constexpr float TOP_DC = 549.95f, LEAD_VOLTAGE_MAX = 12.5f;
constexpr uint8_t MASK_MONITOR = 193;

// Set to 1 once the voltage-present picture is on, so later calls with a plug warning do not set
// it again; any call without a plug warning sets the plain picture and resets this to 0.
int icon_state;  // widget 180 shows the voltage-present picture

// One probe channel's mean, RMS and AC/DC code, plus the warning bit that marks that channel
// absent, so format_channel treats U HE and U SE the same way.
struct channel {
    float moy, rms;
    uint16_t acdc;
    uint32_t mask;
};

channel uhe(const res_volt &v) { return {v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc, VOLT_ABSENT_LPE}; }
channel use(const res_volt &v) { return {v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc, VOLT_ABSENT_NPE}; }

// Gives the last-row argument for fmt_volts: for a DC line voltage, 5 when its mean magnitude
// exceeds 549.95 V, else 7; for AC, 5 when the PE warning bit is set, else 7.
int32_t last_row(const res_volt &v) {
    if (v.vln_acdc == VOLT_CODE_DC)
        return std::fabs(v.vln_moy) > TOP_DC ? 5 : 7;
    return ((uint32_t)v.warning & VOLT_WARN_PE) ? 5 : 7;
}

// Picks the value and its format for one probe channel, keeps the shown value in slot.value for
// earth_pretest, and passes the slot's current row to fmt_volts and stores the row it returns.
void format_channel(display_slot &slot, const channel &c, const res_volt &v) {
    // A DC channel shows its signed mean only when the mean's magnitude is above 1.5 V. For
    // example, DC with mean 1.2 and RMS 1.3 shows 1.3 and is formatted as AC.
    bool dc = c.acdc == VOLT_CODE_DC && std::fabs(c.moy) > DC_MEAN_MIN;
    float u = dc ? c.moy : c.rms;
    // Readings under 1 V in magnitude are shown and kept as 0.
    if (std::fabs(u) < SHOWN_MIN)
        u = 0;
    slot.value = u;
    int32_t last = last_row(v);
    // An absent channel reads as unavailable only while its voltage stays under 5 V. A higher
    // voltage is still shown even when the absent bit is set.
    if (((uint32_t)v.warning & c.mask) && std::fabs(u) < FLAG_BELOW)
        slot.row = fmt_volts(slot.text, slot.unit, u, FMT_UNAVAILABLE, slot.row, last, 0);
    else
        slot.row = fmt_volts(slot.text, slot.unit, u, v.freq > FREQ_MAX ? FMT_NO_VALUE : 5,
                             slot.row, last, dc ? VOLT_CODE_DC : VOLT_CODE_AC);
}

void show_two() {
    for (int i = 0; i < 2; i++) {
        gui_set_text(EARTH_TEXT_A + i, earth_slots[i].text);
        gui_set_text(EARTH_UNIT_A + i, earth_slots[i].unit);
    }
}

// Same choice between mean and RMS as format_channel, but without the 1.5 V and 1 V thresholds.
float plain_voltage(float moy, float rms, uint16_t acdc) { return acdc == VOLT_CODE_DC ? moy : rms; }

// Clears info_msg so only the given error message is pending, then opens the error popup that
// leads back to back.
void refuse(gui_ctx *ctx, int16_t code, uint32_t error, uint32_t warning, int32_t back) {
    mgr_state *s = ctx->state;
    s->msr_error = error;
    s->msr_warning = warning;
    s->info_msg = 0;
    s->error_msg = code;
    earth_error_page(ctx, back);
}

}  // namespace

// first is nonzero only when called from open_main. Data events pass 0, which also sets the r8c
// mode.
void earth_voltage_monitor(int first, gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    const res_volt &v = s->res_volt;
    format_channel(earth_slots[0], uhe(v), v);
    format_channel(earth_slots[1], use(v), v);
    uint32_t w = (uint32_t)v.warning;
    if (w & (VOLT_WARN_PLUG_LO | VOLT_WARN_PLUG_HI)) {
        if (icon_state != 1)
            gui_set_icon(EARTH_ICON, &earth_present, "");
        icon_state = 1;
    } else {
        gui_set_icon(EARTH_ICON, &earth_plain, "");
        icon_state = 0;
    }
    if (first == 0)
        mgr_r8c_set_mode(ctx, MASK_MONITOR, 0);
    show_two();
}

void earth_record_voltages(gui_ctx *ctx) {
    const res_volt &v = ctx->state->cur_record->voltages;
    format_channel(earth_slots[0], uhe(v), v);
    format_channel(earth_slots[1], use(v), v);
    // The record view checks only the low-plug bit, while the live monitor reacts to either plug
    // bit.
    gui_set_icon(EARTH_ICON, ((uint32_t)v.warning & VOLT_WARN_PLUG_LO) ? &earth_present : &earth_plain,
                 "");
    show_two();
}

void earth_pretest(gui_ctx *ctx, bool main) {
    mgr_state *s = ctx->state;
    // Nothing happens until the sequencer has voltages ready.
    if (!mgr_voltages_ready(s))
        return;
    const res_volt &v = s->res_volt;
    // On the main screen the shown values are used, with their thresholds applied. Otherwise the
    // raw mean or RMS is used.
    float he = main ? earth_slots[0].value : plain_voltage(v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc);
    float se = main ? earth_slots[1].value : plain_voltage(v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc);
    // From the main screen the error page returns to the current screen; from elsewhere it returns
    // to the main earth screen.
    int32_t back = main ? gui_state.screen : EARTH_SCREEN_MAIN;
    // Written as a negated <= so that a NaN reading counts as too high.
    bool he_high = !(std::fabs(he) <= EARTH_VOLTAGE_MAX);
    bool se_high = !(std::fabs(se) <= EARTH_VOLTAGE_MAX);
    if (he_high || se_high) {
        // When both voltages are too high, the U SE message is reported.
        refuse(ctx, se_high ? EARTH_MSG_USE : EARTH_MSG_UHE, 0, EARTH_REFUSED, back);
        return;
    }
    uint32_t w = (uint32_t)v.warning;
    // Any of the masked bits refuses the test. The last matching assignment wins, so on the main
    // screen PE beats L and L beats N; elsewhere N beats PE and PE beats L.
    if (w & 0x0E) {
        int16_t code = 0;
        if (main) {
            if (w & VOLT_WARN_N) code = EARTH_MSG_BIT2;
            if (w & VOLT_WARN_L) code = EARTH_MSG_BIT1;
            if (w & VOLT_WARN_PE) code = EARTH_MSG_BIT3;
        } else {
            if (w & VOLT_WARN_L) code = EARTH_MSG_BIT1;
            if (w & VOLT_WARN_PE) code = EARTH_MSG_BIT3;
            if (w & VOLT_WARN_N) code = EARTH_MSG_BIT2;
        }
        // Unlike the voltage refusal, this one sets the error word and keeps the current
        // msr_warning.
        refuse(ctx, code, EARTH_REFUSED, s->msr_warning, back);
        return;
    }
    mgr_goto_screen(ctx, EARTH_SCREEN_RESULT);
}

// Returns 1 when either probe voltage is over 12.5 V or NaN, 2 when the L-PE absent bit is set on
// fresh data, 3 when the N warning bit is clear, and 0 otherwise.
int earth_lead_check(const mgr_state *s) {
    const res_volt &v = s->res_volt;
    float he = plain_voltage(v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc);
    float se = plain_voltage(v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc);
    uint32_t w = (uint32_t)v.warning;
    if (!(std::fabs(he) <= LEAD_VOLTAGE_MAX) || !(std::fabs(se) <= LEAD_VOLTAGE_MAX))
        return 1;
    if ((s->data_fresh & (FRESH_VOLT_NEW | FRESH_VOLT_SHOWN)) && (w & VOLT_ABSENT_LPE))
        return 2;
    if (!(w & VOLT_WARN_N))
        return 3;
    return 0;
}


// Stores where the error popup leads back to once it is closed.
void earth_error_page(gui_ctx *ctx, int32_t back) {
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    ctx->return_screen = back;
}

}  // namespace korvex
