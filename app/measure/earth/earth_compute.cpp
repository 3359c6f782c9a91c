// earth_compute.cpp - the three-pole earth results: the record fill of a new test, the compute
// of each res_3p block (messages, formatting, judging with the alarm output and one tone,
// readings below zero) and the formatting of a stored result.
//
// RE is shown in ohms (rows 6 to 8), RS and RH always in kilo-ohms (row 10). A reading that is
// not a finite number (a faulty block) shows the no-value text and RE is never judged then.
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include "drivers/board/dev_board.h"
#include "gui/fmt_value.h"
#include "measure/earth/earth.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"
#include "ulib/syscalls.h"

namespace korvex {

// Each slot's row survives between computes, because format passes the previous row back to
// fmt_ohms.
display_slot earth_slots[EARTH_SLOTS];

namespace {

// Indices into earth_slots, ROWS and FIELD.
constexpr int RE = 0, RS = 1, RH = 2;
constexpr float PROBE_MAX = 15000, RE_LOW = 4000, IGLN_MIN = 0.00025f;
// An RE reading below this value restarts monitoring in negative().
constexpr float NEGATIVE_RESTART = -0.10495f;
constexpr int32_t NEGATIVE_COUNTS = 20;
// A warning word of all ones means the new texts are formatted but not pushed to the labels.
constexpr uint32_t NO_DISPLAY = 0xFFFFFFFFu;

struct rows { int32_t first, last; };
// RE may use formatter rows 6 to 8; RS and RH are fixed to row 10.
const rows ROWS[EARTH_SLOTS] = {{6, 8}, {10, 10}, {10, 10}};
// Byte offsets of re, rs and rh inside res_3p, used to zero a reading in s->result.
const size_t FIELD[EARTH_SLOTS] = {offsetof(res_3p, re), offsetof(res_3p, rs), offsetof(res_3p, rh)};

void format(int i) {
    display_slot &s = earth_slots[i];
    // A NaN or infinite reading gets the no-value text with the slot's last row; otherwise the
    // formatter picks a row between first and last, starting from the previous one.
    if (!std::isfinite(s.value))
        s.row = fmt_ohms(s.text, s.unit, 0, FMT_NO_VALUE, 0, ROWS[i].last);
    else
        s.row = fmt_ohms(s.text, s.unit, s.value, ROWS[i].first, s.row, ROWS[i].last);
}

// For example, an RS of -0.4 becomes 0, so negative() skips it.
void small_to_zero() {
    if (std::fabs(earth_slots[RE].value) < 0.001f)
        earth_slots[RE].value = 0;
    for (int i : {RS, RH})
        if (std::fabs(earth_slots[i].value) < 1.0f)
            earth_slots[i].value = 0;
}

// error_msg is always set; the message code also becomes msr_error only when word is true.
void message(mgr_state *s, int16_t code, bool word) {
    s->error_msg = code;
    if (word)
        s->msr_error = (uint32_t)code;
}

void errors(gui_ctx *ctx, const res_3p &r, uint8_t mode) {
    mgr_state *s = ctx->state;
    uint32_t e = (uint32_t)r.error, w = (uint32_t)r.warning;
    // Error bits 0 or 2 give message 105. Bit 1 alone gives 105 in mode 1 and 104 in mode 0. Any
    // other error stores its low four bits, keeps the warning, clears info_msg and opens the error
    // page that returns to screen 15.
    if (e != 0) {
        if (e & 0x5) {
            message(s, EARTH_MSG_105, false);
        } else if (e & 0x2) {
            message(s, mode ? EARTH_MSG_105 : EARTH_MSG_104, false);
        } else {
            s->msr_error = e & 0xF;
            s->msr_warning = w;
            s->info_msg = 0;
            earth_error_page(ctx, EARTH_SCREEN_MAIN);
        }
        return;
    }
    // Warnings are weighed only once the sequence is past measure_started. They are checked on the
    // raw readings, before small_to_zero.
    if (s->seq_state <= seq::measure_started)
        return;
    if (w & 0x2) {
        message(s, mode ? EARTH_MSG_105 : EARTH_MSG_104, false);
    } else if (w & 0x4) {
        // With bit 2 in a non-zero mode, RS over 15000 takes priority over RH; neither over the
        // limit leaves no message.
        if (mode == 0)
            message(s, EARTH_MSG_106, false);
        else if (earth_slots[RS].value > PROBE_MAX)
            message(s, EARTH_MSG_107, true);
        else if (earth_slots[RH].value > PROBE_MAX)
            message(s, EARTH_MSG_105, true);
    } else if (w & 0x1) {
        message(s, EARTH_MSG_104, true);
    } else if (w == 0 && earth_slots[RE].value < RE_LOW && r.igln < IGLN_MIN) {
        message(s, EARTH_MSG_104, true);
    }
}

void judge(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    float re = earth_slots[RE].value;
    // A non-finite RE turns the alarm output off, clears the icon and leaves pass_mark as the
    // record fill set it.
    if (!std::isfinite(re)) {
        mgr_alarm_output(0);
        gui_set_icon(EARTH_ICON, nullptr, "");
        return;
    }
    bool alarm = s->limit_enable & EARTH_LIMIT_BIT;
    // Fails only with the limit bit set and RE above the limit. For example, limit 100 and RE 150
    // fail; with the limit off, every finite RE passes.
    bool fail = alarm && s->alarm_3p < re;
    mgr_alarm_output(fail ? 1 : 0);
    s->cur_record->pass_mark[0] = fail ? MARK_FAIL : MARK_PASS;
    gui_set_icon(EARTH_ICON, fail ? &earth_fail : &earth_pass, "");
    bool on_pass = s->setup_values.bip_flag != 0;
    // At most one tone, only with no error message and the limit on: bip_flag non-zero sounds on a
    // pass, zero sounds on a fail.
    if (s->error_msg == 0 && alarm && (fail ? !on_pass : on_pass)) {
        board_beep beep{ctx->alarm_hz, (int32_t)ctx->alarm_ms, ctx->click_level};
        ioctl(ctx->board_fd, (int)BOARD_BEEP, &beep);
    }
}

void negative(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // Handles the first slot below zero, in RE, RS, RH order, then returns; NaN slots are skipped.
    for (int i = RE; i <= RH; i++) {
        display_slot &slot = earth_slots[i];
        if (!(slot.value < 0))
            continue;
        float limit = fmt_ohm_count_limit(slot.row, NEGATIVE_COUNTS);
        // Compares the shown text with the count limit for the slot's row and 20 counts. Below it,
        // the info message is set. Otherwise, unless in debug, the reading is zeroed in both the
        // result block and the slot and then reformatted.
        if ((float)atof(slot.text) < limit) {
            s->info_msg = EARTH_MSG_NEGATIVE;
            if (i == RE && slot.value < NEGATIVE_RESTART) {
                s->seq_state = seq::start_monitor;
                mgr_msr_step(ctx);
            }
        } else if (!s->setup_values.debug) {
            float zero = 0;
            memcpy(s->result + FIELD[i], &zero, sizeof zero);
            slot.value = 0;
            format(i);
        }
        return;
    }
}

}  // namespace

int8_t earth_result_state(const mgr_state *s) { return (int8_t)s->msr_done; }
// msr_done is unsigned, so -1 is stored as 255 and read back as -1 by the int8_t cast.
void earth_set_result_state(mgr_state *s, int8_t state) { s->msr_done = (uint8_t)state; }

// Resets pass_mark[0], which judge() sets later, so this runs before a test's computes.
void earth_fill_record(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    r->label = 0;
    memcpy(r->lead_values, s->cmp_3p, sizeof r->lead_values);
    r->ul_code = s->UlCode;
    r->test_type = EARTH_TYPE;
    r->pass_mark[0] = r->pass_mark[1] = MARK_NOT_JUDGED;
    r->lead_on = (s->lead_enable & EARTH_LEAD_BIT) ? 1 : 0;
    r->limit = s->alarm_3p;
    r->limit_on = (s->limit_enable & EARTH_LIMIT_BIT) ? 1 : 0;
    s->msr_error = s->msr_warning = 0;
    s->info_msg = s->error_msg = 0;
    memcpy(r->parameters, &s->prm_3p, sizeof(prm_3p));
}

void earth_compute(int reset, gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // Shows the no-value text with RE's last row 8 and RS and RH's row 10. It pushes the labels at
    // once, whatever the warning word.
    if (reset) {
        for (int i = RE; i <= RH; i++) {
            display_slot &slot = earth_slots[i];
            slot.value = 0;
            slot.row = fmt_ohms(slot.text, slot.unit, 0, FMT_NO_VALUE, 0, i == RE ? 8 : 10);
            gui_set_text(EARTH_TEXT_A + i, slot.text);
            gui_set_text(EARTH_UNIT_A + i, slot.unit);
        }
        return;
    }
    res_3p r;
    memcpy(&r, s->result, sizeof r);
    earth_slots[RE].value = r.re;
    earth_slots[RS].value = r.rs;
    earth_slots[RH].value = r.rh;
    // Order matters: errors sees raw readings, then the slots are zeroed, formatted and judged.
    // negative() runs only when no error message was set, since it may rewrite a slot.
    errors(ctx, r, s->prm_3p.iv_mode);
    small_to_zero();
    for (int i = RE; i <= RH; i++)
        format(i);
    judge(ctx);
    if (s->error_msg == 0)
        negative(ctx);
    if ((uint32_t)r.warning != NO_DISPLAY) {
        for (int i = RE; i <= RH; i++) {
            gui_set_text(EARTH_TEXT_A + i, earth_slots[i].text);
            gui_set_text(EARTH_UNIT_A + i, earth_slots[i].unit);
        }
    }
}

void earth_record_compute(gui_ctx *ctx) {
    const test_record *rec = ctx->state->cur_record;
    res_3p r;
    memcpy(&r, rec->results, sizeof r);
    earth_slots[RE].value = r.re;
    earth_slots[RS].value = r.rs;
    earth_slots[RH].value = r.rh;
    small_to_zero();
    // An unjudged record shows the no-value text for all three readings, whatever they hold.
    bool none = rec->pass_mark[0] == MARK_NOT_JUDGED;
    for (int i = RE; i <= RH; i++) {
        display_slot &slot = earth_slots[i];
        if (none)
            slot.row = fmt_ohms(slot.text, slot.unit, 0, FMT_NO_VALUE, 0, ROWS[i].last);
        else
            format(i);
    }
    uint8_t mark = rec->pass_mark[0];
    // A non-zero error word shows the error icon over any mark; an unjudged record without an
    // error shows none. Stored results never drive the alarm output or a tone.
    const gui_image *icon = rec->error_word != 0 ? &earth_error
                            : mark == MARK_FAIL  ? &earth_fail
                            : mark == MARK_PASS  ? &earth_pass
                                                 : nullptr;
    gui_set_icon(EARTH_ICON, icon, "");
    if ((uint32_t)r.warning != NO_DISPLAY) {
        for (int i = RE; i <= RH; i++) {
            gui_set_text(EARTH_TEXT_A + i, earth_slots[i].text);
            gui_set_text(EARTH_UNIT_A + i, earth_slots[i].unit);
        }
    }
}

}  // namespace korvex
