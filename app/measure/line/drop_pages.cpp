// drop_pages.cpp - the voltage-drop settings menu 131 and the drop limit page 132.
//
// Page 131 leads to the protective device (136, whose rating is In of the drop), the network
// voltage (34) and the limit (132); those pages return here while the line position shows the
// voltage-drop screens. Page 132 chooses no limit or a limit from 0 to 40 % in steps of
// 0.25 %: the arrows wrap between 40.00 and 00.00, OK keeps the value (capped at 40 %) and soft
// key 4 leaves without keeping it.
#include <cstdlib>
#include "gui/gui_widget.h"
#include "measure/line/drop_result.h"
#include "measure/line/drop_screens.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/pdt_table.h"
#include "mgr/mgr_helpers.h"
#include "mgr/sbar.h"
#include "ulib/format.h"

namespace korvex {

namespace {

constexpr int32_t SCREEN_DEVICE = 136, SCREEN_NETWORK = 34;
constexpr uint8_t DROP_LIMIT_BIT = 1u << 3;

int index_list = -1, index_edit = -1;

// A limit kept within 0 to 40 %; anything else (not a number included) is 0.
float limit_bounded(float v) {
    if (!(v >= 0))
        return 0;
    return v > DROP_LIMIT_MAX ? DROP_LIMIT_MAX : v;
}

float text_value() { return (float)strtod(drop_limit_state.text, nullptr); }

void open_settings(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    drop_show_in_key(s);
    gui_set_softkey(LOOP_KEY_LEADS, &drop_key_uref, "");
    gui_set_softkey(LOOP_KEY_SETTINGS, drop_limit_on(s) ? &key_alarm_on : &key_alarm_off, "");
    gui_set_softkey(MEMORY_KEY, &mgr_key_exit, "");
}

void open_limit(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    drop_limit_page &p = drop_limit_state;
    p.choice = drop_limit_on(s) ? 1 : 0;
    s->page_value = (int16_t)p.choice;
    for (int32_t key = LOOP_KEY_CURRENT; key <= LOOP_KEY_SETTINGS; key++)
        gui_set_softkey(key, &key_blank, "");
    gui_set_softkey(MEMORY_KEY, &mgr_key_exit, "");
    index_edit = gui_widget_index(PAGE_EDIT);
    index_list = gui_widget_index(PAGE_LIST);
    drop_limit_text(s->dropAlarm);
    drop_limit_show();
    p.value = text_value();
}

// Up and down, after the focused list or edit field took the key. A new choice by the down key
// moves on to the value it shows.
void limit_arrow(gui_ctx *ctx, float step) {
    mgr_state *s = ctx->state;
    drop_limit_page &p = drop_limit_state;
    int focused = gui_focused_index();
    if (focused >= 0 && focused == index_list) {
        if (p.choice == s->page_value)
            return;
        drop_limit_show();
        gui_focus(step < 0 && p.choice == 1 && index_edit >= 0 ? index_edit : index_list);
        gui_repaint_screen(ctx);
        s->page_value = (int16_t)p.choice;
    } else if (focused >= 0 && focused == index_edit) {
        float v = p.value + step;
        if (v > DROP_LIMIT_MAX)
            v = 0;
        else if (v < 0)
            v = DROP_LIMIT_MAX;
        p.value = v;
        drop_limit_text(v);
        // The field holds the digit under its caret: the one of the new text.
        int32_t caret = gui_edit.word[GUI_EDIT_CURSOR];
        if (caret >= 0 && caret < DROP_LIMIT_TEXT_LENGTH && p.text[caret] >= '0' &&
            p.text[caret] <= '9')
            gui_edit.word[GUI_EDIT_INDEX] = p.text[caret] - '0';
        gui_repaint_widget(index_edit);
    }
}

void limit_ok(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    drop_limit_page &p = drop_limit_state;
    s->limit_enable2 = (uint8_t)(p.choice == 1 ? s->limit_enable2 | DROP_LIMIT_BIT
                                               : s->limit_enable2 & ~DROP_LIMIT_BIT);
    p.value = limit_bounded(text_value());
    s->dropAlarm = p.value;
    mgr_goto_screen(ctx, SCREEN_DROP_SETTINGS);
    sbar_invalidate_alarm();
}

}  // namespace

void drop_show_in_key(const mgr_state *s) {
    uint32_t r = pdt_rating(s);
    char caption[12];
    const char *format = r <= 9 ? " %uA " : r <= 99 ? " %u A" : r <= 999 ? "%u A" : "%uA";
    snprintf(caption, sizeof caption, format, (unsigned)r);
    gui_set_softkey(LOOP_KEY_CURRENT, &key_fuse_in, caption);
}

void drop_limit_text(float value) {
    snprintf(drop_limit_state.text, DROP_LIMIT_TEXT_LENGTH + 1, "%05.2f",
             (double)limit_bounded(value));
}

void drop_limit_show() {
    int on = drop_limit_state.choice == 1;
    gui_show_widget(PAGE_EDIT, on);
    gui_show_widget(DROP_LIMIT_SIGN, on);
}

int drop_settings_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    switch (code) {
    case GUI_OPEN: open_settings(ctx); break;
    case GUI_KEY_SOFT1: mgr_goto_screen(ctx, SCREEN_DEVICE); break;
    case GUI_KEY_SOFT1 + 1: mgr_goto_screen(ctx, SCREEN_NETWORK); break;
    case GUI_KEY_SOFT1 + 2: mgr_goto_screen(ctx, SCREEN_DROP_LIMIT); break;
    case GUI_KEY_SOFT1 + 3: mgr_goto_main_screen(ctx); break;
    default: break;
    }
    return 0;
}

int drop_limit_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    switch (code) {
    case GUI_OPEN: open_limit(ctx); break;
    case GUI_KEY_UP: limit_arrow(ctx, DROP_LIMIT_STEP); break;
    case GUI_KEY_DOWN: limit_arrow(ctx, -DROP_LIMIT_STEP); break;
    case GUI_KEY_OK: limit_ok(ctx); break;
    case GUI_KEY_SOFT1 + 3: mgr_goto_screen(ctx, SCREEN_DROP_SETTINGS); break;
    case GUI_KEY_LEFT: mgr_focus_prev(ctx); break;
    case GUI_KEY_RIGHT: mgr_focus_next(ctx); break;
    default: break;
    }
    return 0;
}

}  // namespace korvex
