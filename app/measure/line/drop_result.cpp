// drop_result.cpp - computing, judging and recording the voltage drop.
#include "measure/line/drop_result.h"
#include <cmath>
#include <cstddef>
#include <cstring>
#include "gui/fmt_value.h"
#include "gui/gui_screen.h"
#include "measure/line/line_result.h"
#include "measure/loop/loop_judge.h"
#include "mgr/mgr_mains.h"
#include "storage/records/test_record.h"
#include "storage/setup/setup.h"

namespace korvex {

namespace {

constexpr int32_t OHMS_FIRST = 5, OHMS_LAST = 7, AMPS_FIRST = 2;
constexpr float FLOOR_OHMS = 0.001f, FLOOR_RATIO = 0.001f;
constexpr int32_t RATIO_PRESENT = 0, RATIO_NONE = -1;
// The rows of the drop pages: Zref, Zline, In, and dV in the large row.
constexpr int ROW_ZREF = 0, ROW_ZLINE = 1, ROW_IN = 2, ROW_DV = 3;

// line_fill_record fills the common fields first, then type, limit, limit switch and first pass
// mark overwrite them.
void fill(gui_ctx *ctx, int32_t type, uint8_t mark) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    line_fill_record(ctx);
    r->test_type = type;
    r->limit = s->dropAlarm;
    r->limit_on = drop_limit_on(s);
    r->pass_mark[0] = mark;
}

// The nominal voltage of the network choice in the mains range, else the measured L-N one.
float drop_voltage(const mgr_state *s) {
    // choice 0, or any choice or range outside the table, falls back to the measured L-N voltage.
    int choice = s->iUref, range = s->mains_range;
    if (choice > 0 && choice < UNOM_CHOICES && range >= 0 && range < MAINS_RANGES)
        return (float)nominal_voltage_table[range * UNOM_CHOICES + choice];
    return s->res_volt.vln_rms;
}

}  // namespace

bool drop_limit_on(const mgr_state *s) { return s->limit_enable2 >> 3 & 1; }

void drop_zref_fill_record(gui_ctx *ctx) { fill(ctx, DROP_ZREF_TYPE, MARK_PASS); }

void drop_fill_record(gui_ctx *ctx) { fill(ctx, DROP_TYPE, MARK_NOT_JUDGED); }

void drop_zref_compute(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    res_loop res;
    // The block is copied before line_show_result so that zln is read from the block that was
    // measured.
    memcpy(&res, s->result, sizeof res);
    line_shown v;
    // The reference is saved only when line_show_result returns true.
    if (line_show_result(ctx, SCREEN_DROP_MAIN, &v))
        setup_save_dvref(res.zln);
}

void drop_judge(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    // When an error is shown, nothing is computed and the result area stays as it was.
    if (line_show_error(ctx, SCREEN_DROP_MAIN))
        return;
    res_dropout d;
    memcpy(&d, s->result, sizeof d);
    d.ov_In = s->prm_loop.iv_in;
    uint8_t mode = s->setup_values.drop_zref_mode;
    if (mode == ZREF_ZERO)
        d.ov_Zline1 = 0;
    else if (mode == ZREF_STORED)
        d.ov_Zline1 = drop_zref;
    d.ov_Un = drop_voltage(s);
    bool computed = d.ov_Un != 0;
    // For example, Zline2 0.50, Zref 0.20, In 16 A and Un 230 V give 0.30 x 100 x 16 / 230 = 2.09
    // %. With Un 0 the division is skipped and dV stays 0.
    d.ov_DeltaV = computed ? (d.ov_Zline2 - d.ov_Zline1) * 100.0f * d.ov_In / d.ov_Un : 0.0f;
    memcpy(s->result, &d, sizeof d);
    // The result goes both into the result area and into the record, in the res_dropout layout.
    memcpy(r->results, &d, sizeof d);

    loop_format_ohms(ROW_ZREF, loop_floor(d.ov_Zline1, FLOOR_OHMS), OHMS_FIRST, OHMS_LAST);
    loop_format_ohms(ROW_ZLINE, loop_floor(d.ov_Zline2, FLOOR_OHMS), OHMS_FIRST, OHMS_LAST);
    loop_format_amps(ROW_IN, loop_floor(d.ov_In, FLOOR_OHMS), AMPS_FIRST);
    // A dV within plus or minus 0.001 is shown and judged as exactly 0.
    float dv = d.ov_DeltaV > -FLOOR_RATIO && d.ov_DeltaV < FLOOR_RATIO ? 0.0f : d.ov_DeltaV;
    loop_row &w = loop_rows[ROW_DV];
    w.value = dv;
    fmt_ratio(w.text, w.unit, dv, computed ? RATIO_PRESENT : RATIO_NONE);
    for (int row = ROW_ZREF; row <= ROW_DV; row++)
        loop_put_row(row, row);
    if (!computed)
        loop_show_verdict(ctx, verdict::unjudged, false);
    else if (drop_limit_on(s) && std::fabs(dv) > s->dropAlarm)
        loop_show_verdict(ctx, verdict::fail, true);
    else
        loop_show_verdict(ctx, verdict::pass, false);  // a pass never beeps here
    // These checks run after the rows are put, so they act on rows already shown.
    loop_check_negative(s, ROW_ZREF);
    loop_check_negative(s, ROW_ZLINE);
}

void drop_take_result(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    // Only the res_dropout part of the result area is copied, not the whole loop block.
    memcpy(r->results, s->result, sizeof(res_dropout));
    memcpy(r->r8c_registers, s->r8c_regs, sizeof r->r8c_registers);
    r->error_word = (int32_t)s->msr_error;
    r->warning_word = (int32_t)s->msr_warning;
    r->info_message = s->info_msg;
    r->error_message = s->error_msg;
}

}  // namespace korvex
