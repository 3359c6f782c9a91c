// drop_result_screen.cpp - the voltage-drop measurements: 129 measures the reference Zref at
// the origin of a circuit (record type 24), 130 the line impedance at its end and the drop
// computed from both (type 23).
//
// A page starts its measurement as it opens, animates the stopwatch while the co-processor
// measures (giving up after 70 ticks without a start), shows the result when the loop result
// block has arrived, puts it into the record at the next voltage block and then shows a
// pending message once. While the co-processor measures the soft keys and HELP do nothing.
// Soft key 2 of 129 chooses what later drops use as Zref: zero, the reference just measured,
// or a new reference measurement.
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/line/drop_result.h"
#include "measure/line/drop_screens.h"
#include "measure/line/line_monitor.h"
#include "measure/line/line_result.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_pretest.h"
#include "measure/loop/loop_result.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/loop_widgets.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "mgr/sbar.h"
#include "storage/records/test_record.h"
#include "storage/setup/setup.h"

namespace korvex {

namespace {

constexpr uint32_t START_TICKS_MAX = 70;
constexpr uint8_t MASK_MONITOR = 193;
constexpr uint16_t FRESH_BLOCKS = 0x7FF8;  // bits 3 to 14: the result blocks
constexpr int ROWS = 4;

struct page {
    int32_t screen, view;
    bool reference;  // 129
};
const page ZREF_PAGE = {SCREEN_DROP_ZREF, SCREEN_DROP_VIEW_ZREF, true};
const page DROP_PAGE = {SCREEN_DROP_RESULT, SCREEN_DROP_VIEW_RESULT, false};

uint32_t start_ticks;
// The reference this page measured without an error, for soft key 2.
float measured_zref;
bool measured_zref_valid;

bool measuring(const mgr_state *s) { return s->seq_state == seq::measuring; }

void error_page(gui_ctx *ctx) {
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    ctx->return_screen = SCREEN_DROP_MAIN;
}

// 129's hints: the lead hint once a reference is chosen, else the hint to measure one.
void show_zref_hints(uint8_t mode) {
    gui_show_widget(DROP_HINT_LEADS, mode != ZREF_MEASURED);
    gui_show_widget(DROP_HINT_ZREF, mode == ZREF_MEASURED);
}

void open(gui_ctx *ctx, const page &p) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    start_ticks = 0;
    measured_zref_valid = false;
    mgr_show_debug_widget(ctx);
    if (p.reference) {
        drop_zref_fill_record(ctx);
    } else {
        drop_fill_record(ctx);
        s->prm_loop.iv_dropout_meas = 1;
    }
    r->label = -1;
    s->error_msg = 0;
    drop_show_zi_key(s);
    uint8_t mode = s->setup_values.drop_zref_mode;
    if (p.reference)  // the reference is yet to be measured: no caption
        gui_set_softkey(LOOP_KEY_LEADS, mode != ZREF_MEASURED ? &key_zref : &key_zref_off,
                        "         ");
    else
        drop_show_zref_key(true, mode == ZREF_STORED ? drop_zref : 0.0f);
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_tools, "");
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    drop_name_rows(p.reference);
    for (int row = 0; row < ROWS; row++) {
        loop_rows[row].range = 0;
        loop_rows[row].value = 0;
        if (row == ROW_IK && !p.reference)
            fmt_ratio(loop_rows[row].text, loop_rows[row].unit, 0, FMT_NO_VALUE);
        else if (row == ROW_IK || (row == ROW_LS && !p.reference))
            loop_format_amps(row, 0, FMT_NO_VALUE);
        else if (row == ROW_LS)
            loop_format_henries(row, 0, FMT_NO_VALUE, 0);
        else
            loop_format_ohms(row, 0, FMT_NO_VALUE, 0);
        loop_put_row(row, row);
    }
    gui_set_icon(LOOP_WIDGET_VERDICT, &icon_none, "");
    if (s->seq_state == seq::monitoring) {
        memcpy(&r->voltages, &s->res_volt, sizeof s->res_volt);
        uint32_t w = (uint32_t)s->res_volt.warning;
        gui_set_icon(LOOP_WIDGET_PLUG, plug_pictures[(w >> 10 & 1) + 2 * (w >> 11 & 1)], "");
    }
    gui_show_widget(LOOP_WIDGET_ARROWS, 0);
    if (p.reference)
        gui_show_widget(DROP_HINT_ZREF, 0);
    s->data_fresh = (uint16_t)(s->data_fresh & ~FRESH_BLOCKS);
    s->seq_state = seq::start_measure;
    mgr_msr_step(ctx);
}

void tick(gui_ctx *ctx, uint32_t count) {
    mgr_state *s = ctx->state;
    if (s->seq_state == seq::measure_started && ++start_ticks > START_TICKS_MAX) {
        mgr_goto_screen(ctx, SCREEN_DROP_MAIN);
        return;
    }
    float d = s->res_volt.freq == 0 ? 1.0f : 50.0f / s->res_volt.freq;
    if (s->prm_loop.iv_smoothvalue == 1)
        mgr_progress_icon(s, count, (uint32_t)(int32_t)(30 * d + 0.5f), 3);
    else
        mgr_progress_icon(s, count, (uint32_t)(int32_t)(50 * d + 0.5f), 6);
}

// The result into the record: a reference keeps the whole loop block, a drop its 28 bytes.
void take_result(gui_ctx *ctx, const page &p) {
    mgr_state *s = ctx->state;
    if (p.reference) {
        loop_take_result(ctx);
        show_zref_hints(s->setup_values.drop_zref_mode);
    } else {
        drop_take_result(ctx);
        gui_set_icon(LOOP_WIDGET_ARROWS, &page_arrows, "");
        gui_show_widget(LOOP_WIDGET_ARROWS, 1);
    }
}

void descriptor(gui_ctx *ctx, const page &p) {
    mgr_state *s = ctx->state;
    mgr_msr_step(ctx);
    if (s->setup_values.debug)
        loop_show_debug_text();
    if (s->seq_state == seq::monitoring) {
        if (!mgr_take_voltages(s))
            return;
        const test_record *r = s->cur_record;
        if (s->msr_done == 0) {
            take_result(ctx, p);
            s->msr_done = 1;
            gui_repaint_screen(ctx);
        } else if (s->msr_done == 1 && (r->error_message || r->info_message)) {
            s->msr_done = 2;
            gui_set_modal(ctx, GUI_MODAL_OVERLAY);
            msg_show_pending(ctx);
        }
        uint32_t w = (uint32_t)s->res_volt.warning;
        int16_t code = (int16_t)((w & VOLT_WARN_LN_REVERSED) +
                                 ((w & VOLT_WARN_PLUG_LO) && (w & VOLT_WARN_PLUG_HI) ? 2 : 0));
        if (code != s->invert_ln_sent) {
            mgr_r8c_set_mode(ctx, MASK_MONITOR, 0);
            s->invert_ln_sent = code;
        }
    } else if (s->seq_state != seq::measuring && (s->data_fresh & FRESH_LOOP)) {
        s->data_fresh = (uint16_t)(s->data_fresh & ~FRESH_LOOP);
        if (p.reference) {
            res_loop res;
            memcpy(&res, s->result, sizeof res);
            drop_zref_compute(ctx);
            measured_zref = res.zln;
            measured_zref_valid = res.error == 0;
        } else
            drop_judge(ctx);
        s->msr_done = 0;
        s->invert_ln_sent = -2;
    }
}

// Soft key 2 of 129: measured -> zero -> the reference just measured -> measured. Only a
// reference measured without an error becomes the stored one.
void choose_reference(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    uint8_t &mode = s->setup_values.drop_zref_mode;
    if (mode == ZREF_MEASURED) {
        mode = ZREF_ZERO;
        setup_save_dvref(0);
        drop_show_zref_key(true, 0);
    } else if (mode == ZREF_ZERO) {
        mode = ZREF_STORED;
        if (measured_zref_valid)
            setup_save_dvref(measured_zref);
        drop_show_zref_key(true, drop_zref);
    } else {
        mode = ZREF_MEASURED;
        drop_show_zref_key(false, 0);
    }
    show_zref_hints(mode);
    gui_repaint_screen(ctx);
}

void test_released(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (!mgr_voltages_ready(s)) {
        mgr_goto_screen(ctx, SCREEN_DROP_MAIN);
        return;
    }
    if (impedance_pretest_check(s, PRETEST_LINE) != PRETEST_OK) {
        error_page(ctx);
        return;
    }
    mgr_mains_range(s);
    mgr_goto_screen(ctx, s->setup_values.drop_zref_mode > ZREF_MEASURED ? SCREEN_DROP_RESULT
                                                                        : SCREEN_DROP_ZREF);
}

void key(gui_ctx *ctx, const page &p, int32_t code, uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_KEY_SOFT1:
        if (measuring(s))
            return;
        mgr_alarm_output(0);
        s->setup_values.zidv_toggle = 0;
        mgr_goto_screen(ctx, SCREEN_LINE_MAIN);
        sbar_invalidate_title();
        return;
    case GUI_KEY_SOFT1 + 1:
        if (measuring(s) || !p.reference)
            return;
        mgr_alarm_output(0);
        choose_reference(ctx);
        return;
    case GUI_KEY_SOFT1 + 2:
        if (measuring(s))
            return;
        mgr_alarm_output(0);
        mgr_goto_screen(ctx, p.reference ? SCREEN_LINE_SETTINGS : SCREEN_DROP_SETTINGS);
        return;
    case GUI_KEY_SOFT1 + 3:
        if (measuring(s))
            return;
        mgr_alarm_output(0);
        if (s->msr_done)
            mgr_enter_memory(ctx, 1);
        return;
    case GUI_KEY_OK:
        if (!(s->msr_done && mgr_debug_goto_screen(ctx, p.view)))
            mgr_goto_main_screen(ctx);
        return;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        if (p.reference || !s->msr_done)
            return;
        mgr_alarm_output(0);
        mgr_goto_screen(ctx, SCREEN_DROP_VIEW_VOLTAGES);
        return;
    case GUI_KEY_TEST: test_released(ctx); return;
    case GUI_KEY_HELP:
        if (measuring(s) || !s->msr_done)
            return;
        mgr_alarm_output(0);
        gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
        ctx->return_screen = p.view;
        return;
    case GUI_KEY_TEST_PRESSED:
        mgr_alarm_output(0);
        if (count != 0)
            return;
        if (impedance_pretest_check(s, PRETEST_LINE) != PRETEST_OK)
            error_page(ctx);
        else
            line_r8c_test_mode(ctx);
        return;
    default: return;
    }
}

int handle(gui_ctx *ctx, const page &p, int32_t code, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    if (code == GUI_OPEN)
        open(ctx, p);
    else if (code != GUI_NO_KEY)
        key(ctx, p, code, count);
    else if (flags == GUI_EV_TICK)
        tick(ctx, count);
    else if (flags == GUI_EV_FD && s->mem_fd >= 0 && s->mem_fd < GUI_WATCH_MAX &&
             (ctx->working >> s->mem_fd & 1))
        descriptor(ctx, p);
    return 0;
}

}  // namespace

int drop_zref_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, ZREF_PAGE, code, flags, count);
}

int drop_result_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, DROP_PAGE, code, flags, count);
}

}  // namespace korvex
