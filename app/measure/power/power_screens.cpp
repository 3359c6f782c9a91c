// power_screens.cpp - the power main screen (55), the network-type page (57) and the result
// page (58).
//
// Screen 55 monitors the terminal voltages; TEST checks them and the clamp and opens page 58,
// which starts the measurement and judges, shows and records every res_watt block until a key
// leaves it. The waveform key opens page 56 after its own checks.
#include <cstring>
#include "measure/clamp/clamp.h"
#include "measure/power/power.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// Switches the acquisition to the monitoring function and moves the sequence on at once.
void start_monitor(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->prm_acq.iv_function = POWER_FUNCTION_MONITOR;
    s->seq_state = seq::start_monitor;
    mgr_msr_step(ctx);
}

void stop(gui_ctx *ctx) {
    ctx->state->seq_state = seq::idle;
    mgr_msr_step(ctx);
}

// Order matters: the record is prepared before the keys, the voltages are blanked, and monitoring
// restarts only if it was asked for or is not already running. The restart flag is then cleared
// either way.
void open_main(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    mgr_show_debug_widget(ctx);
    gui_set_icon(POWER_ICON, nullptr, "");
    s->error_msg = 0;
    power_prepare_record(ctx);
    power_keys(s->prm_acq.iv_triphase);
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    power_voltage_monitor(1, ctx);
    gui_show_widget(POWER_ARROWS, 0);
    clamp_range(s);
    if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
        s->prm_acq.iv_trace_out = 0;
        start_monitor(ctx);
    }
    s->restart_monitor = 0;
}

// Nothing happens until voltages are available. Page 58 starts the measurement itself when it
// opens.
void main_test(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (!mgr_voltages_ready(s))
        return;
    int16_t code = power_test_check(s, false, false);
    if (code != 0) {
        power_message(ctx, code);
        return;
    }
    s->prm_acq.iv_trace_out = 0;
    mgr_goto_screen(ctx, POWER_SCREEN_RESULT);
}

// Ignored for a stored record (label above 0) or before voltages arrive. Otherwise it starts
// measuring with the curves switched on, then opens page 56.
void main_wave(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (s->cur_record->label > 0 || !mgr_voltages_ready(s))
        return;
    int16_t code = power_wave_check(s);
    if (code != 0) {
        power_message(ctx, code);
        return;
    }
    s->prm_acq.iv_function = POWER_FUNCTION_MEASURE;
    s->prm_acq.iv_trace_out = 1;
    s->seq_state = seq::start_measure;
    mgr_msr_step(ctx);
    mgr_goto_screen(ctx, POWER_SCREEN_WAVE);
}

// Page 58's setup runs in this order: placeholders, then the voltages copied into the record only
// if monitoring was still running, then prepare_record, which clears error_msg and sets label 0.
void open_result(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    mgr_show_debug_widget(ctx);
    power_keys(s->prm_acq.iv_triphase);
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    gui_set_icon(POWER_WARNING, nullptr, "");
    power_compute(1, ctx);
    if (s->seq_state == seq::monitoring)
        memcpy(&r->voltages, &s->res_volt, sizeof s->res_volt);
    r->ul_code = s->UlCode;
    clamp_range(s);
    gui_show_widget(POWER_ARROWS, 0);
    s->prm_acq.iv_trace_out = 0;
    s->prm_acq.iv_function = POWER_FUNCTION_MEASURE;
    power_prepare_record(ctx);
    // Set after prepare_record so that it is kept. The label -1 marks an unsaved result, and the
    // views' stored() treats it as not stored.
    r->label = -1;
    s->seq_state = seq::start_measure;
    mgr_msr_step(ctx);
    // Cleared after the step, so a result only counts as done once power_fill_record runs again.
    s->msr_done = 0;
}

// The sequence is stepped before and after. The fresh-watt flag is cleared before use, so each
// block is handled once. Blocks are computed unless idle and recorded only while measuring.
void result_data(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    mgr_msr_step(ctx);
    if (s->seq_state != seq::monitoring && (s->data_fresh & FRESH_WATT)) {
        s->data_fresh &= (uint16_t)~FRESH_WATT;
        if (s->seq_state != seq::idle)
            power_compute(0, ctx);
        if (s->seq_state == seq::measuring)
            power_fill_record(s, true);
    }
    mgr_msr_step(ctx);
    measure_debug_text(ctx);
}

}  // namespace

// Key codes are handled first. Other events fall through to monitoring only when the code is
// GUI_NO_KEY and measure_mem_event accepts the flags.
int power_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_main(ctx); return 0;
    case GUI_KEY_SOFT1:
        s->prm_acq.iv_trace_out = 0;
        mgr_goto_screen(ctx, POWER_SCREEN_NETWORK);
        return 0;
    case GUI_KEY_SOFT1 + 1: main_wave(ctx); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, 0); return 0;
    case GUI_KEY_TEST: main_test(ctx); return 0;
    case GUI_KEY_HELP:
        s->prm_acq.iv_trace_out = 0;
        power_help(ctx);
        return 0;
    default: break;
    }
    if (code != GUI_NO_KEY || !measure_mem_event(ctx, flags))
        return 0;
    mgr_msr_step(ctx);
    if (mgr_take_voltages(s))
        power_voltage_monitor(0, ctx);
    measure_debug_text(ctx);
    return 0;
}

// power_choice 1 means three-phase. Up and down only repaint the choice widget. OK writes the
// choice back, while softkey 4 leaves for screen 55 without writing it.
int power_network_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
        power_choice = s->prm_acq.iv_triphase ? 1 : 0;
        return 0;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: gui_repaint_widget(gui_widget_index(POWER_CHOICE)); return 0;
    case GUI_KEY_OK:
        s->prm_acq.iv_triphase = (uint8_t)(power_choice ? 1 : 0);
        mgr_goto_main_screen(ctx);
        return 0;
    case GUI_KEY_SOFT1 + 3: mgr_goto_screen(ctx, POWER_SCREEN_MAIN); return 0;
    default: return 0;
    }
}

int power_result_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_result(ctx); return 0;
    case GUI_KEY_SOFT1:
        s->prm_acq.iv_trace_out = 0;
        mgr_goto_screen(ctx, POWER_SCREEN_NETWORK);
        return 0;
    case GUI_KEY_SOFT1 + 1: mgr_goto_screen(ctx, POWER_SCREEN_WAVE); return 0;
    // If no block has been recorded yet, the sequence is stopped and the record filled with the
    // R8C registers before memory opens.
    case GUI_KEY_SOFT1 + 3:
        if (s->msr_done == 0) {
            stop(ctx);
            power_fill_record(s, true);
        }
        mgr_enter_memory(ctx, 1);
        return 0;
    // Goes to screen 55 unless a result exists and the debug jump to view 109 succeeds.
    case GUI_KEY_OK:
        if (!(s->msr_done != 0 && mgr_debug_goto_screen(ctx, POWER_SCREEN_VIEW_RESULT)))
            mgr_goto_screen(ctx, POWER_SCREEN_MAIN);
        return 0;
    // In debug mode with a result, monitoring restarts and view 109 opens. Otherwise TEST returns
    // to screen 55.
    case GUI_KEY_TEST:
        if (s->msr_done == 1 && s->setup_values.debug) {
            start_monitor(ctx);
            mgr_goto_screen(ctx, POWER_SCREEN_VIEW_RESULT);
        } else {
            mgr_goto_screen(ctx, POWER_SCREEN_MAIN);
        }
        return 0;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        if (s->msr_done == 1 && s->setup_values.debug) {
            stop(ctx);
            mgr_goto_screen(ctx, POWER_SCREEN_VIEW_MAIN);
        }
        return 0;
    // Acts only when not measuring and a result exists. The record is filled without the R8C
    // registers, and view 109 is set as the screen to return to after help.
    case GUI_KEY_HELP:
        if (s->seq_state != seq::measuring && s->msr_done != 0) {
            stop(ctx);
            power_fill_record(s, false);
            power_help(ctx);
            ctx->return_screen = POWER_SCREEN_VIEW_RESULT;
        }
        return 0;
    default: break;
    }
    if (code != GUI_NO_KEY)
        return 0;
    // Ticks only refresh the clamp range.
    if (flags & GUI_EV_TICK) {
        clamp_range(s);
        return 0;
    }
    if (measure_mem_event(ctx, flags))
        result_data(ctx);
    return 0;
}

}  // namespace korvex
