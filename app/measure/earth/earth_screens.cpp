// earth_screens.cpp - the main screen of the three-pole earth position (15) and its result page
// (19).
//
// Screen 15 monitors U HE and U SE; TEST released runs the pre-test and opens page 19, which
// starts the measurement, animates the stopwatch while it runs (giving up after 70 ticks
// without a start), computes each res_3p block and stores the result in the record when the
// sequencing is back to monitoring, then shows a pending message once.
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/earth/earth.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// START_TICKS_MAX is how many ticks may pass in measure_started before the page gives up.
// PROGRESS_PERIOD is passed to mgr_progress_icon.
constexpr uint32_t START_TICKS_MAX = 70, PROGRESS_PERIOD = 50;
// Reset by open_result, and counted only on ticks while the sequencer is in measure_started.
uint32_t start_ticks;

void open_main(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    earth_set_result_state(s, EARTH_JUDGED);
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    mgr_show_debug_widget(ctx);
    s->error_msg = 0;
    // The filter is on for any nonzero mode.
    s->prm_3p.iv_filtrepi = s->prm_3p.iv_mode == 0 ? 0 : 1;
    earth_keys(s->prm_3p.iv_mode, s->lead_enable & EARTH_LEAD_BIT, s->limit_enable & EARTH_LIMIT_BIT);
    gui_set_icon(EARTH_ICON, &earth_plain, "");
    // Blanks both voltage slots, so nothing stale shows before the first voltage data arrives.
    for (int i = 0; i < 2; i++) {
        display_slot &slot = earth_slots[i];
        slot.row = fmt_volts(slot.text, slot.unit, 0, FMT_NO_VALUE, 0, 7, 0);
    }
    // first=1 here, so the r8c mode is not set on opening.
    earth_voltage_monitor(1, ctx);
    // Monitoring is restarted when it was asked for or when the sequencer is in any other state;
    // the request flag is then cleared.
    if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
        s->seq_state = seq::start_monitor;
        mgr_msr_step(ctx);
    }
    s->restart_monitor = 0;
    earth_fill_record(ctx);
    gui_show_widget(EARTH_STORED, 0);
}

void open_result(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    start_ticks = 0;
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    mgr_show_debug_widget(ctx);
    earth_keys(s->prm_3p.iv_mode, s->lead_enable & EARTH_LEAD_BIT, s->limit_enable & EARTH_LIMIT_BIT);
    earth_show_rows(s->prm_3p.iv_mode);
    gui_set_icon(EARTH_ICON, nullptr, "");
    // earth_compute runs before the measurement starts.
    earth_compute(1, ctx);
    earth_fill_record(ctx);
    // The voltages are copied only while monitoring, so the record keeps the probe voltages from
    // the start of the test, as shown on view 111.
    if (s->seq_state == seq::monitoring)
        memcpy(&s->cur_record->voltages, &s->res_volt, sizeof s->res_volt);
    earth_set_result_state(s, EARTH_MEASURING);
    s->seq_state = seq::start_measure;
    mgr_msr_step(ctx);
    // Zeroes the error word of the res_3p block held in s->result before results come in.
    memset(s->result + offsetof(res_3p, error), 0, sizeof(int32_t));
    // A label of -1 makes the views treat this as the current result, since stored() needs a label
    // above 0.
    s->cur_record->label = -1;
    gui_show_widget(EARTH_STORED, 0);
}

// The result into the record.
void store(mgr_state *s) {
    test_record *r = s->cur_record;
    memcpy(r->results, s->result, sizeof(res_3p));
    r->error_word = (int32_t)s->msr_error;
    r->warning_word = (int32_t)s->msr_warning;
    r->info_message = s->info_msg;
    r->error_message = s->error_msg;
    // STORED_RESULT stops result_data from storing again and lets the pending message show.
    earth_set_result_state(s, EARTH_STORED_RESULT);
    mgr_alarm_output(0);
    memcpy(r->r8c_registers, s->r8c_regs, REC_R8C_SIZE);
}

void result_released(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    mgr_alarm_output(0);
    // With voltages ready, TEST starts a new test through the pre-test, which on refusal returns
    // to the main screen.
    if (mgr_voltages_ready(s)) {
        earth_pretest(ctx, false);
        return;
    }
    // Otherwise a judged result is stored first, monitoring restarts, and the view of that result
    // opens; an unjudged one goes back to the main screen.
    bool judged = earth_result_state(s) == EARTH_JUDGED;
    if (judged)
        store(s);
    s->seq_state = seq::start_monitor;
    mgr_msr_step(ctx);
    mgr_goto_screen(ctx, judged ? EARTH_SCREEN_VIEW_RESULT : EARTH_SCREEN_MAIN);
}

void result_data(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // Steps the sequencer first, so seq_state is up to date for the checks below.
    mgr_msr_step(ctx);
    int8_t state = earth_result_state(s);
    // A judged result is stored only once the sequencer is back to monitoring.
    if (s->seq_state == seq::monitoring) {
        if (state == EARTH_JUDGED) {
            store(s);
            gui_show_widget(EARTH_STORED, 1);
            gui_repaint_screen(ctx);
        } else if (state == EARTH_STORED_RESULT && (s->error_msg != 0 || s->info_msg != 0)) {
            earth_set_result_state(s, EARTH_MESSAGE_SHOWN);
            gui_set_modal(ctx, GUI_MODAL_OVERLAY);
            msg_show_pending(ctx);
        }
    } else if (s->seq_state > seq::measure_started && (s->data_fresh & FRESH_3P)) {
        earth_compute(0, ctx);
        s->data_fresh &= (uint16_t)~FRESH_3P;
        earth_set_result_state(s, EARTH_JUDGED);
    }
    measure_debug_text(ctx);
}

}  // namespace

int earth_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_main(ctx); return 0;
    case GUI_KEY_SOFT1: mgr_goto_screen(ctx, EARTH_SCREEN_MODE); return 0;
    case GUI_KEY_SOFT1 + 1: mgr_goto_screen(ctx, EARTH_SCREEN_LEAD); return 0;
    case GUI_KEY_SOFT1 + 2: mgr_goto_screen(ctx, EARTH_SCREEN_LIMIT); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, 0); return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    case GUI_KEY_TEST: earth_pretest(ctx, true); return 0;
    default: break;
    }
    // Any other key, or an event that is not a memory event, is ignored.
    if (code != GUI_NO_KEY || !measure_mem_event(ctx, flags))
        return 0;
    mgr_msr_step(ctx);
    // The voltage display is refreshed only when new voltages were taken.
    if (mgr_take_voltages(s)) {
        earth_voltage_monitor(0, ctx);
    }
    measure_debug_text(ctx);
    return 0;
}

int earth_result_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    int8_t state = earth_result_state(s);
    switch (code) {
    case GUI_OPEN: open_result(ctx); return 0;
    case GUI_KEY_SOFT1:
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2: {
        // The settings keys do nothing while measuring. Otherwise they restart monitoring and open
        // the page indexed from SOFT1; for example, SOFT1+1 opens the lead page.
        if (s->seq_state == seq::measuring)
            return 0;
        s->seq_state = seq::start_monitor;
        mgr_msr_step(ctx);
        mgr_alarm_output(0);
        static const int32_t pages[] = {EARTH_SCREEN_MODE, EARTH_SCREEN_LEAD, EARTH_SCREEN_LIMIT};
        mgr_goto_screen(ctx, pages[code - GUI_KEY_SOFT1]);
        return 0;
    }
    case GUI_KEY_SOFT1 + 3:
        // A judged result is stored before entering memory; a state ranked above EARTH_JUDGED
        // enters memory directly; an earlier state does nothing.
        if (state == EARTH_JUDGED) {
            store(s);
            s->seq_state = seq::stop_then_measure;
            mgr_msr_step(ctx);
            mgr_enter_memory(ctx, 1);
        } else if (state > EARTH_JUDGED) {
            mgr_alarm_output(0);
            mgr_enter_memory(ctx, 1);
        }
        return 0;
    case GUI_KEY_OK:
        // Except for a judged result, OK puts the sequencer idle. A state above EARTH_JUDGED may
        // be sent to the result view by mgr_debug_goto_screen, and any other case returns to the
        // main screen.
        if (state != EARTH_JUDGED) {
            s->seq_state = seq::idle;
            mgr_msr_step(ctx);
        }
        mgr_alarm_output(0);
        if (!(state > EARTH_JUDGED && mgr_debug_goto_screen(ctx, EARTH_SCREEN_VIEW_RESULT)))
            mgr_goto_screen(ctx, EARTH_SCREEN_MAIN);
        return 0;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        // LEFT and RIGHT are ignored while the result is judged but not yet stored.
        if (state != EARTH_JUDGED) {
            mgr_alarm_output(0);
            mgr_goto_screen(ctx, EARTH_SCREEN_VIEW_MAIN);
        }
        return 0;
    case GUI_KEY_TEST: result_released(ctx); return 0;
    case GUI_KEY_HELP:
        if (s->seq_state == seq::measuring)
            return 0;
        mgr_alarm_output(0);
        gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
        // Help returns to the result view, unless the result is judged but not yet stored, in
        // which case it returns to the main screen.
        ctx->return_screen = state != EARTH_JUDGED ? EARTH_SCREEN_VIEW_RESULT : EARTH_SCREEN_MAIN;
        return 0;
    default: break;
    }
    if (code != GUI_NO_KEY)
        return 0;
    if (flags & GUI_EV_TICK) {
        // Because of short-circuit evaluation, start_ticks grows only in measure_started. The 71st
        // such tick gives up and returns to the main screen.
        if (s->seq_state == seq::measure_started && ++start_ticks > START_TICKS_MAX) {
            mgr_goto_screen(ctx, EARTH_SCREEN_MAIN);
            return 0;
        }
        // The last argument is 4 in a nonzero mode and 2 otherwise.
        mgr_progress_icon(s, count, PROGRESS_PERIOD, s->prm_3p.iv_mode ? 4 : 2);
        return 0;
    }
    if (measure_mem_event(ctx, flags))
        result_data(ctx);
    return 0;
}

}  // namespace korvex
