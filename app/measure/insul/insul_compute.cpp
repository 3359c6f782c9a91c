// insul_compute.cpp - the insulation readings: the record fill of a new test, the compute of
// each res_mohm block (readings, errors, stability, judging, alarm output and tone), the gauge
// position, the discharge indication after a test and the stored readings of screen 99.
//
// A reading is judged only when it is stable: within 0.8 to 1.25 of the reading before the
// last one, so the first reading of a test is never judged and the second only when it is 0.
// A reading that is not a finite number (a faulty block) shows the no-value text and is never
// judged.
#include <cmath>
#include "ulib/format.h"
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/insul/insul.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"

namespace korvex {

// insul_previous2 starts at -1 so that, before any reset, the first stability quotient is negative
// and no judgement is made.
display_slot insul_slots[INSUL_SLOTS];
uint32_t insul_start_time;
float insul_elapsed;
float insul_previous1, insul_previous2 = -1.0f;
int32_t insul_gauge;

namespace {

// Slot A holds the resistance, B the terminal voltage and C the elapsed seconds.
constexpr int A = 0, B = 1, C = 2;
// OVER_RANGE replaces the reading while msr_warning is set. Resistances below R_MIN (10 kohm) and
// voltages below V_MIN are shown as 0.
constexpr float OVER_RANGE = 1e10f, R_MIN = 10000, V_MIN = 1.0f;
constexpr float STABLE_LOW = 0.8f, STABLE_HIGH = 1.25f;
// PRESENT_V is DISCHARGED_V times SQRT2 (25 × 1.4142 ≈ 35.36 V).
constexpr float PRESENT_V = 35.355339f, DISCHARGED_V = 25.0f, SQRT2 = 1.41421353816986f;
// An error of code 2 stops the test only after 2 s; before that, the test goes on.
constexpr float CODE2_GRACE_S = 2.0f;
constexpr int32_t OHM_FIRST_ROW = 14, VOLT_FIRST_ROW = 5;
// GAUGE_ZERO is ln(1e4), and GAUGE_SCALE is 196/ln(1e5), the 196 pixels spread over five decades.
constexpr double GAUGE_ZERO = 9.21034037198, GAUGE_SCALE = 17.024343690681743;
constexpr double GAUGE_ROUNDING = 1e-6;  // the scale's constants put 1 Gohm a hair below 196

// A non-finite reading resets the row to the no-value form. Otherwise the slot's last row is
// passed back in and the new one is stored.
void format_reading(display_slot &a) {
    if (!std::isfinite(a.value))
        a.row = fmt_ohms(a.text, a.unit, 0, FMT_NO_VALUE, 0, 0);
    else
        a.row = fmt_ohms(a.text, a.unit, a.value, OHM_FIRST_ROW, a.row, 0);
}

// For example, 12.4 s becomes "    12" after the leading space.
void format_elapsed() {
    snprintf(insul_slots[C].text, sizeof insul_slots[C].text, " %5.0f", (double)insul_elapsed);
}

void error_page(gui_ctx *ctx) { insul_error_page(ctx, INSUL_SCREEN_MAIN); }

// The sequencer state is set first and then stepped at once, so the test leaves the measure state
// within this call.
void stop(gui_ctx *ctx) {
    ctx->state->seq_state = seq::start_monitor;
    mgr_msr_step(ctx);
}

// A reading fails only when the alarm is enabled and the threshold exceeds it; with the alarm off,
// every stable reading passes. The tone is wanted when the alarm is on and either a fail occurs
// with bip_flag clear or a pass with it set. mgr_alarm_tone is called only on a change.
void judge(gui_ctx *ctx, float a) {
    mgr_state *s = ctx->state;
    bool alarm = insul_alarm_on(s);
    bool fail = alarm && s->mg_alarm > a;
    bool show = insul_elapsed != 0;
    if (show)
        gui_set_icon(INSUL_ICON, fail ? &insul_fail : &insul_pass, "");
    s->cur_record->pass_mark[0] = fail ? MARK_FAIL_2 : MARK_PASS_2;
    mgr_alarm_output(fail ? 1 : 0);
    bool tone_on_pass = s->setup_values.bip_flag != 0;
    int wanted = alarm && (fail ? !tone_on_pass : tone_on_pass) ? 1 : 0;
    if (wanted != alarm_tone_on)
        mgr_alarm_tone(ctx, wanted);
}

}  // namespace

// !(r >= 1e4) also catches NaN. For example, 1e6 gives (13.8155 - 9.2103) × 17.0243 ≈ 78.4,
// floored to 78.
int32_t insul_gauge_position(float ohms) {
    double r = ohms;
    if (!(r >= 1e4))
        r = 1e4;
    if (r > 1e9)
        r = 1e9;
    return (int32_t)std::floor((std::log(r) - GAUGE_ZERO) * GAUGE_SCALE + GAUGE_ROUNDING);
}

bool insul_alarm_on(const mgr_state *s) { return s->limit_enable2 & INSUL_LIMIT_BIT; }

void insul_set_alarm(mgr_state *s, bool on) {
    s->limit_enable2 = (uint8_t)((s->limit_enable2 & ~INSUL_LIMIT_BIT) | (on ? INSUL_LIMIT_BIT : 0));
}

// With P2 at -1, the first reading's quotient is negative. With P2 at 0 on the second block, q is
// 1 only when that reading is 0, so the second reading is judged only then.
void insul_reset_readings() {
    insul_slots[A].value = R_MIN;
    insul_previous2 = -1.0f;
    insul_previous1 = 0;
    insul_slots[C].value = 0;
    insul_elapsed = 0;
    insul_gauge = insul_gauge_position(R_MIN);
}

void insul_fill_record(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    r->label = 0;
    memset(r->lead_values, 0, sizeof r->lead_values);
    r->ul_code = s->UlCode;
    r->test_type = INSUL_TYPE;
    r->pass_mark[0] = r->pass_mark[1] = MARK_NOT_JUDGED;
    r->lead_on = 0;
    r->limit = s->mg_alarm;
    r->limit_on = insul_alarm_on(s);
    memcpy(r->parameters, &s->prm_mohm, sizeof(prm_mohm));
}

void insul_compute(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    res_mohm r;
    memcpy(&r, s->result, sizeof r);
    display_slot &a = insul_slots[A], &b = insul_slots[B];
    // While the co-processor warning is set, rx is ignored and the reading shows as over range.
    a.value = s->msr_warning != 0 ? OVER_RANGE : r.rx;
    b.value = r.vx;
    if (std::fabs(a.value) < R_MIN)
        a.value = 0;
    if (std::fabs(b.value) < V_MIN)
        b.value = 0;
    format_reading(a);
    b.row = fmt_volts(b.text, b.unit, b.value, VOLT_FIRST_ROW, b.row, 0, 0);
    if (r.error & 0x8) {
        stop(ctx);
        s->error_msg = INSUL_MSG_NO_N;
        error_page(ctx);
    }
    uint32_t e = (uint32_t)r.error & 0xF;
    if (e != 0) {
        s->msr_error = e;
        s->msr_warning = (uint32_t)r.warning;
        s->info_msg = 0;
        if (e != 2 || insul_elapsed > CODE2_GRACE_S) {
            stop(ctx);
            error_page(ctx);
        } else {
            format_elapsed();
        }
    } else {
        format_elapsed();
    }
    if (insul_elapsed != 0) {
        snprintf(insul_slots[C].unit, sizeof insul_slots[C].unit, " s");
        for (int i = A; i <= C; i++) {
            gui_set_text(INSUL_TEXT_A + i, insul_slots[i].text);
            gui_set_text(INSUL_UNIT_A + i, insul_slots[i].unit);
        }
    }
    // q compares this reading with the one two blocks back, because P1 becomes P2 only after q is
    // computed.
    float q = insul_previous2 != 0 ? a.value / insul_previous2 : a.value == 0 ? 1.0f : 0.0f;
    insul_previous2 = insul_previous1;
    insul_previous1 = a.value;
    if (std::isfinite(a.value) && q >= STABLE_LOW && q <= STABLE_HIGH)
        judge(ctx, a.value);
    // The present icon follows the live voltage: above about 35.36 V it shows the voltage-present
    // image.
    gui_set_icon(INSUL_PRESENT, std::fabs(b.value) > PRESENT_V ? &insul_present : &insul_blank, "");
}

void insul_discharge(gui_ctx *ctx) {
    const res_volt &v = ctx->state->res_volt;
    // A DC mean is divided by SQRT2, so DC counts as present above |mean| ≈ 35.36 V, the same as
    // PRESENT_V.
    float u = v.vmeg_acdc == VOLT_CODE_DC ? std::fabs(v.vmeg_moy) / SQRT2 : v.vmeg_rms;
    if (u > DISCHARGED_V) {
        gui_set_icon(INSUL_PRESENT, &insul_present, "");
    } else {
        gui_set_icon(INSUL_PRESENT, &insul_blank, "");
        // Blinking stops only when the discharged image is set.
        gui_blink_widget(INSUL_PRESENT, 0);
    }
}

void insul_record_compute(gui_ctx *ctx) {
    const test_record *rec = ctx->state->cur_record;
    res_mohm r;
    memcpy(&r, rec->results, sizeof r);
    // A record marked not judged shows the no-value text for both readings.
    bool none = rec->pass_mark[0] == MARK_NOT_JUDGED;
    display_slot &a = insul_slots[A], &b = insul_slots[B];
    a.value = r.rx;
    b.value = r.vx;
    if (std::fabs(a.value) < V_MIN)
        a.value = 0;
    if (std::fabs(b.value) < V_MIN)
        b.value = 0;
    if (none || !std::isfinite(a.value))
        a.row = fmt_ohms(a.text, a.unit, 0, FMT_NO_VALUE, 0, 0);
    else
        a.row = fmt_ohms(a.text, a.unit, a.value, OHM_FIRST_ROW, a.row, 0);
    b.row = fmt_volts(b.text, b.unit, b.value, none ? FMT_NO_VALUE : VOLT_FIRST_ROW, b.row, 0, 0);
    gui_set_icon(INSUL_PRESENT, b.value > PRESENT_V ? &insul_present : &insul_blank, "");
    // The elapsed seconds come from res1 and are written only when the low three error bits are
    // clear; otherwise slot C keeps its previous text.
    if ((r.error & 0x7) == 0) {
        snprintf(insul_slots[C].text, sizeof insul_slots[C].text, " %5d", (int)r.res1);
        snprintf(insul_slots[C].unit, sizeof insul_slots[C].unit, " s");
    }
    uint8_t mark = rec->pass_mark[0];
    // Marks other than pass or fail clear the verdict icon by passing nullptr.
    gui_set_icon(INSUL_ICON, mark == MARK_FAIL_2 ? &insul_fail : mark == MARK_PASS_2 ? &insul_pass : nullptr, "");
    for (int i = A; i <= C; i++) {
        gui_set_text(INSUL_TEXT_A + i, insul_slots[i].text);
        gui_set_text(INSUL_UNIT_A + i, insul_slots[i].unit);
    }
}

}  // namespace korvex
