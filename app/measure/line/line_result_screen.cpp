// line_result_screen.cpp - the line impedance result screen (36).
//
// The screen starts its measurement as it opens, animates the stopwatch while the
// co-processor measures (back to the main screen after 70 ticks without a start), judges the
// result when the loop result block has arrived, puts it into the record at the next voltage
// block of the monitoring that follows, and then shows a pending message once.
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/line/line_monitor.h"
#include "measure/line/line_result.h"
#include "measure/line/line_screens.h"
#include "measure/line/line_steps.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_result.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/loop_widgets.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// Drives one line-impedance measurement from its start to the stored record, tracking progress in
// seq_state and msr_done. Opening fills a fresh record, blanks the four result rows and starts the
// measurement. Ticks animate the stopwatch and give up on a start that never begins. Descriptor
// events step the sequencer and judge the loop block once it is fresh and measuring has ended.
// Once monitoring delivers voltages, they store the result and show any pending message. Keys are
// refused or limited while measuring or before the result is stored.
constexpr uint32_t START_TICKS_MAX = 70;
constexpr float QUICK_PERIOD = 30, SMOOTH_PERIOD = 50;  // ticks at 50 Hz
constexpr int32_t QUICK_STEPS = 3, SMOOTH_STEPS = 6;
constexpr int16_t SMOOTH_OFF = 1;

// Ticks spent in measure_started; reset only by open_screen.
uint32_t start_ticks;

void plug_from_voltages(const mgr_state *s) {
    uint32_t w = (uint32_t)s->res_volt.warning;
    const gui_image *plug = plug_pictures[(w >> 10 & 1) + 2 * (w >> 11 & 1)];
    loop_set_plug(plug);
    gui_set_icon(LOOP_WIDGET_PLUG, plug, "");
}

void open_screen(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    start_ticks = 0;
    mgr_show_debug_widget(ctx);
    line_fill_record(ctx);
    r->label = -1;
    s->error_msg = 0;
    line_show_drop_key(s);
    loop_lead_key(s->lead_enable >> 3 & 1);
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_tools, "");
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    static const char *const names[] = {"Zi", "Ri", "Li", "Ik"};
    loop_set_row_names(names, 4);
    for (int row = ROW_ZS; row <= ROW_IK; row++) {
        loop_rows[row].value = 0;
        loop_rows[row].range = 0;
    }
    loop_format_ohms(ROW_ZS, 0, FMT_NO_VALUE, 0);
    loop_format_ohms(ROW_RS, 0, FMT_NO_VALUE, 0);
    loop_format_henries(ROW_LS, 0, FMT_NO_VALUE, 0);
    loop_format_amps(ROW_IK, 0, FMT_NO_VALUE);
    for (int row = ROW_ZS; row <= ROW_IK; row++)
        loop_put_row(row, row);
    gui_set_icon(LOOP_WIDGET_VERDICT, &icon_none, "");
    // The monitoring's last voltage block goes into the record and the plug picture only while the
    // sequencer is still monitoring.
    if (s->seq_state == seq::monitoring) {
        memcpy(&r->voltages, &s->res_volt, sizeof s->res_volt);
        plug_from_voltages(s);
    }
    gui_show_widget(LOOP_WIDGET_ARROWS, 0);
    // Clearing these before the new start keeps a loop block from an earlier start from being
    // judged as this test's.
    s->data_fresh &= (uint16_t)~0x7FF8u;  // bits 3 to 14: the blocks of the last start
    s->seq_state = seq::start_measure;
    mgr_msr_step(ctx);
}

void tick(gui_ctx *ctx, uint32_t count) {
    mgr_state *s = ctx->state;
    if (s->seq_state == seq::stop_then_measure || s->seq_state == seq::stop_then_monitor)
        mgr_msr_step(ctx);  // a stop the co-processor missed is sent again
    if (s->seq_state == seq::measure_started && ++start_ticks > START_TICKS_MAX) {
        mgr_goto_screen(ctx, SCREEN_LINE_MAIN);
        return;
    }
    // Periods scale with the mains frequency, d = 50 / freq. At 60 Hz d is about 0.833, so the
    // quick period rounds to 25 ticks and the smoothed one to 42. With no frequency measured d is
    // 1, giving 30 and 50.
    float d = s->res_volt.freq == 0 ? 1.0f : 50.0f / s->res_volt.freq;
    if (s->prm_loop.iv_smoothvalue == SMOOTH_OFF)
        mgr_progress_icon(s, count, (uint32_t)(int32_t)(QUICK_PERIOD * d + 0.5f), QUICK_STEPS);
    else
        mgr_progress_icon(s, count, (uint32_t)(int32_t)(SMOOTH_PERIOD * d + 0.5f), SMOOTH_STEPS);
}

void descriptor_event(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    mgr_msr_step(ctx);
    if (s->setup_values.debug)
        loop_show_debug_text();
    if (s->seq_state == seq::monitoring) {
        if (!mgr_take_voltages(s))
            return;
        test_record *r = s->cur_record;
        // msr_done goes 0 (judged, not stored), then 1 (stored with the record), then 2 (pending
        // message shown), so each step happens at most once per judged result.
        if (s->msr_done == 0) {
            loop_take_result(ctx);
            s->msr_done = 1;
            gui_show_widget(LOOP_WIDGET_ARROWS, 1);
            gui_repaint_screen(ctx);
        } else if (s->msr_done == 1 && (r->error_message || r->info_message)) {
            s->msr_done = 2;
            gui_set_modal(ctx, GUI_MODAL_OVERLAY);
            msg_show_pending(ctx);
        }
        line_send_ln_code(ctx);
    } else if (s->seq_state != seq::measuring && (s->data_fresh & FRESH_LOOP)) {
        s->data_fresh = (uint16_t)(s->data_fresh & ~FRESH_LOOP);
        line_judge(ctx);
        s->msr_done = 0;
        s->invert_ln_sent = -2;
    }
}

void key(gui_ctx *ctx, int32_t code, uint32_t count) {
    mgr_state *s = ctx->state;
    bool measuring = s->seq_state == seq::measuring;
    switch (code) {
    case GUI_KEY_SOFT1:
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2:
        // Leaving is refused mid-measurement, and the alarm output is switched off before any
        // screen change.
        if (measuring)
            return;
        mgr_alarm_output(0);
        if (code == GUI_KEY_SOFT1)
            line_to_drop(ctx);
        else
            mgr_goto_screen(ctx, code == GUI_KEY_SOFT1 + 1 ? SCREEN_LOOP_LEADS
                                                           : SCREEN_LINE_SETTINGS);
        return;
    case GUI_KEY_SOFT1 + 3:
        if (measuring)
            return;
        mgr_alarm_output(0);
        // Storing to memory is offered only after the result has been taken into the record.
        if (s->msr_done)
            mgr_enter_memory(ctx, 1);
        return;
    case GUI_KEY_OK:
        // Before the result is stored, OK goes straight to the main screen. Afterwards the debug
        // result view is tried first, with the main screen as fallback when it declines.
        if (s->msr_done == 0 || !mgr_debug_goto_screen(ctx, SCREEN_LINE_VIEW_RESULT))
            mgr_goto_main_screen(ctx);
        return;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        if (!s->msr_done)
            return;
        mgr_alarm_output(0);
        mgr_goto_screen(ctx, SCREEN_LINE_VIEW_VOLTAGES);
        return;
    case GUI_KEY_TEST: line_test_released(ctx); return;
    case GUI_KEY_HELP:
        if (measuring || !s->msr_done)
            return;
        mgr_alarm_output(0);
        gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
        ctx->return_screen = SCREEN_LINE_VIEW_RESULT;
        return;
    case GUI_KEY_TEST_PRESSED:
        mgr_alarm_output(0);
        line_test_pressed(ctx, count);
        return;
    default: return;
    }
}

}  // namespace

int line_result_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    if (code == GUI_OPEN)
        open_screen(ctx);
    else if (code != GUI_NO_KEY)
        key(ctx, code, count);
    else if (flags == GUI_EV_TICK)
        tick(ctx, count);
    else if (line_mem_readable(ctx, flags))
        descriptor_event(ctx);
    return 0;
}

}  // namespace korvex
