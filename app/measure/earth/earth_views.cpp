// earth_views.cpp - the record views of the three-pole earth position: 111 (the probe voltages
// at the start of the test) and 112 (RE, RS, RH and the verdict), for the current result or a
// stored record (label above 0). For the current result TEST runs the pre-test of a new test.
#include <cstring>
#include "measure/earth/earth.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_screens.h"

namespace korvex {

namespace {

// Current results carry a label of -1, set by open_result, so only saved records count as stored.
bool stored(const mgr_state *s) { return s->cur_record->label > 0; }

void record_keys(const test_record *r) {
    // The mode is the parameter byte at iv_mode's offset. The lead key shows on only when lead_on
    // equals 1, while any nonzero limit_on shows the limit key on.
    earth_keys(r->parameters[offsetof(prm_3p, iv_mode)], r->lead_on == 1, r->limit_on != 0);
}

// The keys and events both views share; 1 when the code was handled.
bool common(gui_ctx *ctx, int32_t code, uint32_t flags, uint32_t count, int32_t other_view) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    // The settings keys and memory mode depend on whether this is the current result or a saved
    // record.
    bool current = !stored(s);
    switch (code) {
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, current ? 0 : 1); return true;
    case GUI_KEY_OK:
        if (!mgr_debug_close_message(ctx))
            mgr_goto_main_screen(ctx);
        return true;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return true;
    // For a saved record, TEST only returns to the main screen.
    case GUI_KEY_TEST:
        if (current)
            earth_pretest(ctx, false);
        else
            mgr_goto_main_screen(ctx);
        return true;
    case GUI_KEY_RIGHT: mgr_goto_screen(ctx, other_view); return true;
    default: break;
    }
    // Keys not handled above return false; every event that is not a key returns true.
    if (code != GUI_NO_KEY)
        return false;
    // Checks once, on the fourth tick: a saved record with an error, warning or info word opens
    // the error page back to the memory tree, unless the screen has settled or a record message
    // was shown.
    if ((flags & GUI_EV_TICK) && count == 4) {
        if (s->screen_settled == 0 && !mgr_show_record_message(ctx) && r->label > 0 &&
            (r->error_word != 0 || r->warning_word != 0 || r->info_message != 0))
            earth_error_page(ctx, GUI_SCREEN_MEMORY_TREE);
        return true;
    }
    if (measure_mem_event(ctx, flags)) {
        mgr_msr_step(ctx);
        measure_debug_text(ctx);
    }
    return true;
}

}  // namespace

int earth_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        mgr_show_debug_widget(ctx);
        record_keys(s->cur_record);
        earth_record_voltages(ctx);
        return 0;
    case GUI_KEY_SOFT1:
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2: {
        static const int32_t pages[] = {EARTH_SCREEN_MODE, EARTH_SCREEN_LEAD, EARTH_SCREEN_LIMIT};
        // The settings pages open only for the current result.
        if (!stored(s))
            mgr_goto_screen(ctx, pages[code - GUI_KEY_SOFT1]);
        return 0;
    }
    // LEFT here and RIGHT in common both lead to the result view.
    case GUI_KEY_LEFT: mgr_goto_screen(ctx, EARTH_SCREEN_VIEW_RESULT); return 0;
    default: break;
    }
    common(ctx, code, flags, count, EARTH_SCREEN_VIEW_RESULT);
    return 0;
}

int earth_result_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                               uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        mgr_show_debug_widget(ctx);
        record_keys(s->cur_record);
        // The RS and RH rows follow the mode saved with the record.
        earth_show_rows(s->cur_record->parameters[offsetof(prm_3p, iv_mode)]);
        gui_set_icon(EARTH_ICON, nullptr, "");
        earth_record_compute(ctx);
        return 0;
    case GUI_KEY_SOFT1:
        if (!stored(s))
            mgr_goto_screen(ctx, EARTH_SCREEN_MODE);
        return 0;
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2:
        if (!stored(s)) {
            // Before the lead or limit page opens, the sequencer is put idle if it has not gone
            // past monitor_started.
            if (s->seq_state <= seq::monitor_started) {
                s->seq_state = seq::idle;
                mgr_msr_step(ctx);
            }
            mgr_goto_screen(ctx, code == GUI_KEY_SOFT1 + 1 ? EARTH_SCREEN_LEAD : EARTH_SCREEN_LIMIT);
        }
        return 0;
    case GUI_KEY_LEFT: rec_view_previous(ctx, EARTH_SCREEN_VIEW_MAIN); return 0;
    default: break;
    }
    common(ctx, code, flags, count, EARTH_SCREEN_VIEW_MAIN);
    return 0;
}

}  // namespace korvex
