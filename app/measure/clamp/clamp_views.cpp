// clamp_views.cpp - the record views of the clamp position: 95 (the reading of page 52, its
// verdict and ratio) and 96 (the terminal voltages of screen 51), for the current result or a
// stored record (label above 0). Opening 95 restarts voltage monitoring.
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

// Tick count at which an unsettled view shows the record's message.
constexpr uint32_t MESSAGE_TICK = 4;

// open_result() gives the current result label -1 and cont_fill_record() gives label 0. Only a
// label above 0 counts as a stored record here.
bool stored(const mgr_state *s) { return s->cur_record->label > 0; }

// The keys and events both views share; alarm_off: the memory key and TEST switch the alarm
// output off first.
void common(gui_ctx *ctx, int32_t code, uint32_t flags, uint32_t count, bool alarm_off) {
    // The alarm page is reachable only for the current result. For a stored record, TEST leaves
    // for the main screen instead of starting a test.
    mgr_state *s = ctx->state;
    bool current = !stored(s);
    switch (code) {
    case GUI_KEY_SOFT1 + 2:
        if (current) {
            if (s->seq_state != seq::monitoring) {
                s->seq_state = seq::idle;
                mgr_msr_step(ctx);
            }
            mgr_goto_screen(ctx, CLAMP_SCREEN_ALARM);
        }
        return;
    case GUI_KEY_SOFT1 + 3:
        if (alarm_off)
            mgr_alarm_output(0);
        // The memory page is told 0 for the current result and 1 for a stored record.
        mgr_enter_memory(ctx, current ? 0 : 1);
        return;
    case GUI_KEY_OK:
        if (!mgr_debug_close_message(ctx))
            mgr_goto_main_screen(ctx);
        return;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return;
    case GUI_KEY_TEST:
        if (alarm_off)
            mgr_alarm_output(0);
        if (!current)
            mgr_goto_main_screen(ctx);
        else if (mgr_voltages_ready(s))
            clamp_start(ctx);
        return;
    default: break;
    }
    if (code != GUI_NO_KEY)
        return;
    // At tick MESSAGE_TICK the record message appears once, unless the screen has already settled;
    // that tick skips the memory-event handling.
    if ((flags & GUI_EV_TICK) && count == MESSAGE_TICK) {
        if (s->screen_settled == 0)
            mgr_show_record_message(ctx);
        return;
    }
    if (measure_mem_event(ctx, flags)) {
        mgr_msr_step(ctx);
        measure_debug_text(ctx);
    }
}

}  // namespace

int clamp_result_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                               uint32_t count) {
    mgr_state *s = ctx->state;
    const test_record *r = s->cur_record;
    switch (code) {
    case GUI_OPEN:
        mgr_alarm_tone(ctx, 0);
        clamp_keys(ctx, r->limit_on != 0);
        gui_set_icon(CLAMP_ICON, nullptr, "");
        mgr_show_debug_widget(ctx);
        clamp_record_compute(ctx);
        // The ratio shown is the code clamp_range() put into the parameter block before
        // open_result() copied it into the record.
        memcpy(clamp_ratio_buffer, clamp_ratio_text(r->parameters[offsetof(prm_acq, iv_clamp)]), 6);
        mgr_msr_step(ctx);
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        if (!s->setup_values.debug)
            gui_show_widget(CLAMP_RATIO, 0);
        // Opening view 95 always leaves the instrument monitoring, so TEST can start a new test
        // from here.
        if (s->seq_state != seq::monitoring) {
            s->seq_state = seq::start_monitor;
            s->prm_acq.iv_function = 0;
            mgr_msr_step(ctx);
        }
        return 0;
    // The arrow keys toggle between views 95 and 96.
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT: mgr_goto_screen(ctx, CLAMP_SCREEN_VIEW_MAIN); return 0;
    default: break;
    }
    // View 95 switches the alarm output off before the memory key or TEST act.
    common(ctx, code, flags, count, true);
    return 0;
}

int clamp_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        clamp_keys(ctx, s->cur_record->limit_on != 0);
        mgr_show_debug_widget(ctx);
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        // The voltage rows come from the record's voltage block, not from the live acquisition.
        line_record_voltages(ctx);
        return 0;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT: mgr_goto_screen(ctx, CLAMP_SCREEN_VIEW_RESULT); return 0;
    default: break;
    }
    // View 96 leaves the alarm output as it is for the memory key and TEST.
    common(ctx, code, flags, count, false);
    return 0;
}

}  // namespace korvex
