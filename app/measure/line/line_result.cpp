// line_result.cpp - computing, judging and recording the line impedance test.
#include "measure/line/line_result.h"
#include <cstddef>
#include <cstring>
#include "gui/gui_screen.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/pdt_table.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// Turns a loop result block into the line test's shown values and verdict, and fills the current
// test record for a line test. line_show_result first passes the block through line_show_error. It
// then scales Ik to the nominal voltage, writes it back into the shared result buffer and formats
// the Zi, Ri, Li and Ik rows. line_judge feeds the shown Zi and Ik to judge. line_set_device must
// run before line_fill_record, because line_fill_record copies prm_loop as it stands, including
// the iv_in that line_set_device writes.
constexpr int32_t OHMS_FIRST = 5, OHMS_LAST = 7, HENRY_FIRST = 2, AMPS_FIRST = 5;
constexpr float FLOOR_OHMS = 0.001f, FLOOR_HENRY = 0.00005f;
constexpr uint32_t LOW_BITS = 0x3FF;
constexpr int LINE_DEVICE_CURRENT = 2;  // lineAlarm2: the device's minimum fault current

// Bits are tested in the order 2, 3, 10, 12 and the first set one wins. An error word 0x404 has
// bits 2 and 10 and gives MSG_LINE_BIT2; 0 means no dedicated message.
int16_t error_message(uint32_t e) {
    if (e & 1u << 2)
        return MSG_LINE_BIT2;
    if (e & 1u << 3)
        return MSG_LINE_BIT3;
    if (e & 1u << 10)
        return MSG_LINE_BIT10;
    if (e & 1u << 12)
        return MSG_LINE_BIT12;
    return 0;
}

// In the impedance mode the limit l is compared with Zi and fails when Zi exceeds it. In a current
// mode it is compared with Ik and fails when Ik is below it. LIMIT_NONE, and the device mode
// without device_option, always pass.
verdict judge(const mgr_state *s, float zi, float ik, bool ik_unscalable) {
    int m = line_limit_mode(s);
    float l = s->line_alarm;
    bool current_limit = m == LIMIT_CURRENT || (m == LIMIT_DEVICE && s->device_option);
    if (current_limit && ik_unscalable)
        return verdict::unjudged;
    if ((m == LIMIT_IMPEDANCE && l < zi) || (current_limit && l > ik))
        return verdict::fail;
    return verdict::pass;
}

}  // namespace

// Two bits from bit 3, so limit_enable 0x18 gives 3.
int line_limit_mode(const mgr_state *s) { return s->limit_enable >> 3 & 3; }

void line_set_device(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    if (s->setup_values.line_limit_choice != LIMIT_DEVICE) {
        s->prm_loop.iv_in = 0;
        return;
    }
    s->prm_loop.iv_in = (float)pdt_rating(s);
    r->device_kind = (uint8_t)s->setup_values.fuse_type;
    r->device_time = pdt_seconds(s->setup_values.fuse_delay);
    r->device_current = s->setup_values.line_limits[LINE_DEVICE_CURRENT];
}

void line_fill_record(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    r->label = 0;
    r->lead_on = s->lead_enable >> 3 & 1;
    memcpy(r->lead_values, s->loopcmp, sizeof r->lead_values);
    r->ul_code = s->UlCode;
    r->test_type = LINE_TYPE;
    r->pass_mark[0] = MARK_NOT_JUDGED;
    r->limit = s->line_alarm;
    r->limit_on = (uint8_t)line_limit_mode(s);
    memcpy(r->parameters, &s->prm_loop, sizeof(prm_loop));
    r->network_choice = (uint8_t)s->iUref;
    r->mains_range = s->mains_range;
    s->msr_error = s->msr_warning = 0;
    s->info_msg = s->error_msg = 0;
}

bool line_show_error(gui_ctx *ctx, int32_t back) {
    mgr_state *s = ctx->state;
    res_loop res;
    memcpy(&res, s->result, sizeof res);
    uint32_t e = (uint32_t)res.error;
    if (e == 0)
        return false;
    gui_set_icon(LOOP_WIDGET_VERDICT, &icon_no_result, "");
    // A known bit only sets error_msg and opens no page. Any other error keeps just its low ten
    // bits, so 0x2001 gives msr_error 1.
    if (int16_t m = error_message(e)) {
        s->error_msg = m;
        return true;
    }
    s->msr_error = e & LOW_BITS;
    s->msr_warning = (uint32_t)res.warning;
    s->info_msg = 0;
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    ctx->return_screen = back;
    return true;
}

bool line_show_result(gui_ctx *ctx, int32_t back, line_shown *out) {
    mgr_state *s = ctx->state;
    if (line_show_error(ctx, back))
        return false;
    res_loop res;
    memcpy(&res, s->result, sizeof res);
    float ik = res.ik;
    out->unscalable = false;
    if (s->iUref != 0) {
        ik = loop_scale_to_nominal(ik, s->iUref, s->mains_range, s->res_volt.vln_rms);
        out->unscalable = ik == LOOP_UNSCALABLE;
        // The scaled Ik is written back into the raw result at the field's offset, so anything
        // later reading s->result sees the scaled value.
        memcpy(s->result + offsetof(res_loop, ik), &ik, sizeof ik);
    }
    float zi = loop_floor(res.zln, FLOOR_OHMS), ri = loop_floor(res.rln, FLOOR_OHMS);
    float li = loop_floor(res.lln, FLOOR_HENRY);
    ik = loop_floor(ik, FLOOR_OHMS);
    loop_format_ohms(ROW_ZS, zi, OHMS_FIRST, OHMS_LAST);
    loop_format_ohms(ROW_RS, ri, OHMS_FIRST, OHMS_LAST);
    loop_format_henries(ROW_LS, li, HENRY_FIRST, 0);
    loop_rows[ROW_IK].range = 0;
    loop_format_amps(ROW_IK, ik, AMPS_FIRST);
    for (int row = ROW_ZS; row <= ROW_IK; row++)
        loop_put_row(row, row);
    loop_check_negative(s, ROW_ZS);
    loop_check_negative(s, ROW_RS);
    out->zi = zi;
    out->ik = ik;
    return true;
}

void line_judge(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    line_shown v;
    if (!line_show_result(ctx, SCREEN_LINE_MAIN, &v))
        return;
    loop_show_verdict(ctx, judge(s, v.zi, v.ik, v.unscalable), line_limit_mode(s) != LIMIT_NONE);
}

}  // namespace korvex
