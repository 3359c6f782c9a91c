// mgr_screens.cpp - switching screens with the manager's bookkeeping, the focus moves, the main
// screen of the rotary position, the record view of the current record, the touch-voltage
// limit, the debug log's size guard and the debug shortcuts.
#include "gui/gui_screen.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"
#include "ulib/syscalls.h"

namespace korvex {

void mgr_goto_screen(gui_ctx *ctx, int32_t screen) {
    mgr_state *s = ctx->state;
    s->screen_settled = 0;
    s->screen_events = 0;
    s->popup_block = 0;
    gui_switch_screen(ctx, screen);
}

void mgr_focus_next(gui_ctx *) {
    if (!gui_edit_active())
        gui_focus(gui_next_focusable());
}

void mgr_focus_prev(gui_ctx *) {
    if (!gui_edit_active())
        gui_focus(gui_prev_focusable());
}

float mgr_ul_limit(const mgr_state *s) {
    static const float limits[] = {25.0f, 50.0f, 65.0f};
    return s->UlCode >= 0 && s->UlCode <= 2 ? limits[s->UlCode] : 50.0f;
}

int32_t mgr_main_screen(gui_ctx *ctx) {
    const mgr_state *s = ctx->state;
    static const int32_t screens[] = {73, 3, 11, 15, 21, 32, 83, 37, 51, 53, 55, 59};
    int32_t code = s->rotary_code;
    if (code == ROTARY_LINE && s->drop_option && s->setup_values.zidv_toggle)
        return 128;
    if (code >= ROTARY_OFF && code < ROTARY_SETUP)
        return screens[code - ROTARY_OFF];
    gui_set_initial_focus(6);
    return 62;
}

// The memory key's fill is taken before the main screen opens, and drawn by the main screen as
// it opens: the screen left keeps its own soft key 4 (the memory screens' exit key shares its
// picture with their other keys, and would show the memory key's on the next visit).
void mgr_goto_main_screen(gui_ctx *ctx) {
    int32_t screen = mgr_main_screen(ctx);
    if (screen < 1 || screen >= GUI_SCREEN_COUNT)
        return;
    mgr_show_memory_key(ctx->state, MEMORY_KEY_CAPTION);
    mgr_goto_screen(ctx, screen);
}

int mgr_show_record_message(gui_ctx *ctx) {
    const test_record *r = ctx->state->cur_record;
    if (r->info_message == 0 && r->error_message == 0)
        return 0;
    gui_set_modal(ctx, GUI_MODAL_OVERLAY);
    msg_show_pending(ctx);
    return 1;
}

void mgr_log_guard(mgr_state *s) {
    if (s->log_fd < 0)
        return;
    if (lseek(s->log_fd, 0, 1) > LOG_SIZE_MAX) {
        close(s->log_fd);
        s->log_fd = -1;
    }
}

void mgr_goto_record_view(gui_ctx *ctx) {
    if (ctx->state->cur_record->label < 1) {
        mgr_goto_main_screen(ctx);
        return;
    }
    const rec_type_screen_row *row = rec_type_screens(ctx);
    if (row)
        mgr_goto_screen(ctx, row->view_screen);
}

static bool mgr_debug_popup(gui_ctx *ctx) {
    return ctx->modal_mode != GUI_MODAL_NONE && ctx->state->setup_values.debug;
}

int16_t mgr_debug_goto_screen(gui_ctx *ctx, int32_t screen) {
    if (!mgr_debug_popup(ctx))
        return 0;
    mgr_goto_screen(ctx, screen);
    ctx->state->popup_block = 1;
    return 1;
}

int16_t mgr_debug_close_message(gui_ctx *ctx) {
    if (!mgr_debug_popup(ctx))
        return 0;
    ctx->state->popup_block = 1;
    gui_set_modal(ctx, GUI_MODAL_NONE);
    gui_repaint_screen(ctx);
    return 1;
}

}  // namespace korvex
