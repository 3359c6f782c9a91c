// loop_result.cpp - computing, judging and recording the loop impedance tests.
//
// Zs is judged against an impedance limit (fail above it), Ik against a current limit or the
// chosen protective device's minimum fault current (fail below it). Ik follows the supply:
// with a network-voltage choice it is scaled to the nominal voltage; when no L-N voltage was
// measured it cannot be, and a current limit then gives no verdict rather than a pass.
#include "measure/loop/loop_result.h"
#include <cstring>
#include "gui/gui_screen.h"
#include "measure/loop/loop_judge.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// First and last ohm ranges for loop_format_ohms. compute picks the first by the loop function in
// prm_loop: the low-current function gives 6, any other gives 5. It picks the last by its caller:
// loop_low_compute gives 8, loop_high_compute gives 7.
constexpr int32_t OHMS_FIRST_HIGH = 5, OHMS_FIRST_LOW = 6;
constexpr int32_t OHMS_LAST_HIGH = 7, OHMS_LAST_LOW = 8;
constexpr int32_t HENRY_FIRST = 2, AMPS_FIRST = 5;
constexpr float FLOOR_OHMS = 0.001f, FLOOR_HENRY = 0.00005f;
// show_error keeps only bits 0 to 9 of the loop error word for msr_error: a word of 0x801 gives
// 0x001.
constexpr uint32_t LOW_BITS = 0x3FF;

res_loop result_of(const mgr_state *s) {
    res_loop r;
    memcpy(&r, s->result, sizeof r);
    return r;
}

// Starts the current record of a new test. Label 0 marks a just-measured record, and every result
// page sets it to -1 right after the fill. Clearing the four message words keeps an earlier test's
// message out of what loop_take_result later stores.
void fill(gui_ctx *ctx, int32_t type) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    r->label = 0;
    r->test_type = type;
    r->mains_range = s->mains_range;
    r->network_choice = (uint8_t)s->iUref;
    r->ul_code = s->UlCode;
    r->limit = s->loop_alarm;
    r->limit_on = (uint8_t)loop_limit_mode(s);
    memcpy(r->lead_values, s->loopcmp, sizeof r->lead_values);
    r->lead_on = s->lead_enable >> 4 & 1;
    r->pass_mark[0] = MARK_NOT_JUDGED;
    s->msr_error = s->msr_warning = 0;
    s->info_msg = s->error_msg = 0;
}

// The message of a loop error word, 0 when it has none.
int16_t error_message(uint32_t e, bool low_current) {
    // The bits are tested in priority order, so a word with bits 2 and 3 (0x0C) yields the bit-2
    // message. Bit 1 shares MSG_LOOP_BIT2 but has no low-current variant.
    if (e & 1u << 2)
        return low_current ? MSG_LOOP_LOW_BIT2 : MSG_LOOP_BIT2;
    if (e & 1u << 1)
        return MSG_LOOP_BIT2;
    if (e & 1u << 3)
        return MSG_LOOP_BIT3;
    if (e & 1u << 10)
        return MSG_LOOP_BIT10;
    if (e & 1u << 12)
        return MSG_LOOP_BIT12;
    return 0;
}

// The verdict picture becomes no-result either way. A word with a listed bit only sets error_msg,
// which the screen later shows as a pending message. Any other word goes into msr_error and
// msr_warning and opens the error page, which returns to the loop main screen.
void show_error(gui_ctx *ctx, const res_loop &res, bool low_current) {
    mgr_state *s = ctx->state;
    uint32_t e = (uint32_t)res.error;
    gui_set_icon(LOOP_WIDGET_VERDICT, &icon_no_result, "");
    int16_t m = error_message(e, low_current);
    if (m) {
        s->error_msg = m;
        return;
    }
    s->msr_error = e & LOW_BITS;
    s->msr_warning = (uint32_t)res.warning;
    s->info_msg = 0;
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    ctx->return_screen = SCREEN_LOOP_MAIN;
}

// Impedance mode fails when Zs exceeds the limit: with a limit of 1.5 and Zs of 1.62 the test
// fails. Current mode, or device mode with device_option, fails when Ik is below the limit. An
// unscalable Ik under a current limit gives unjudged before any comparison, and every other case,
// no limit included, is a pass.
verdict judge(const mgr_state *s, float zs, float ik, bool ik_unscalable) {
    int m = loop_limit_mode(s);
    float l = s->loop_alarm;
    bool current_limit = m == LIMIT_CURRENT || (m == LIMIT_DEVICE && s->device_option);
    if (current_limit && ik_unscalable)
        return verdict::unjudged;
    if ((m == LIMIT_IMPEDANCE && l < zs) || (current_limit && l > ik))
        return verdict::fail;
    return verdict::pass;
}

// A non-zero error word stops here with nothing formatted. Ik is scaled and written back into the
// result area, so the record takes the scaled value. The floors apply before both formatting and
// judge, and the row loop relies on ROW_ZS to ROW_IK being consecutive.
void compute(gui_ctx *ctx, bool low_current) {
    mgr_state *s = ctx->state;
    res_loop res = result_of(s);
    if (res.error != 0) {
        show_error(ctx, res, low_current);
        return;
    }
    float ik = res.ik;
    if (s->iUref != 0) {
        ik = loop_scale_to_nominal(ik, s->iUref, s->mains_range, s->res_volt.vln_rms);
        memcpy(s->result + offsetof(res_loop, ik), &ik, sizeof ik);
    }
    bool unscalable = s->iUref != 0 && s->res_volt.vln_rms == 0;
    float zs = loop_floor(res.zlpe, FLOOR_OHMS), rs = loop_floor(res.rlpe, FLOOR_OHMS);
    float ls = loop_floor(res.llpe, FLOOR_HENRY);
    ik = loop_floor(ik, FLOOR_OHMS);
    int32_t first = s->prm_loop.iv_function == (int16_t)loop_function::loop_low_current
                        ? OHMS_FIRST_LOW : OHMS_FIRST_HIGH;
    int32_t last = low_current ? OHMS_LAST_LOW : OHMS_LAST_HIGH;
    loop_format_ohms(ROW_ZS, zs, first, last);
    loop_format_ohms(ROW_RS, rs, first, last);
    loop_format_henries(ROW_LS, ls, HENRY_FIRST, 0);
    loop_rows[ROW_IK].range = 0;
    loop_format_amps(ROW_IK, ik, AMPS_FIRST);
    for (int row = ROW_ZS; row <= ROW_IK; row++)
        loop_put_row(row, row);
    int m = loop_limit_mode(s);
    loop_show_verdict(ctx, judge(s, zs, ik, unscalable), m != LIMIT_NONE);
    loop_check_negative(s, ROW_ZS);
    loop_check_negative(s, ROW_RS);
}

}  // namespace

void loop_high_fill_record(gui_ctx *ctx) { fill(ctx, LOOP_TYPE_HIGH); }

void loop_low_fill_record(gui_ctx *ctx) {
    fill(ctx, LOOP_TYPE_LOW);
    memcpy(ctx->state->cur_record->parameters, &ctx->state->prm_loop, sizeof(prm_loop));
}

void loop_high_compute(gui_ctx *ctx) { compute(ctx, false); }

void loop_low_compute(gui_ctx *ctx) { compute(ctx, true); }

void loop_take_result(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    memcpy(r->results, s->result, sizeof(res_loop));
    memcpy(r->r8c_registers, s->r8c_regs, sizeof r->r8c_registers);
    r->error_word = (int32_t)s->msr_error;
    r->warning_word = (int32_t)s->msr_warning;
    r->info_message = s->info_msg;
    r->error_message = s->error_msg;
}

}  // namespace korvex
