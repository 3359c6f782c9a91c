// phrot_views.cpp - the record views of the phase-rotation position: 124 (the three voltages
// of screen 53) and 125 (the rotation picture and the RMS voltages of page 54), for the current
// result or a stored record (label above 0).
#include "measure/phrot/phrot.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_screens.h"

namespace korvex {

namespace {

// Tick count at which a stored record's messages are checked, once per opening.
constexpr uint32_t MESSAGE_TICK = 4;

// Only a saved record has a label above 0; the current result carries 0 or −1.
bool stored(const mgr_state *s) { return s->cur_record->label > 0; }

// The keys and events both views share.
void common(gui_ctx *ctx, int32_t code, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    const test_record *r = s->cur_record;
    switch (code) {
    // Memory is entered with 1 for a stored record and 0 for the current result, matching the main
    // screen's recall and page 54's store.
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, stored(s) ? 1 : 0); return;
    case GUI_KEY_OK:
        // OK closes an open debug message first; only otherwise does it return to the main screen.
        if (!mgr_debug_close_message(ctx))
            mgr_goto_main_screen(ctx);
        return;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return;
    default: break;
    }
    if (code != GUI_NO_KEY)
        return;
    if ((flags & GUI_EV_TICK) && count == MESSAGE_TICK) {
        // An error page opens only for a stored record with an error, a warning or an info
        // message, only when the screen is not settled, and only if no record message was already
        // shown. Leaving it goes to the memory tree.
        if (s->screen_settled == 0 && !mgr_show_record_message(ctx) && stored(s) &&
            (r->error_word != 0 || r->warning_word != 0 || r->info_message != 0)) {
            gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
            ctx->return_screen = GUI_SCREEN_MEMORY_TREE;
        }
        return;
    }
    // Outside that tick, the sequencing keeps stepping, so the measurement runs on behind the
    // views.
    if (measure_mem_event(ctx, flags)) {
        mgr_msr_step(ctx);
        measure_debug_text(ctx);
    }
}

}  // namespace

int phrot_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        mgr_show_debug_widget(ctx);
        phrot_keys();
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        phrot_record_voltages(ctx);
        return 0;
    case GUI_KEY_LEFT:
    // Both arrows lead to view 125, the only other view.
    case GUI_KEY_RIGHT: mgr_goto_screen(ctx, PHROT_SCREEN_VIEW_RESULT); return 0;
    case GUI_KEY_TEST:
        // For a stored record, TEST only returns to the main screen; otherwise it tests as screen
        // 53 does.
        if (stored(s))
            mgr_goto_main_screen(ctx);
        else if (phrot_voltage_in(s))
            phrot_test(ctx);
        return 0;
    default: break;
    }
    common(ctx, code, flags, count);
    return 0;
}

int phrot_result_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                               uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        mgr_show_debug_widget(ctx);
        phrot_keys();
        gui_set_icon(PHROT_PICTURE, nullptr, "");
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        phrot_record_compute(ctx);
        return 0;
    // The right arrow does nothing here, since 125 is the last view.
    case GUI_KEY_LEFT: rec_view_previous(ctx, PHROT_SCREEN_VIEW_RESULT); return 0;
    case GUI_KEY_RIGHT: return 0;
    case GUI_KEY_TEST:
        if (stored(s))
            mgr_goto_main_screen(ctx);
        else if (mgr_voltages_ready(s))
            phrot_test(ctx);
        return 0;
    default: break;
    }
    common(ctx, code, flags, count);
    return 0;
}

}  // namespace korvex
