// power_compute.cpp - the power family's checks and computing: the frequency check, the
// terminal-voltage monitor of screen 55, the checks before a measurement or the waveform page,
// the result page's compute (P, U, I, PF) and the record.
#include <cmath>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/power/power.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// DC_MEAN_MIN decides when a DC mean is shown instead of the rms. Magnitudes under SHOWN_MIN are
// shown as 0. SMALL and PF_SMALL are the small_zero bounds for P, U and I, and for the power
// factor.
constexpr float DC_MEAN_MIN = 1.5f, SHOWN_MIN = 1.0f, SMALL = 0.001f, PF_SMALL = 0.01f;
// Range limits for page 58 (U and I) and for the waveform key (frequency).
constexpr float U_MIN = 10.0f, U_MAX = 550.0f, I_MIN = 0.1f, I_MAX = 210.0f, WAVE_HZ_MIN = 10.0f;
constexpr uint8_t MASK_MONITOR = 193;
// Row arguments for the fmt_ calls. The power factor passes row 4 as both first and last.
constexpr int32_t VOLT_FIRST = 5, VOLT_LAST = 7, AMP_FIRST = 3, PF_ROW = 4;
constexpr int16_t DC_PLAIN = 221, AC_PLAIN = 173;  // codes that append no AC/DC mark

// Zero-initialised. The monitor compares the current reversal bit against it, so the R8C mode is
// sent only when the bit changes.
int32_t reversal_sent;  // the L/N reversal the board supervisor was told last
// open_result's compute(1) sets this to 2. The next two blocks only resend the placeholder texts
// and are neither judged nor shown.
int16_t skip_blocks;    // result blocks page 58 still leaves unshown

// Shows the DC mean when the acdc code says DC and the mean's magnitude is above 1.5, and the rms
// otherwise. For example, DC with moy 1.2 and rms 3 shows 3 with ac_code. A warning bit inside
// mask shows the unavailable text and sets the value to 0. fmt_volts returns the row, which is
// kept in slot.row for the next call.
void format_pair(display_slot &slot, float moy, float rms, uint16_t acdc, uint32_t mask,
                 uint32_t warning, int16_t dc_code, int16_t ac_code) {
    if (warning & mask) {
        slot.value = 0;
        slot.row = fmt_volts(slot.text, slot.unit, 0, FMT_UNAVAILABLE, slot.row, VOLT_LAST, 0);
        return;
    }
    bool dc = acdc == VOLT_CODE_DC && std::fabs(moy) > DC_MEAN_MIN;
    float u = dc ? moy : rms;
    // For example, 0.7 V is shown and stored as 0.
    if (std::fabs(u) < SHOWN_MIN)
        u = 0;
    slot.value = u;
    slot.row = fmt_volts(slot.text, slot.unit, u, VOLT_FIRST, slot.row, VOLT_LAST,
                         dc ? dc_code : ac_code);
}

// With rows true, slots 0 to 3 go to labels 210 to 213 and their units to 216 to 219. With rows
// false, only slots 0 to 2 get value and unit, and slot 4's text goes to widget 214 with no unit.
void set_texts(bool rows) {
    static const int32_t ids[] = {210, 211, 212, 213};
    for (int i = 0; i < 4; i++) {
        if (!rows && i == 3)
            break;
        gui_set_text(ids[i], power_slots[i].text);
        gui_set_text(ids[i] + 6, power_slots[i].unit);
    }
    if (!rows)
        gui_set_text(POWER_PF_TEXT, power_slots[4].text);
}

void format_pf(float pf) {
    display_slot &e = power_slots[4];
    e.value = pf;
    // For NaN or infinity, the slot shows no value and e.row is left unchanged.
    if (std::isfinite(pf))
        e.row = fmt_volts(e.text, e.unit, pf, PF_ROW, e.row, PF_ROW, 0);
    else  // a factor that is not a number is not shown
        fmt_volts(e.text, e.unit, 0, FMT_NO_VALUE, e.row, PF_ROW, 0);
}

// The interval is open: with bound 0.01, the value 0.005 becomes 0 but 0.01 is kept.
float small_zero(float v, float bound) { return v > -bound && v < bound ? 0.0f : v; }

}  // namespace

int16_t power_freq_check(float hz) {
    // Written as a negated >= so that NaN, which fails every comparison, gives 41. Worked cases:
    // 16 Hz gives 0, 17.6 Hz gives 42, 30 Hz gives 42 and 50 Hz gives 0.
    if (!(hz >= 15.8f))
        return POWER_MSG_FREQ_LOW;
    if (hz > 65.05f)
        return POWER_MSG_FREQ_HIGH;
    if (hz > 17.5f && hz < 44.95f)
        return POWER_MSG_FREQ_HIGH;
    return 0;
}

// The bounds are exclusive: 1.05 and -1.05 pass through unchanged, and exactly ±1 is returned as
// is.
float power_pf_clamp(float pf) {
    if (pf > -1.05f && pf < -1.0f)
        return -1.0f;
    if (pf > 1.0f && pf < 1.05f)
        return 1.0f;
    return pf;
}

void power_voltage_monitor(int mode, gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // Mode 1 blanks slots 0 to 3 with the no-value text before any res_volt block is read.
    if (mode == 1) {
        for (int i = 0; i < 4; i++) {
            display_slot &slot = power_slots[i];
            slot.value = 0;
            slot.row = fmt_volts(slot.text, slot.unit, 0, FMT_NO_VALUE, slot.row, VOLT_LAST, 0);
        }
        set_texts(true);
        return;
    }
    const res_volt &v = s->res_volt;
    uint32_t w = (uint32_t)v.warning;
    // When the reversal bit is set, the L-PE and N-PE readings swap places: L-PE goes to slot 3
    // and N-PE to slot 1.
    int32_t r = (int32_t)(w & VOLT_WARN_LN_REVERSED);
    // Slots 0 and 2 both show the L-N voltage. Only slot 0 passes the codes that add an AC/DC
    // mark.
    format_pair(power_slots[0], v.vln_moy, v.vln_rms, v.vln_acdc, VOLT_ABSENT_LN, w,
                VOLT_CODE_DC, VOLT_CODE_AC);
    format_pair(power_slots[r ? 3 : 1], v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc, VOLT_ABSENT_LPE, w,
                DC_PLAIN, AC_PLAIN);
    format_pair(power_slots[2], v.vln_moy, v.vln_rms, v.vln_acdc, VOLT_ABSENT_LN, w, DC_PLAIN,
                AC_PLAIN);
    format_pair(power_slots[r ? 1 : 3], v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc, VOLT_ABSENT_NPE, w,
                DC_PLAIN, AC_PLAIN);
    // A low-plug warning shows the warning icon. Otherwise the icon gets the empty image and is
    // hidden, and its blinking is stopped.
    if (w & VOLT_WARN_PLUG_LO) {
        gui_set_icon(POWER_ICON, &power_warning_img, "");
        gui_show_widget(POWER_ICON, 1);
    } else {
        gui_set_icon(POWER_ICON, &power_empty_img, "");
        gui_show_widget(POWER_ICON, 0);
        gui_blink_widget(POWER_ICON, 0);
    }
    set_texts(true);
    if (r != reversal_sent) {
        mgr_r8c_set_mode(ctx, MASK_MONITOR, 0);
        reversal_sent = r;
    }
}

// Resets the record and the message state before a measurement: label 0, the two fixed marks, and
// cleared error, warning, info and error messages. It then sets the type from iv_triphase.
void power_prepare_record(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    r->label = 0;
    r->pass_mark[0] = MARK_PASS;
    r->pass_mark[1] = MARK_NOT_JUDGED;
    s->msr_error = s->msr_warning = 0;
    s->info_msg = s->error_msg = 0;
    // The parameters area receives the raw bytes of prm_acq. The record views later read
    // iv_triphase back from it at offsetof.
    memcpy(r->parameters, &s->prm_acq, sizeof s->prm_acq);
    r->test_type = s->prm_acq.iv_triphase ? POWER_TYPE_THREE : POWER_TYPE_SINGLE;
}

void power_compute(int mode, gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (mode == 1) {
        for (display_slot &slot : power_slots)
            slot.value = 0;
        display_slot &a = power_slots[0], &u = power_slots[1], &i = power_slots[2],
                     &e = power_slots[4];
        // Mode 1 shows placeholders. P has no fmt_ call here, so its text and unit are written
        // directly.
        strcpy(a.text, " ---.-");
        strcpy(a.unit, "W");
        fmt_volts(u.text, u.unit, 0, FMT_NO_VALUE, u.row, VOLT_LAST, 0);
        fmt_amps(i.text, i.unit, 0, FMT_NO_VALUE, i.row);
        fmt_volts(e.text, e.unit, 0, FMT_NO_VALUE, e.row, PF_ROW, 0);
        skip_blocks = 2;
        set_texts(false);
        return;
    }
    res_watt b;
    // The newest block is copied out of s->result byte by byte into a local res_watt.
    memcpy(&b, s->result, sizeof b);
    float p = small_zero(b.pwr_moy, SMALL), u = small_zero(b.vlpe_rms, SMALL),
          i = small_zero(b.i_rms, SMALL), pf = small_zero(b.cos_phi, PF_SMALL);
    // While blocks are being skipped, the values just read are discarded and only the texts are
    // sent again.
    if (skip_blocks != 0) {
        skip_blocks--;
        set_texts(false);
        return;
    }
    // Kept so the warning icon is set only when a check produces a different message from before.
    int16_t before = s->error_msg;
    format_pf(power_pf_clamp(pf));
    uint8_t kind = s->r8c_regs[R8C_MSR_INFO_CLAMP];
    if (!(u >= U_MIN)) {
        s->error_msg = POWER_MSG_U_LOW;
    } else if (u > U_MAX) {
        s->error_msg = POWER_MSG_U_HIGH;
    } else if (!(i >= I_MIN)) {
        s->error_msg = POWER_MSG_I_LOW;
    } else if (kind == 3 && !(i <= I_MAX)) {
        s->error_msg = POWER_MSG_I_HIGH;
    } else if (kind != 3) {
        mgr_goto_screen(ctx, POWER_SCREEN_MAIN);
        return;
    } else {
        // A frequency of 0, meaning in range, closes any modal and clears the warning icon.
        s->error_msg = power_freq_check(b.freq);
        if (s->error_msg == 0) {
            gui_set_modal(ctx, GUI_MODAL_NONE);
            gui_set_icon(POWER_WARNING, &power_empty_img, "");
        }
    }
    if (s->error_msg != 0 && s->error_msg != before)
        gui_set_icon(POWER_WARNING, &power_warning_img, "");
    display_slot &a = power_slots[0], &bu = power_slots[1], &c = power_slots[2];
    bu.value = u, c.value = i, a.value = p;
    bu.row = fmt_volts(bu.text, bu.unit, u, VOLT_FIRST, bu.row, VOLT_LAST, 0);
    c.row = fmt_amps(c.text, c.unit, i, AMP_FIRST, c.row);
    a.row = fmt_watts(a.text, a.unit, p, a.row);
    set_texts(false);
}

// Called after each judged block while measuring, so each block overwrites the record's results.
// Setting msr_done tells page 58's keys that a result exists.
void power_fill_record(mgr_state *s, bool r8c) {
    test_record *r = s->cur_record;
    memcpy(r->results, s->result, sizeof(res_watt));
    r->error_word = (int32_t)s->msr_error;
    r->warning_word = (int32_t)s->msr_warning;
    r->info_message = s->info_msg;
    r->error_message = s->error_msg;
    if (r8c)
        memcpy(r->r8c_registers, s->r8c_regs, REC_R8C_SIZE);
    s->msr_done = 1;
}

// Check order: N warning, L warning, U above 550, U below 10 or NaN, clamp kind 1 (65), any kind
// but 3 (71), then frequency. The views pass true to judge by L-PE rms and skip the frequency.
int16_t power_test_check(const mgr_state *s, bool views, bool view_result) {
    const res_volt &v = s->res_volt;
    uint32_t w = (uint32_t)v.warning;
    float u = views ? v.vlpe_rms : v.vln_rms;
    uint8_t kind = s->r8c_regs[R8C_MSR_INFO_CLAMP];
    if (w & VOLT_WARN_N)
        return view_result ? POWER_MSG_VIEW_N : POWER_MSG_N;
    if (w & VOLT_WARN_L)
        return POWER_MSG_L;
    if (u > U_MAX)
        return POWER_MSG_U_HIGH;
    if (!(u >= U_MIN))
        return POWER_MSG_U_LOW;
    if (kind == 1)
        return POWER_MSG_NO_CLAMP;
    if (kind != 3)
        return POWER_MSG_CLAMP;
    return views ? 0 : power_freq_check(v.freq);
}

// The clamp test runs last and overrides any earlier code. Only kinds 1 and 3 pass, unlike the
// TEST check, which accepts only 3.
int16_t power_wave_check(const mgr_state *s) {
    const res_volt &v = s->res_volt;
    uint32_t w = (uint32_t)v.warning;
    int16_t code = 0;
    if (w & VOLT_WARN_N)
        code = POWER_MSG_N;
    else if (w & VOLT_WARN_L)
        code = POWER_MSG_L;
    else if (!(v.freq >= WAVE_HZ_MIN))
        code = POWER_MSG_WAVE_FREQ;
    uint8_t kind = s->r8c_regs[R8C_MSR_INFO_CLAMP];
    if (kind != 1 && kind != 3)
        code = POWER_MSG_CLAMP;
    return code;
}

// The error screen shows the message stored in error_msg, so it is set before the popup opens.
void power_message(gui_ctx *ctx, int16_t code) {
    ctx->state->error_msg = code;
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
}

void power_help(gui_ctx *ctx) { gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); }

}  // namespace korvex
