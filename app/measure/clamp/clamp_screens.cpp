// clamp_screens.cpp - the main screen of the clamp position (51) and its measurement page (52).
//
// Screen 51 monitors the terminal voltages; TEST released opens page 52 when a clamp is
// plugged in. Page 52 measures continuously: each res_amp block is computed and judged and
// refreshes the current record; a change of the clamp kind restarts the measurement with the
// new ratio. TEST released again goes back to monitoring and shows the last judged reading on
// screen 95; the memory key and HELP complete the record with the whole result block.
#include <cstring>
#include "measure/clamp/clamp.h"
#include "measure/line/line_monitor.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// First argument of line_voltage_monitor: MONITOR_FIRST when screen 51 opens, MONITOR_REFRESH when
// a later memory event brings fresh voltages.
constexpr int MONITOR_FIRST = 1, MONITOR_REFRESH = 0;
// Values of s->msr_done. RESULT_OPEN lets complete() copy the whole block into the record.
// RESULT_IN_RECORD, set by complete() or by refresh_record(), makes complete() return at once, so
// the record is finished at most once per page opening.
constexpr uint8_t RESULT_OPEN = 0, RESULT_IN_RECORD = 1;

// Kept at namespace scope so result_data() can compare each new kind with it and restart only when
// the kind actually changed.
uint8_t kind_at_start;  // the clamp kind page 52 (re)started the measurement with

void open_main(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    mgr_show_debug_widget(ctx);
    clamp_fill_record(ctx);
    s->error_msg = 0;
    clamp_keys(ctx, s->limit_enable2 & CLAMP_ALARM_BIT);
    gui_set_icon(CLAMP_ICON, nullptr, "");
    gui_show_widget(CLAMP_ICON, 0);
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    line_voltage_monitor(MONITOR_FIRST, ctx);
    // Monitoring is restarted when a restart was requested or when the sequence is in any state
    // but monitoring. Coming back to 51 while already monitoring leaves the running acquisition
    // alone.
    if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
        s->seq_state = seq::start_monitor;
        // Function 0 is the monitoring acquisition; open_result() sets CLAMP_ACQ_FUNCTION instead
        // before starting a measurement.
        s->prm_acq.iv_function = 0;
        mgr_msr_step(ctx);
    }
    s->restart_monitor = 0;
    gui_show_widget(CLAMP_ARROWS, 0);
}

// Copies exactly six bytes of the ratio text into the eight-byte buffer that the CLAMP_RATIO label
// displays.
void show_ratio(uint8_t code) {
    memcpy(clamp_ratio_buffer, clamp_ratio_text(code), 6);
}

void open_result(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    bool debug = s->setup_values.debug != 0;
    mgr_show_debug_widget(ctx);
    clamp_fill_record(ctx);
    mgr_alarm_tone(ctx, 0);
    r->label = -1;
    clamp_keys(ctx, s->limit_enable2 & CLAMP_ALARM_BIT);
    gui_set_icon(CLAMP_ICON, nullptr, "");
    clamp_compute(1, ctx);
    // clamp_range() writes the ratio code into prm_acq.iv_clamp, and the parameter block is copied
    // into the record further down. This call must therefore stay before that copy so the stored
    // parameters carry the ratio.
    uint8_t code = clamp_range(s);
    if (debug)
        show_ratio(code);
    else
        gui_show_widget(CLAMP_RATIO, 0);
    // Only while monitoring are res_volt the live terminal voltages, so only then are they kept in
    // the record.
    if (s->seq_state == seq::monitoring)
        memcpy(&r->voltages, &s->res_volt, sizeof s->res_volt);
    // The acquisition function and the parameter copy are set before start_measure is stepped, so
    // the record holds the parameters the measurement runs with.
    s->prm_acq.iv_function = CLAMP_ACQ_FUNCTION;
    memcpy(r->parameters, &s->prm_acq, sizeof(prm_acq));
    s->seq_state = seq::start_measure;
    mgr_msr_step(ctx);
    s->restart_monitor = 0;
    // Baseline for result_data(): a later kind different from this one restarts the measurement
    // with the new ratio.
    kind_at_start = clamp_kind(s);
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    // Marks the reading as not yet in the record, so the memory key or HELP can finish it with
    // complete().
    s->msr_done = RESULT_OPEN;
    gui_show_widget(CLAMP_ARROWS, 0);
    if (!debug)
        gui_show_widget(CLAMP_RATIO, 0);
}

// The words, the R8C registers and the message words of the reading into the record.
void refresh_record(mgr_state *s) {
    // Copies only the 4-byte error, freq and i_rms fields of res_amp, at their offsets, into the
    // record's results. It also puts the clamp kind into byte 0 of the parameter block. Because it
    // sets RESULT_IN_RECORD, a later complete() leaves these partial results as they are.
    test_record *r = s->cur_record;
    r->parameters[0] = clamp_kind(s);
    memcpy(r->results + offsetof(res_amp, error), s->result + offsetof(res_amp, error), 4);
    memcpy(r->results + offsetof(res_amp, freq), s->result + offsetof(res_amp, freq), 4);
    memcpy(r->results + offsetof(res_amp, i_rms), s->result + offsetof(res_amp, i_rms), 4);
    s->msr_done = RESULT_IN_RECORD;
    memcpy(r->r8c_registers, s->r8c_regs, REC_R8C_SIZE);
    r->error_word = (int32_t)s->msr_error;
    r->warning_word = (int32_t)s->msr_warning;
    r->info_message = s->info_msg;
    r->error_message = s->error_msg;
}

// The whole result into the record, once.
void complete(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // Any call after the first, or after refresh_record(), does nothing.
    if (s->msr_done != RESULT_OPEN)
        return;
    // The measurement is stopped before the copy, so the block copied below is not replaced by a
    // running acquisition.
    s->seq_state = seq::idle;
    mgr_msr_step(ctx);
    test_record *r = s->cur_record;
    memcpy(r->results, s->result, sizeof(res_amp));
    r->error_word = (int32_t)s->msr_error;
    r->warning_word = (int32_t)s->msr_warning;
    r->info_message = s->info_msg;
    r->error_message = s->error_msg;
    memcpy(r->r8c_registers, s->r8c_regs, REC_R8C_SIZE);
    s->msr_done = RESULT_IN_RECORD;
}

void silence(gui_ctx *ctx) {
    mgr_alarm_output(0);
    mgr_alarm_tone(ctx, 0);
}

// TEST released on page 52 silences the alarm and goes to screen 52 again when the voltages are
// ready. Otherwise it switches to monitoring and shows view 95, but only for a judged reading.
void result_released(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    silence(ctx);
    if (mgr_voltages_ready(s)) {
        mgr_goto_screen(ctx, CLAMP_SCREEN_RESULT);
        return;
    }
    // An unjudged reading keeps the page and the measurement as they are.
    if (s->cur_record->pass_mark[0] == MARK_NOT_JUDGED)
        return;
    s->seq_state = seq::start_monitor;
    s->prm_acq.iv_function = 0;
    mgr_msr_step(ctx);
    mgr_goto_screen(ctx, CLAMP_SCREEN_VIEW_RESULT);
}

void result_data(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // The sequence is stepped on every memory event, even when no new current block has arrived.
    mgr_msr_step(ctx);
    measure_debug_text(ctx);
    // Nothing is computed while only monitoring or when no new res_amp block is flagged.
    if (s->seq_state == seq::monitoring || !(s->data_fresh & FRESH_AMP))
        return;
    // Clears the flag so the same block is computed only once; the cast keeps the complemented
    // mask in 16 bits.
    s->data_fresh &= (uint16_t)~FRESH_AMP;
    uint8_t kind = clamp_kind(s);
    // Kind 0 or 1 means no clamp, the same test clamp_start() uses to refuse a start.
    if (kind > 1) {
        clamp_compute(0, ctx);
        // The record is refreshed only during the measuring state, not while the sequence is
        // starting or stopping.
        if (s->seq_state == seq::measuring)
            refresh_record(s);
    }
    // A kind change, including one to kind 0 or 1, shows the new ratio, restarts the measurement,
    // resets the icon to unjudged and repaints the screen.
    if (kind != kind_at_start) {
        show_ratio(clamp_range(s));
        gui_set_text(CLAMP_RATIO, clamp_ratio_buffer);
        s->seq_state = seq::start_measure;
        mgr_msr_step(ctx);
        clamp_compute(1, ctx);
        gui_set_icon(CLAMP_ICON, &clamp_unjudged, "");
        gui_repaint_screen(ctx);
        kind_at_start = kind;
    }
}

}  // namespace

// Kind above 1 opens page 52. Otherwise the error pop-up opens over the current screen with
// CLAMP_MSG_NONE as its message.
void clamp_start(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (clamp_kind(s) > 1) {
        mgr_goto_screen(ctx, CLAMP_SCREEN_RESULT);
        return;
    }
    s->error_msg = CLAMP_MSG_NONE;
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
}

int clamp_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_main(ctx); return 0;
    case GUI_KEY_SOFT1 + 2: mgr_goto_screen(ctx, CLAMP_SCREEN_ALARM); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, 0); return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    case GUI_KEY_TEST:
        // TEST does nothing until the terminal voltages are ready.
        if (mgr_voltages_ready(s))
            clamp_start(ctx);
        return 0;
    default: break;
    }
    // Only a no-key event accepted by measure_mem_event() goes on to refresh the monitor.
    if (code != GUI_NO_KEY || !measure_mem_event(ctx, flags))
        return 0;
    mgr_msr_step(ctx);
    // The voltage rows are redrawn only when mgr_take_voltages() reports a new block.
    if (mgr_take_voltages(s))
        line_voltage_monitor(MONITOR_REFRESH, ctx);
    measure_debug_text(ctx);
    return 0;
}

int clamp_result_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_result(ctx); return 0;
    case GUI_KEY_SOFT1 + 2:
        // The alarm page cannot be opened during a running measurement; any other non-monitoring
        // state is stopped first.
        if (s->seq_state == seq::measuring)
            return 0;
        silence(ctx);
        if (s->seq_state != seq::monitoring) {
            s->seq_state = seq::idle;
            mgr_msr_step(ctx);
        }
        mgr_goto_screen(ctx, CLAMP_SCREEN_ALARM);
        return 0;
    case GUI_KEY_SOFT1 + 3:
        silence(ctx);
        // The result is finished before the memory page opens; argument 1 is the same value the
        // record views pass for a stored record.
        complete(ctx);
        mgr_enter_memory(ctx, 1);
        return 0;
    case GUI_KEY_OK:
        silence(ctx);
        // mgr_debug_goto_screen() is tried only once the result is in the record. When it is not
        // tried or returns false, the page goes back to screen 51.
        if (!(s->msr_done != RESULT_OPEN && mgr_debug_goto_screen(ctx, CLAMP_SCREEN_VIEW_RESULT)))
            mgr_goto_screen(ctx, CLAMP_SCREEN_MAIN);
        return 0;
    case GUI_KEY_HELP:
        if (s->seq_state == seq::measuring)
            return 0;
        mgr_alarm_tone(ctx, 0);
        complete(ctx);
        gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
        // After HELP closes, the GUI returns to view 95 rather than page 52.
        ctx->return_screen = CLAMP_SCREEN_VIEW_RESULT;
        return 0;
    case GUI_KEY_TEST: result_released(ctx); return 0;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN:
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        alarm_tone_on = 0;  // the next judged reading asks for its tone again
        return 0;
    default: break;
    }
    if (code == GUI_NO_KEY && measure_mem_event(ctx, flags))
        result_data(ctx);
    return 0;
}

}  // namespace korvex
