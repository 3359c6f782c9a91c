// clamp_compute.cpp - the clamp current: the record fill of a new test, the compute of each
// res_amp block (the two readings skipped after a start, the frequency and range checks with
// their messages, judging with the alarm output and the alarm tone) and the formatting of a
// stored reading.
//
// A reading or a frequency that is not a finite number (a faulty block) shows the no-value
// text and is never judged.
#include <cmath>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/clamp/clamp.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"

namespace korvex {

display_slot clamp_slots[CLAMP_SLOTS];

namespace {

constexpr int32_t FIRST_ROW = 2;
constexpr int16_t SKIPPED_READINGS = 2;
constexpr float SHOWN_MIN = 0.001f, LIMIT_21 = 21.0f, LIMIT_210 = 210.0f;
constexpr char AC_MARK[] = "1";

int16_t skip_count;

void format(float value, int32_t first) {
    display_slot &a = clamp_slots[0];
    a.row = fmt_amps(a.text, a.unit, value, first, a.row);
    strncat(a.unit, AC_MARK, sizeof a.unit - strlen(a.unit) - 1);
}

// The text of no reading: the out-of-range text without a clamp, else the dashes.
void format_none(uint8_t kind) {
    format(0, clamp_kind_info(kind).check == clamp_check::absent ? FMT_UNAVAILABLE : FMT_NO_VALUE);
}

float shown(float v) { return std::fabs(v) < SHOWN_MIN ? 0.0f : v; }

void show() {
    gui_set_text(CLAMP_TEXT_A, clamp_slots[0].text);
    gui_set_text(CLAMP_UNIT_A, clamp_slots[0].unit);
}

// A range message: raised once while it stays the pending code.
void range_message(gui_ctx *ctx, int16_t code, bool popup) {
    mgr_state *s = ctx->state;
    if (s->error_msg == code)
        return;
    gui_repaint_screen(ctx);
    s->error_msg = code;
    if (popup) {
        gui_set_modal(ctx, GUI_MODAL_OVERLAY);
        msg_show_pending(ctx);
    }
}

void judge(gui_ctx *ctx, float a) {
    mgr_state *s = ctx->state;
    bool alarm = (s->limit_enable2 & CLAMP_ALARM_BIT) != 0;
    bool fail = alarm && s->clmpAlarm <= a;
    mgr_alarm_output(fail ? 1 : 0);
    gui_set_icon(CLAMP_ICON, fail ? &clamp_fail : &clamp_pass, "");
    s->cur_record->pass_mark[0] = fail ? MARK_FAIL : MARK_PASS;
    bool tone_on_pass = s->setup_values.bip_flag != 0;
    int wanted = (fail ? !tone_on_pass : tone_on_pass) ? 1 : 0;
    if (wanted != alarm_tone_on)
        mgr_alarm_tone(ctx, wanted);
}

}  // namespace

int16_t clamp_skip_count() { return skip_count; }

void clamp_fill_record(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    r->label = 0;
    r->ul_code = s->UlCode;
    r->test_type = CLAMP_TYPE;
    r->pass_mark[0] = r->pass_mark[1] = MARK_NOT_JUDGED;
    r->limit = s->clmpAlarm;
    r->limit_on = (s->limit_enable2 & CLAMP_ALARM_BIT) ? 1 : 0;
    memcpy(r->parameters, &s->prm_acq, sizeof(prm_acq));
}

void clamp_compute(int reset, gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    display_slot &a = clamp_slots[0];
    if (reset) {
        a.value = 0;
        format_none(clamp_kind(s));
        skip_count = SKIPPED_READINGS;
        show();
        return;
    }
    if (skip_count != 0) {
        skip_count--;
        return;
    }
    res_amp r;
    memcpy(&r, s->result, sizeof r);
    if (!std::isfinite(r.i_rms) || !std::isfinite(r.freq)) {
        format(0, FMT_NO_VALUE);
        mgr_alarm_output(0);
        gui_set_icon(CLAMP_ICON, &clamp_unjudged, "");
        show();
        return;
    }
    a.value = shown(r.i_rms);
    format(a.value, FIRST_ROW);
    if (r.freq < CLAMP_FREQ_MIN || r.freq > CLAMP_FREQ_MAX) {
        if (s->error_msg != CLAMP_MSG_FREQUENCY) {
            s->error_msg = CLAMP_MSG_FREQUENCY;
            gui_set_modal(ctx, GUI_MODAL_OVERLAY);
            msg_show_pending(ctx);
        }
        format(0, FMT_NO_VALUE);
        return;
    }
    clamp_check check = clamp_kind_info(clamp_kind(s)).check;
    bool ranged = check == clamp_check::upto_21 || check == clamp_check::upto_210;
    if (ranged && a.value < 0) {
        range_message(ctx, CLAMP_MSG_NEGATIVE, !s->setup_values.debug);
        return;
    }
    if (check == clamp_check::upto_21 && a.value > LIMIT_21) {
        range_message(ctx, CLAMP_MSG_ABOVE_21, true);
        return;
    }
    if (check == clamp_check::upto_210 && a.value > LIMIT_210) {
        range_message(ctx, CLAMP_MSG_ABOVE_210, true);
        return;
    }
    s->error_msg = 0;
    gui_set_modal(ctx, GUI_MODAL_NONE);
    gui_repaint_screen(ctx);
    judge(ctx, a.value);
    show();
}

void clamp_record_compute(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    const test_record *rec = s->cur_record;
    res_amp r;
    memcpy(&r, rec->results, sizeof r);
    display_slot &a = clamp_slots[0];
    uint8_t mark = rec->pass_mark[0];
    if (mark == MARK_NOT_JUDGED || !std::isfinite(r.i_rms)) {
        a.value = 0;
        format_none(clamp_kind(s));
    } else {
        a.value = shown(r.i_rms);
        format(a.value, FIRST_ROW);
    }
    show();
    const gui_image *icon = mark == MARK_FAIL ? &clamp_fail : mark == MARK_PASS ? &clamp_pass : nullptr;
    gui_set_icon(CLAMP_ICON, icon, "");
}

}  // namespace korvex
