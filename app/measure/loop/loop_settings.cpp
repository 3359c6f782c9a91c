// loop_settings.cpp - the loop position's settings menu (24) and its small pages: the test
// current (22), smoothing (74, also the line position's) and the network voltage (26).
//
// Each page shows one list; OK stores its choice into the parameter copies of mgr_state (the
// setup store keeps them at power-off), soft key 4 leaves without storing.
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_result.h"
#include "measure/loop/loop_screens.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

constexpr int16_t CURRENTS[] = {6, 9, 12, 0};  // the list's order: 6, 9, 12 mA, high current
constexpr int CURRENT_CHOICES = 4, CURRENT_DEFAULT = 2;
constexpr int16_t SMOOTH_OFF = 1, SMOOTH_ON = 4;
constexpr int32_t ROTARY_LOOP_CODE = 31;

int list_index;  // the index of list 107 on the page in use

bool is_loop_test(const mgr_state *s) {
    return s->prm_loop.iv_function == 0 || s->prm_loop.iv_function == 1;
}

// Back from a settings page: a live record to the loop or earth-by-loop main screen, a stored
// one to the rotary position's main screen.
void go_back(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (s->cur_record->label < 1)
        mgr_goto_screen(ctx, is_loop_test(s) ? SCREEN_LOOP_MAIN : SCREEN_EARTH_MAIN);
    else
        mgr_goto_main_screen(ctx);
}

void repaint_list() { gui_repaint_widget(list_index); }

// Opening a list page: its list's index, soft keys 1-3 blank and the memory key.
void open_list_page(mgr_state *s) {
    list_index = gui_widget_index(PAGE_LIST);
    for (int32_t key = 1; key <= 3; key++)
        gui_set_softkey(key, &key_blank, "");
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
}

}  // namespace

int loop_settings_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: {
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
        int mode = (s->prm_loop.iv_function == 3 || s->prm_loop.iv_function == 4)
                       ? earth_limit_mode(s) : loop_limit_mode(s);
        gui_set_softkey(LOOP_KEY_SETTINGS, mode == LIMIT_NONE ? &key_alarm_off : &key_alarm_on, "");
        loop_smoothing_key(s->prm_loop.iv_smoothvalue);
        gui_set_softkey(LOOP_KEY_LEADS, &key_blank, "");
        return 0;
    }
    case GUI_KEY_SOFT1: mgr_goto_screen(ctx, SCREEN_LOOP_SMOOTHING); return 0;
    case GUI_KEY_SOFT1 + 1: mgr_goto_screen(ctx, SCREEN_LOOP_NETWORK); return 0;
    case GUI_KEY_SOFT1 + 2:
        mgr_goto_screen(ctx, is_loop_test(s) ? SCREEN_LOOP_LIMITS : SCREEN_EARTH_LIMITS);
        return 0;
    case GUI_KEY_SOFT1 + 3: go_back(ctx); return 0;
    default: return 0;
    }
}

int loop_current_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        open_list_page(s);
        loop_page_choice = CURRENT_DEFAULT;
        for (int i = 0; i < CURRENT_CHOICES; i++)
            if (CURRENTS[i] == s->prm_loop.iv_current)
                loop_page_choice = i;
        return 0;
    case GUI_KEY_OK:
        if ((uint32_t)loop_page_choice < (uint32_t)CURRENT_CHOICES)
            s->prm_loop.iv_current = CURRENTS[loop_page_choice];
        go_back(ctx);
        return 0;
    case GUI_KEY_SOFT1 + 3: go_back(ctx); return 0;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: repaint_list(); return 0;
    case GUI_KEY_LEFT: mgr_focus_prev(ctx); return 0;
    case GUI_KEY_RIGHT: mgr_focus_next(ctx); return 0;
    default: return 0;
    }
}

int loop_smoothing_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    int32_t back = s->rotary_code == ROTARY_LOOP_CODE ? SCREEN_LOOP_SETTINGS : SCREEN_LINE_SETTINGS;
    switch (code) {
    case GUI_OPEN:
        open_list_page(s);
        loop_page_choice = s->prm_loop.iv_smoothvalue < 2 ? 0 : 1;
        return 0;
    case GUI_KEY_OK:
        s->prm_loop.iv_smoothvalue = loop_page_choice == 0 ? SMOOTH_OFF : SMOOTH_ON;
        mgr_goto_screen(ctx, back);
        return 0;
    case GUI_KEY_SOFT1 + 3: mgr_goto_screen(ctx, back); return 0;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: repaint_list(); return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    default: return 0;
    }
}

int loop_network_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        open_list_page(s);
        unom_edit_choice = s->iUref < UNOM_CHOICES ? s->iUref : 0;
        mgr_mains_range(s);
        loop_network_bind_items();
        mgr_nominal_voltage(s);
        return 0;
    case GUI_KEY_OK:
        mgr_mains_range(s);
        mgr_nominal_voltage(s);
        if ((uint32_t)unom_edit_choice < (uint32_t)UNOM_CHOICES)
            s->iUref = (uint16_t)unom_edit_choice;
        unom_edit_choice = -1;
        mgr_goto_screen(ctx, SCREEN_LOOP_SETTINGS);
        return 0;
    case GUI_KEY_SOFT1 + 3:
        unom_edit_choice = -1;  // what was chosen here is not kept
        mgr_goto_screen(ctx, SCREEN_LOOP_SETTINGS);
        return 0;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: gui_repaint_screen(ctx); return 0;
    default: return 0;
    }
}

}  // namespace korvex
