// cont_limit.cpp - the alarm threshold page of the continuity position (9).
//
// The page works on the enable choice E (widget 107, in cont_choice), the unit U (widget 108,
// ohm or kilo-ohm, used by the resistance test) and the threshold V, which always follows the
// five-character text of the edit field 101. Every up and down step writes V and E into the
// threshold and enable bit of the mode at once; a step past the mode's maximum wraps up to 0,
// or down to the largest value the cursor's digit allows (cont_limit_down_value).
#include "ulib/format.h"
#include <cstdlib>
#include "measure/cont/cont.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_seq.h"
#include "mgr/sbar.h"

namespace korvex {

int32_t cont_unit_choice;
char cont_limit_text[8];

namespace {

constexpr int32_t W_ENABLE = 107, W_UNIT = 108, W_TEXT = 101, W_UNIT_IMAGE = 131;
constexpr float KILO = 1000;

// The down-step values by mode row and cursor position; -1 keeps the value.
const float DOWN_VALUES[4][6] = {
    {40, 39, -1, 39.9f, 39.99f, -1},                    // 200 mA
    {400, 390, 399, -1, 399.9f, 399.99f},               // 12 mA
    {400000, 390000, 399000, -1, 399900, 399990},       // resistance, kilo-ohm
    {900, 990, 999, -1, 999.9f, 999.99f},               // resistance, ohm
};

bool is_ohm(const mgr_state *s) { return s->prm_cont.iv_curent == CONT_MODE_OHM; }

float maximum(const mgr_state *s) {
    uint16_t c = s->prm_cont.iv_curent;
    if (c == CONT_MODE_200MA)
        return 40;
    if (c == CONT_MODE_12MA)
        return 400;
    return cont_unit_choice ? 400000 : 1000;
}

float text_value() { return (float)atof(cont_limit_text) * (cont_unit_choice ? KILO : 1); }

void write_text(const mgr_state *s, float v) {
    if (v >= KILO)
        snprintf(cont_limit_text, sizeof cont_limit_text, "%05.1f", (double)(v / KILO));
    else if (s->prm_cont.iv_curent == CONT_MODE_200MA)
        snprintf(cont_limit_text, sizeof cont_limit_text, "%05.2f", (double)v);
    else
        snprintf(cont_limit_text, sizeof cont_limit_text, "%05.1f", (double)v);
}

void store(mgr_state *s, float v) {
    if (is_ohm(s)) {
        s->ohmalarm = v;
        s->limit_enable = (uint8_t)((s->limit_enable & ~2) | (cont_choice ? 2 : 0));
    } else {
        s->contalarm = v;
        s->limit_enable = (uint8_t)((s->limit_enable & ~1) | (cont_choice ? 1 : 0));
    }
}

void visibility(const mgr_state *s) {
    bool on = cont_choice != 0;
    gui_show_widget(W_TEXT, on);
    gui_show_widget(W_UNIT, on && is_ohm(s));
    gui_show_widget(W_UNIT_IMAGE, on && !is_ohm(s));
}

void open_limit(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    bool ohm = is_ohm(s);
    cont_choice = ohm ? (s->limit_enable >> 1 & 1) : (s->limit_enable & 1);
    float v = ohm ? s->ohmalarm : s->contalarm;
    if (v >= KILO) {
        cont_unit_choice = 1;
        snprintf(cont_limit_text, sizeof cont_limit_text, "%05.1f", (double)(v / KILO));
    } else {
        cont_unit_choice = 0;
        if (s->prm_cont.iv_curent == CONT_MODE_200MA && v > 40)
            v = 40;
        if (s->prm_cont.iv_curent == CONT_MODE_12MA && v > 400)
            v = 400;
        write_text(s, v);
    }
    visibility(s);
    s->page_value = (int16_t)cont_choice;
    store(s, v);
}

// The edit caret's digit follows the rewritten text.
void caret_digit() {
    int pos = gui_edit.word[GUI_EDIT_CURSOR];
    if (pos >= 0 && pos < (int)sizeof cont_limit_text && cont_limit_text[pos] >= '0' &&
        cont_limit_text[pos] <= '9')
        gui_edit.word[GUI_EDIT_INDEX] = cont_limit_text[pos] - '0';
}

float edit_step(mgr_state *s, bool up) {
    float v = text_value();
    if (v > maximum(s)) {
        if (up) {
            v = 0;
        } else {
            float d = cont_limit_down_value(s->prm_cont.iv_curent, cont_unit_choice,
                                            gui_edit.word[GUI_EDIT_CURSOR]);
            if (d >= 0)
                v = d;
        }
    }
    write_text(s, v);
    caret_digit();
    return v;
}

float unit_step(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    float v = text_value();
    uint16_t c = s->prm_cont.iv_curent;
    if (c == CONT_MODE_200MA && v > 40) {
        v = 40;
        write_text(s, v);
    } else if (c == CONT_MODE_12MA && v > 400) {
        v = 400;
        write_text(s, v);
    } else if (c == CONT_MODE_OHM && cont_unit_choice && v > 400000) {
        v = 400000;
        write_text(s, v);
    } else if (c == CONT_MODE_OHM && !cont_unit_choice && v > KILO) {
        v = 0;
        snprintf(cont_limit_text, sizeof cont_limit_text, "%05.1f", 0.0);
    }
    gui_focus(gui_widget_index(W_UNIT));
    gui_repaint_screen(ctx);
    return v;
}

void arrow(gui_ctx *ctx, bool up) {
    mgr_state *s = ctx->state;
    int focused = gui_focused_index();
    float v = text_value();
    if (focused >= 0 && focused == gui_widget_index(W_TEXT))
        v = edit_step(s, up);
    else if (focused >= 0 && focused == gui_widget_index(W_UNIT))
        v = unit_step(ctx);
    store(s, v);
    if (cont_choice != s->page_value) {
        visibility(s);
        gui_repaint_widget(gui_widget_index(W_ENABLE));
        gui_repaint_widget(gui_widget_index(W_UNIT));
        gui_repaint_widget(gui_widget_index(W_TEXT));
        gui_focus(gui_widget_index(W_ENABLE));
        s->page_value = (int16_t)cont_choice;
    }
    gui_repaint_screen(ctx);
}

}  // namespace

float cont_limit_down_value(uint16_t current, int unit_kilo, int pos) {
    int row = current == CONT_MODE_200MA ? 0 : current == CONT_MODE_12MA ? 1 : unit_kilo ? 2 : 3;
    if (pos < 0 || pos >= 6)
        return -1;
    return DOWN_VALUES[row][pos];
}

int cont_limit_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_limit(ctx); return 0;
    case GUI_KEY_SOFT1: gui_focus(gui_next_focusable()); return 0;
    case GUI_KEY_LEFT: mgr_focus_prev(ctx); return 0;
    case GUI_KEY_RIGHT: mgr_focus_next(ctx); return 0;
    case GUI_KEY_UP: arrow(ctx, true); return 0;
    case GUI_KEY_DOWN: arrow(ctx, false); return 0;
    case GUI_KEY_OK:
        store(s, text_value());
        mgr_goto_screen(ctx, CONT_SCREEN_MENU);
        sbar_invalidate_alarm();
        return 0;
    case GUI_KEY_SOFT1 + 3: mgr_goto_screen(ctx, CONT_SCREEN_MENU); return 0;
    default: break;
    }
    if (code == GUI_NO_KEY && measure_mem_event(ctx, flags))
        mgr_msr_step(ctx);
    return 0;
}

}  // namespace korvex
