// insul_settings.cpp - the alarm threshold page (12) and the test-voltage page (13) of the
// insulation position.
//
// Page 12 edits the threshold of the current test voltage as six characters "%06.1f" in kohm
// below 10 Mohm and in Mohm above; after an arrow key the text is read again, so the threshold
// always follows it. A value past 2000 Mohm wraps up to 0, or down to the largest value the
// edited digit allows. After a digit step the text is rewritten in the unit its value calls
// for, and the unit choice follows it, so that OK reads the text in the unit it is shown in.
// The arrows already set the threshold in force and the alarm bit; only OK stores the
// threshold of the test voltage in the setup values.
#include "ulib/format.h"
#include <cstdlib>
#include "measure/insul/insul.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_seq.h"
#include "mgr/sbar.h"
#include "storage/records/test_record.h"

namespace korvex {

int32_t insul_choice;
int32_t insul_unit_choice;
char insul_limit_text[8];

namespace {

constexpr int32_t W_ENABLE = 107, W_UNIT = 108, W_TEXT = 101, W_VOLTAGE_TEXT = 210;
constexpr float KILO = 1e3f, MEGA = 1e6f, MEGA_10 = 1e7f, V_MAX = 2e9f;

const float DOWN_VALUES[] = {2000e6f, 1900e6f, 1990e6f, 1999e6f, -1, 1999.9e6f};

float text_value() { return (float)atof(insul_limit_text) * (insul_unit_choice ? MEGA : KILO); }

void write_text(float v) {
    insul_unit_choice = v < MEGA_10 ? 0 : 1;
    snprintf(insul_limit_text, sizeof insul_limit_text, "%06.1f",
             (double)(v / (insul_unit_choice ? MEGA : KILO)));
}

void caret_digit() {
    int pos = gui_edit.word[GUI_EDIT_CURSOR];
    if (pos >= 0 && pos < (int)sizeof insul_limit_text && insul_limit_text[pos] >= '0' &&
        insul_limit_text[pos] <= '9')
        gui_edit.word[GUI_EDIT_INDEX] = insul_limit_text[pos] - '0';
}

void visibility() {
    gui_show_widget(W_UNIT, insul_choice != 0);
    gui_show_widget(W_TEXT, insul_choice != 0);
}

void open_alarm(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    insul_choice = insul_alarm_on(s);
    uint8_t code = s->prm_mohm.iv_vtest;
    float v = s->setup_values.insul_alarms[code < SETUP_INSUL_ALARMS ? code : 0];
    write_text(v);
    gui_set_text(W_VOLTAGE_TEXT, insul_voltage_text(code));
    if (insul_choice && v > V_MAX) {
        gui_edit.word[GUI_EDIT_INDEX] = 0;
    }
    visibility();
    s->page_value = (int16_t)insul_choice;
}

float arrow_value(gui_ctx *ctx, bool up) {
    int focused = gui_focused_index();
    float v = text_value();
    if (focused >= 0 && focused == gui_widget_index(W_TEXT)) {
        if (v > V_MAX) {
            float d = up ? 0 : insul_limit_down_value(gui_edit.word[GUI_EDIT_CURSOR]);
            if (d >= 0)
                v = d;
        }
        write_text(v);
        caret_digit();
    } else if (focused >= 0 && focused == gui_widget_index(W_UNIT)) {
        if (insul_unit_choice && v > V_MAX)
            v = V_MAX;
        snprintf(insul_limit_text, sizeof insul_limit_text, "%06.1f",
                 (double)(v / (insul_unit_choice ? MEGA : KILO)));
        gui_focus(gui_widget_index(W_UNIT));
        gui_repaint_screen(ctx);
    }
    return v;
}

void arrow(gui_ctx *ctx, bool up) {
    mgr_state *s = ctx->state;
    float v = arrow_value(ctx, up);
    insul_set_alarm(s, insul_choice != 0);
    s->mg_alarm = v;
    if (insul_choice != s->page_value) {
        visibility();
        gui_repaint_widget(gui_widget_index(W_ENABLE));
        gui_repaint_widget(gui_widget_index(W_UNIT));
        gui_repaint_widget(gui_widget_index(W_TEXT));
        gui_focus(gui_widget_index(W_ENABLE));
        s->page_value = (int16_t)insul_choice;
    }
    gui_repaint_screen(ctx);
}

}  // namespace

float insul_limit_down_value(int pos) {
    if (pos < 0 || pos >= (int)(sizeof DOWN_VALUES / sizeof DOWN_VALUES[0]))
        return -1;
    return DOWN_VALUES[pos];
}

int insul_alarm_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_alarm(ctx); return 0;
    case GUI_KEY_OK: {
        float v = text_value();
        insul_set_alarm(s, insul_choice != 0);
        if (insul_choice) {
            uint8_t c = s->prm_mohm.iv_vtest;
            s->mg_alarm = v;
            s->setup_values.insul_alarms[c < SETUP_INSUL_ALARMS ? c : 0] = v;
        } else {
            s->mg_alarm = 0;
        }
        mgr_goto_main_screen(ctx);
        sbar_invalidate_alarm();
        return 0;
    }
    case GUI_KEY_SOFT1 + 3: mgr_goto_main_screen(ctx); return 0;
    case GUI_KEY_UP: arrow(ctx, true); return 0;
    case GUI_KEY_DOWN: arrow(ctx, false); return 0;
    case GUI_KEY_LEFT: mgr_focus_prev(ctx); return 0;
    case GUI_KEY_RIGHT: mgr_focus_next(ctx); return 0;
    default: return 0;
    }
}

int insul_voltage_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
        insul_choice = s->prm_mohm.iv_vtest;
        return 0;
    case GUI_KEY_OK:
        s->prm_mohm.iv_vtest = (uint8_t)(insul_choice >= 0 && insul_choice < SETUP_INSUL_ALARMS
                                             ? insul_choice : 0);
        if (insul_alarm_on(s))
            s->mg_alarm = s->setup_values.insul_alarms[s->prm_mohm.iv_vtest];
        sbar_invalidate_alarm();
        if (s->cur_record->label > 0)
            mgr_goto_main_screen(ctx);
        else
            mgr_goto_screen(ctx, INSUL_SCREEN_MAIN);
        return 0;
    case GUI_KEY_SOFT1 + 3: mgr_goto_main_screen(ctx); return 0;
    default: break;
    }
    if (code == GUI_NO_KEY && measure_mem_event(ctx, flags))
        mgr_msr_step(ctx);
    return 0;
}

}  // namespace korvex
