// cont_compute.cpp - the continuity and resistance results: the record fill of a new test,
// the compute of each result block (messages, formatting, judging, readings below zero) and
// the formatting of a stored result.
//
// The mode is iv_curent of prm_cont: 0 resistance (res_ohm, rows 9 to 12 of the ohm table),
// 12 mA (res_cont, R+ as the reading, rows 6 to 7), 200 mA (res_cont, row 6). A reading that
// is not a finite number (a faulty block) shows the no-value text and is never judged: the
// record keeps its not-judged mark and the alarm output is released.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/cont/cont.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"

namespace korvex {

// Slot A is the main reading and B to D are the small rows. Each slot keeps its last display row,
// which fmt_ohms() gets back as the starting row on the next call.
display_slot cont_slots[CONT_SLOTS];

namespace {

constexpr int A = 0, B = 1, C = 2, D = 3;
// Only checked in the 12 and 200 mA modes. For example, -0.2 ohm restarts monitoring there, but
// not in the resistance test.
constexpr float NEGATIVE_RESTART = -0.10495f;  // ohm: further below zero ends the test
constexpr int ACTIVITY_AFTER = 4;              // compute calls before the activity picture

// Counts every cont_compute() call and is never reset here. After 65535 it wraps to 0, and the
// activity picture pauses until the count passes 4 again.
uint16_t compute_calls;

struct rows { int32_t first, last; };

// Ohm table rows used for formatting: 0 gives 9 to 12, 12 gives 6 to 7, and every other current,
// 200 included, gives row 6 alone.
rows rows_of(uint16_t current) {
    if (current == CONT_MODE_OHM)
        return {9, 12};
    if (current == CONT_MODE_12MA)
        return {6, 7};
    return {6, 6};
}

// A non-finite value prints the no-value text. Otherwise the slot's previous row is passed in and
// the row chosen is stored back.
void format_ohms(display_slot &slot, rows r) {
    if (!std::isfinite(slot.value)) {
        slot.row = fmt_ohms(slot.text, slot.unit, 0, FMT_NO_VALUE, 0, 0);
        return;
    }
    slot.row = fmt_ohms(slot.text, slot.unit, slot.value, r.first, slot.row, r.last);
}

// The current shows no value when the main reading's text starts with '>' or when either value is
// not finite; otherwise it is formatted with row 2.
void format_current(display_slot &slot, const display_slot &reading) {
    bool none = reading.text[0] == '>' || !std::isfinite(reading.value) ||
                !std::isfinite(slot.value);
    slot.row = fmt_amps(slot.text, slot.unit, slot.value, none ? FMT_NO_VALUE : 2, slot.row);
}

// Keeps tiny readings from printing as a signed value. For example, -0.0004 becomes 0 and so never
// reaches negative_reading().
void small_to_zero(float &v) {
    if (std::fabs(v) < 0.001f)
        v = 0;
}

// Text and unit widget ids follow the slot index: slot B uses 211 and 217.
void show_slot(int i) {
    gui_set_text(CONT_TEXT_A + i, cont_slots[i].text);
    gui_set_text(CONT_UNIT_A + i, cont_slots[i].unit);
}

// Clears the info message as well, so a negative-reading note from a previous block does not stay.
void words(mgr_state *s, uint32_t error, uint32_t warning) {
    s->msr_error = error;
    s->msr_warning = warning;
    s->info_msg = 0;
}

// The overlay mode set here makes cont_compute() return before formatting the slots.
void show_message(gui_ctx *ctx, int16_t code) {
    ctx->state->error_msg = code;
    gui_set_modal(ctx, GUI_MODAL_OVERLAY);
    msg_show_pending(ctx);
}

// Step 2 of the compute for the resistance test.
void ohm_errors(gui_ctx *ctx, const res_ohm &r) {
    // No error leaves everything as it is. Bit 0 shows the plug message and saves the registers
    // and words. Any other error keeps only bits 0 to 2 of the error word, for example 0x0A
    // becomes 2, and opens the error page returning to screen 3.
    mgr_state *s = ctx->state;
    if (r.error == 0)
        return;
    if (r.error & 1) {
        words(s, (uint32_t)r.error, (uint32_t)r.warning);
        s->error_msg = CONT_MSG_PLUG;
        cont_record_r8c(s);
        cont_record_words(s);
        gui_set_modal(ctx, GUI_MODAL_OVERLAY);
        msg_show_pending(ctx);
        return;
    }
    words(s, (uint32_t)r.error & 7, (uint32_t)r.warning);
    cont_error_page(ctx, CONT_SCREEN_MAIN);
}

// Step 2 of the compute for continuity.
void cont_errors(gui_ctx *ctx, const res_cont &r) {
    // Checked in this order: error bit 0, error bit 6, any other error, then the warning word
    // (none, bit 2, bit 1, bit 0 or 3). Only the first match acts, so a warning of 0x6 shows the
    // not-judged message. A warning with none of bits 0 to 3 changes nothing.
    mgr_state *s = ctx->state;
    uint32_t e = (uint32_t)r.error, w = (uint32_t)r.warning;
    if (e & 1) {
        words(s, e, w);
        s->error_msg = CONT_MSG_VOLTAGE;
        cont_record_r8c(s);
        cont_record_words(s);
        show_message(ctx, CONT_MSG_VOLTAGE);
    } else if (e & 0x40) {
        words(s, e, w);
        // Unlike bit 0, this message leaves the record's registers and words unchanged.
        show_message(ctx, CONT_MSG_ERROR_BIT6);
    } else if (e != 0) {
        words(s, e, w);
        s->error_msg = 0;
        cont_record_r8c(s);
        cont_record_words(s);
        cont_error_page(ctx, CONT_SCREEN_MAIN);
        // The sequence is set idle after the error page opens, without a step.
        s->seq_state = seq::idle;
    } else if (w == 0) {
        // A clean block removes any overlay left by an earlier message.
        if (ctx->modal_mode != GUI_MODAL_NONE)
            gui_repaint_screen(ctx);
        s->error_msg = 0;
        s->msr_error = s->msr_warning = 0;
        ctx->modal_mode = GUI_MODAL_NONE;
    } else if (w & 0x4) {
        words(s, 0, 4);
        s->error_msg = CONT_MSG_NOT_JUDGED;
        cont_record_r8c(s);
        cont_record_words(s);
        show_message(ctx, CONT_MSG_NOT_JUDGED);
    } else if (w & 0x2) {
        mgr_autooff_restart(s);
        s->error_msg = 0;
        s->msr_error = s->msr_warning = 0;
        ctx->modal_mode = GUI_MODAL_NONE;
    } else if (w & 0x9) {
        s->error_msg = 0;
        s->msr_error = s->msr_warning = 0;
        s->info_msg = 0;
        ctx->modal_mode = GUI_MODAL_NONE;
    }
}

// Step 4: the verdict of slot A; 1 when the reading passed.
bool judge(gui_ctx *ctx, uint16_t current, int skip) {
    // In the continuity modes a non-zero skip gives no verdict and returns false, so
    // negative_reading() does not run.
    mgr_state *s = ctx->state;
    float a = cont_slots[A].value;
    bool ohm = current == CONT_MODE_OHM;
    if (!ohm && skip != 0)
        return false;
    if (!std::isfinite(a)) {
        gui_set_icon(CONT_ICON, nullptr, "");
        s->cur_record->pass_mark[0] = MARK_NOT_JUDGED;
        mgr_alarm_output(0);
        return false;
    }
    // Fails only with the mode's limit bit on (2 resistance, 1 continuity) and the reading above
    // the limit. With a limit of 2.0, a reading of 2.0 passes and 2.01 fails.
    bool fail = ohm ? (s->limit_enable & 2) && s->ohmalarm < a
                    : (s->limit_enable & 1) && s->contalarm < a;
    gui_set_icon(CONT_ICON, fail ? &cont_fail : &cont_pass, "");
    s->cur_record->pass_mark[0] = fail ? MARK_FAIL : MARK_PASS;
    mgr_alarm_output(fail ? 1 : 0);
    return !fail;
}

// Step 5: a reading below zero within the allowed counts reads as zero.
void negative_reading(gui_ctx *ctx, uint16_t current, rows r) {
    // Runs only after a pass.
    mgr_state *s = ctx->state;
    display_slot &a = cont_slots[A];
    if (!(a.value < 0))
        return;
    // The allowed counts are 5 at 12 mA and 2 in the other modes. A limit greater than the value
    // parsed from the formatted text keeps the reading and sets the negative message.
    float limit = fmt_ohm_count_limit(a.row, current == CONT_MODE_12MA ? 5 : 2);
    if (limit > (float)atof(a.text)) {
        s->info_msg = CONT_MSG_NEGATIVE;
        if (current != CONT_MODE_OHM && a.value < NEGATIVE_RESTART) {
            s->seq_state = seq::start_monitor;
            mgr_msr_step(ctx);
        }
        return;
    }
    float zero = 0;
    // Zeroing the result block as well keeps it consistent with the zero shown in slot A.
    memcpy(s->result + offsetof(res_cont, rx), &zero, sizeof zero);  // rx is at 0 in both
    a.value = 0;
    s->info_msg = 0;
    format_ohms(a, r);
}

}  // namespace

const char *cont_mode_caption(uint16_t current) {
    if (current == CONT_MODE_OHM)
        return "  k~ ";
    return current == CONT_MODE_12MA ? " 12 mA" : "200 mA";
}

void cont_record_r8c(mgr_state *s) {
    memcpy(s->cur_record->r8c_registers, s->r8c_regs, REC_R8C_SIZE);
}

void cont_record_words(mgr_state *s) {
    test_record *r = s->cur_record;
    r->error_word = (int32_t)s->msr_error;
    r->warning_word = (int32_t)s->msr_warning;
    r->info_message = s->info_msg;
    r->error_message = s->error_msg;
}

// Sets the mode's threshold and sound level in prm_ohm or prm_cont before copying that block into
// the record. With the limit off, the threshold is 0 and the sound level keeps its old value. The
// limit value is stored even when off.
void cont_fill_record(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    r->label = 0;
    memcpy(r->lead_values, s->contcmp, sizeof r->lead_values);
    r->ul_code = s->UlCode;
    bool ohm = s->prm_cont.iv_curent == CONT_MODE_OHM;
    r->test_type = ohm ? CONT_TYPE_RESISTANCE : CONT_TYPE_CONTINUITY;
    r->pass_mark[0] = r->pass_mark[1] = MARK_NOT_JUDGED;
    if (ohm) {
        bool on = s->limit_enable & 2;
        // Lead compensation is never marked on for the resistance test.
        r->lead_on = 0;
        r->limit = s->ohmalarm;
        r->limit_on = on;
        s->prm_ohm.iv_seuil = on ? s->ohmalarm : 0;
        if (on)
            s->prm_ohm.iv_sound_level = (uint8_t)ctx->alarm_level;
        memcpy(r->parameters, &s->prm_ohm, sizeof(prm_ohm));
        return;
    }
    bool on = s->limit_enable & 1;
    r->lead_on = s->lead_enable & 1;
    r->limit = s->contalarm;
    r->limit_on = on;
    s->prm_cont.iv_seuil = on ? s->contalarm : 0;
    if (on)
        s->prm_cont.iv_sound_level = (uint8_t)ctx->alarm_level;
    memcpy(r->parameters, &s->prm_cont, sizeof(prm_cont));
}

void cont_compute(gui_ctx *ctx, int skip) {
    mgr_state *s = ctx->state;
    uint16_t current = s->prm_cont.iv_curent;
    rows r = rows_of(current);
    compute_calls++;
    // Both layouts are copied from the same result bytes; only the one matching the mode is read.
    res_cont rc;
    res_ohm ro;
    memcpy(&rc, s->result, sizeof rc);
    memcpy(&ro, s->result, sizeof ro);
    if (current == CONT_MODE_OHM) {
        cont_slots[A].value = ro.rx;
        cont_slots[B].value = cont_slots[C].value = cont_slots[D].value = 0;
        ohm_errors(ctx, ro);
    } else {
        // At 12 mA the main reading is R+ rather than rx.
        cont_slots[A].value = current == CONT_MODE_12MA ? rc.rxp : rc.rx;
        cont_slots[B].value = rc.rxp;
        cont_slots[C].value = rc.rxm;
        cont_slots[D].value = rc.current;
        cont_errors(ctx, rc);
    }
    // Any message or error page opened by the error steps ends the compute without formatting or
    // judging.
    if (ctx->modal_mode != GUI_MODAL_NONE)
        return;
    gui_repaint_screen(ctx);
    for (int i = A; i <= C; i++) {
        small_to_zero(cont_slots[i].value);
        format_ohms(cont_slots[i], r);
    }
    format_current(cont_slots[D], cont_slots[A]);
    // Formatting comes before judging because negative_reading() parses slot A's formatted text.
    if (judge(ctx, current, skip))
        negative_reading(ctx, current, r);
    show_slot(A);
    // Rows B and C are shown only at 200 mA, and the current row only in the continuity modes.
    if (current == CONT_MODE_200MA) {
        show_slot(B);
        show_slot(C);
    }
    if (current != CONT_MODE_OHM)
        show_slot(D);
    // After the fourth call, the activity picture alternates between its two frames with each
    // call.
    if (skip == 0 && compute_calls > ACTIVITY_AFTER)
        gui_set_icon(CONT_ACTIVITY, &cont_activity[compute_calls & 1], "");
}

void cont_record_compute(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    const test_record *rec = s->cur_record;
    uint16_t current;
    // iv_curent is read with memcpy from the record's byte block, which does not require it to be
    // aligned.
    memcpy(&current, rec->parameters + offsetof(prm_cont, iv_curent), sizeof current);
    bool ohm = rec->test_type == CONT_TYPE_RESISTANCE;
    // The same rows as rows_of(), with the resistance test chosen from the record's type.
    rows r = ohm ? rows{9, 12} : current == CONT_MODE_12MA ? rows{6, 7} : rows{6, 6};
    if (ohm) {
        res_ohm ro;
        memcpy(&ro, rec->results, sizeof ro);
        cont_slots[A].value = ro.rx;
        cont_slots[B].value = cont_slots[C].value = cont_slots[D].value = 0;
    } else {
        res_cont rc;
        memcpy(&rc, rec->results, sizeof rc);
        cont_slots[A].value = rc.rx;
        cont_slots[B].value = rc.rxp;
        cont_slots[C].value = rc.rxm;
        cont_slots[D].value = rc.current;
    }
    for (int i = A; i <= C; i++) {
        small_to_zero(cont_slots[i].value);
        format_ohms(cont_slots[i], r);
    }
    format_current(cont_slots[D], cont_slots[A]);
    // A stored mark other than pass or fail shows no verdict icon.
    uint8_t mark = rec->pass_mark[0];
    gui_set_icon(CONT_ICON, mark == MARK_FAIL ? &cont_fail : mark == MARK_PASS ? &cont_pass : nullptr,
                 "");
    for (int i = A; i <= D; i++)
        show_slot(i);
}

}  // namespace korvex
