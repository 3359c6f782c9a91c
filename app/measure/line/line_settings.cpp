// line_settings.cpp - the line position's settings menu (33) and its network-voltage page
// (34). The menu leads to the smoothing page 74 (shared with the loop position), to page 34
// and to the line limit page 35.
#include "measure/line/drop_screens.h"
#include "measure/line/line_result.h"
#include "measure/line/line_screens.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_screens.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"

namespace korvex {

namespace {

// Page 34 leaves to the settings of the screens the line position shows.
void leave_network(gui_ctx *ctx) {
    const mgr_state *s = ctx->state;
    unom_edit_choice = -1;  // the page's choice is no longer edited
    bool drop = s->drop_option && s->setup_values.zidv_toggle == 1;
    mgr_goto_screen(ctx, drop ? SCREEN_DROP_SETTINGS : SCREEN_LINE_SETTINGS);
}

}  // namespace

int line_settings_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
        loop_smoothing_key(s->prm_loop.iv_smoothvalue);
        gui_set_softkey(LOOP_KEY_LEADS, &drop_key_uref, "");
        gui_set_softkey(LOOP_KEY_SETTINGS,
                        line_limit_mode(s) == LIMIT_NONE ? &key_alarm_off : &key_alarm_on, "");
        gui_set_softkey(MEMORY_KEY, &mgr_key_exit, "");
        return 0;
    case GUI_KEY_SOFT1: mgr_goto_screen(ctx, SCREEN_LOOP_SMOOTHING); return 0;
    case GUI_KEY_SOFT1 + 1: mgr_goto_screen(ctx, SCREEN_LINE_NETWORK); return 0;
    case GUI_KEY_SOFT1 + 2: mgr_goto_screen(ctx, SCREEN_LINE_LIMITS); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_goto_main_screen(ctx); return 0;
    default: return 0;
    }
}

int line_network_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        for (int32_t key = 1; key <= 3; key++)
            gui_set_softkey(key, &key_blank, "");
        gui_set_softkey(MEMORY_KEY, &mgr_key_exit, "");
        unom_edit_choice = s->iUref < UNOM_CHOICES ? s->iUref : 0;
        mgr_mains_range(s);
        loop_network_bind_items();
        mgr_nominal_voltage(s);
        return 0;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: gui_repaint_screen(ctx); return 0;
    case GUI_KEY_OK:
        mgr_mains_range(s);
        mgr_nominal_voltage(s);
        if ((uint32_t)unom_edit_choice < (uint32_t)UNOM_CHOICES)
            s->iUref = (uint16_t)unom_edit_choice;
        leave_network(ctx);
        return 0;
    case GUI_KEY_SOFT1 + 3: leave_network(ctx); return 0;
    default: return 0;
    }
}

}  // namespace korvex
