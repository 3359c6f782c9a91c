// clamp_alarm.cpp - the clamp alarm page (77): the alarm on or off and its threshold in mA
// (below 1 A, "%05.1f" of the milliamperes, up to 999.9) or in A, within the range of the clamp
// plugged in (clamp_alarm_range_of): 20.00 A for the x1000 clamps, 200.0 A for the x10K ones,
// 2.000 A for the x100 one.
//
// The page writes mgr_state at every arrow key (the setup record takes the values over when it
// is next packed) and never lets a threshold past the range stand: an up step past it wraps to
// 0, a down step past it gives the maximum on the first digit and the range's down value on the
// others.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "measure/clamp/clamp.h"
#include "mgr/mgr_helpers.h"
#include "mgr/sbar.h"
#include "ulib/format.h"

namespace korvex {

int32_t clamp_alarm_choice;
int32_t clamp_unit_choice;
char clamp_alarm_text[8];

namespace {

constexpr int32_t W_ENABLE = 107, W_UNIT = 108, W_TEXT = 101;
constexpr float MILLI = 1000, AMPERE = 1.0f, MILLI_MAX = 0.9999f;
constexpr int FIRST_DIGIT = 0;

uint8_t ratio;  // the ratio code at the page's opening

const clamp_alarm_range &range() { return clamp_alarm_range_of(ratio); }

float text_value() {
    float v = (float)atof(clamp_alarm_text);
    return clamp_unit_choice ? v : v / MILLI;
}

void write_milli(float v) {
    snprintf(clamp_alarm_text, sizeof clamp_alarm_text, "%05.1f", (double)(v * MILLI));
}

void write_amperes(float v) {
    snprintf(clamp_alarm_text, sizeof clamp_alarm_text, range().format, (double)v);
}

// The edit's digit under the caret follows the text written.
void caret_digit() {
    int pos = gui_edit.word[GUI_EDIT_CURSOR];
    if (pos >= 0 && pos < (int)sizeof clamp_alarm_text && clamp_alarm_text[pos] >= '0' &&
        clamp_alarm_text[pos] <= '9')
        gui_edit.word[GUI_EDIT_INDEX] = clamp_alarm_text[pos] - '0';
}

void store(mgr_state *s, float v) {
    s->clmpAlarm = v;
    s->limit_enable2 = (uint8_t)((s->limit_enable2 & ~CLAMP_ALARM_BIT) |
                                 (clamp_alarm_choice ? CLAMP_ALARM_BIT : 0));
}

void visibility() {
    gui_show_widget(W_UNIT, clamp_alarm_choice != 0);
    gui_show_widget(W_TEXT, clamp_alarm_choice != 0);
}

// The edit field after the toolkit stepped a digit.
float edit_step(bool up) {
    float v = text_value();
    if (clamp_unit_choice) {
        if (v > range().max) {
            if (up)
                v = 0;
            else
                v = gui_edit.word[GUI_EDIT_CURSOR] == FIRST_DIGIT ? range().max : range().down_value;
            write_amperes(v);
        }
    } else if (v > MILLI_MAX) {
        v = up ? 0 : MILLI_MAX;
        write_milli(v);
    }
    caret_digit();
    return v;
}

// The unit list after the toolkit changed the unit: the digits stay, read in the new unit.
float unit_step(gui_ctx *ctx) {
    float v;
    if (clamp_unit_choice) {
        v = text_value();
        if (v > range().max) {
            v = range().max;
            write_amperes(v);
        }
    } else {
        v = text_value();
        write_amperes(v * MILLI);
    }
    gui_focus(gui_widget_index(W_UNIT));
    gui_repaint_screen(ctx);
    return v;
}

void arrow(gui_ctx *ctx, bool up) {
    mgr_state *s = ctx->state;
    int focused = gui_focused_index();
    float v;
    if (focused >= 0 && focused == gui_widget_index(W_TEXT))
        v = edit_step(up);
    else if (focused >= 0 && focused == gui_widget_index(W_UNIT))
        v = unit_step(ctx);
    else
        v = text_value();
    if (clamp_alarm_choice != s->page_value) {
        visibility();
        gui_repaint_widget(gui_widget_index(W_ENABLE));
        gui_repaint_widget(gui_widget_index(W_UNIT));
        gui_repaint_widget(gui_widget_index(W_TEXT));
        gui_focus(gui_widget_index(W_ENABLE));
        s->page_value = (int16_t)clamp_alarm_choice;
    }
    store(s, v);
    gui_repaint_screen(ctx);
}

void open(mgr_state *s) {
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    clamp_alarm_choice = (s->limit_enable2 & CLAMP_ALARM_BIT) ? 1 : 0;
    float v = std::isfinite(s->clmpAlarm) && s->clmpAlarm > 0 ? s->clmpAlarm : 0;
    ratio = clamp_range(s);
    if (v < AMPERE) {
        clamp_unit_choice = 0;
        write_milli(v);
    } else {
        clamp_unit_choice = 1;
        write_amperes(v > range().max ? range().max : v);
    }
    visibility();
    s->page_value = (int16_t)clamp_alarm_choice;
}

}  // namespace

int clamp_alarm_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open(s); return 0;
    case GUI_KEY_UP: arrow(ctx, true); return 0;
    case GUI_KEY_DOWN: arrow(ctx, false); return 0;
    case GUI_KEY_OK:
        store(s, text_value());
        mgr_goto_main_screen(ctx);
        sbar_invalidate_alarm();
        return 0;
    case GUI_KEY_SOFT1 + 3: mgr_goto_main_screen(ctx); return 0;
    case GUI_KEY_LEFT: mgr_focus_prev(ctx); return 0;
    case GUI_KEY_RIGHT: mgr_focus_next(ctx); return 0;
    default: return 0;
    }
}

}  // namespace korvex
