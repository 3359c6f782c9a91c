// earth_settings.cpp - the settings pages of the three-pole earth position: the mode (16), the
// lead compensation (17) and the earth limit (18).
//
// The pages write mgr_state at once; the setup record takes the values over when it is next
// packed. The limit page edits six characters, "%06.1f" ohms below 10 kohm and "%06.3f"
// kilo-ohms above, and never lets a value past 40 kohm stand: up wraps it to 0, down clamps it
// by the caret's digit (earth_limit_down_value).
#include <cmath>
#include "ulib/format.h"
#include <cstdlib>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/earth/earth.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_seq.h"
#include "mgr/sbar.h"

namespace korvex {

// Shared by the mode list (page 16) and the enable list (page 18), which both point at it.
int32_t earth_choice;
// 0 edits the limit in ohms, 1 in kilo-ohms.
int32_t earth_unit_choice;
// Six characters, a terminator, and one spare byte; for example, "40000.0" in ohms fills seven.
char earth_limit_text[8];

namespace {

// These match the ids of enable_list, unit_list and limit_edit.
constexpr int32_t W_ENABLE = 107, W_UNIT = 108, W_TEXT = 101;
constexpr float KILO = 1000, LIMIT_MAX = 40000, KILO_FROM = 10000;
// LEAD_CAP caps the shown lead value. LEAD_MAX bounds each part and the sum in lead_accept.
// LEAD_DEFAULT is the RE compensation written when a lead measurement is rejected.
constexpr float LEAD_CAP = 2.5f, LEAD_MAX = 2.5f, LEAD_DEFAULT = 0.03f;

// Down-step values by the caret's digit 1 to 5 (index 0 unused).
const float DOWN_VALUES[6] = {-1, 40000, 39000, 39900, 39990, 39999};

// Reads the text as ohms, multiplied by 1000 in kilo-ohms; "12.345" in kilo-ohms gives 12345.
float text_value() { return (float)atof(earth_limit_text) * (earth_unit_choice ? KILO : 1); }

// The value is given in ohms. For example, 12345 in kilo-ohms gives "12.345", and 250 in ohms
// gives "0250.0".
void write_text(float v) {
    if (earth_unit_choice)
        snprintf(earth_limit_text, sizeof earth_limit_text, "%06.3f", (double)(v / KILO));
    else
        snprintf(earth_limit_text, sizeof earth_limit_text, "%06.1f", (double)v);
}

// Stores the limit value in ohms and sets or clears only the limit bit from earth_choice, keeping
// the other bits.
void store(mgr_state *s, float v) {
    s->alarm_3p = v;
    s->limit_enable = (uint8_t)((s->limit_enable & ~EARTH_LIMIT_BIT) | (earth_choice ? EARTH_LIMIT_BIT : 0));
}

// The unit choice and the text are shown only while the limit is on.
void visibility() {
    gui_show_widget(W_UNIT, earth_choice != 0);
    gui_show_widget(W_TEXT, earth_choice != 0);
}

// The caret's digit 1 to 5 from its character position (the point at 2 not counted).
int caret_digit_number() {
    int pos = gui_edit.word[GUI_EDIT_CURSOR];
    // Positions 0 and 1 give digits 1 and 2; positions 3 to 5 keep their number, giving digits 3
    // to 5.
    return pos < 2 ? pos + 1 : pos;
}

void caret_digit() {
    int pos = gui_edit.word[GUI_EDIT_CURSOR];
    // Writes the digit under the caret into the editor's index word and skips a point or any
    // character outside the buffer.
    if (pos >= 0 && pos < (int)sizeof earth_limit_text && earth_limit_text[pos] >= '0' &&
        earth_limit_text[pos] <= '9')
        gui_edit.word[GUI_EDIT_INDEX] = earth_limit_text[pos] - '0';
}

void arrow(gui_ctx *ctx, bool up) {
    mgr_state *s = ctx->state;
    int focused = gui_focused_index();
    float v = text_value();
    if (focused >= 0 && focused == gui_widget_index(W_TEXT)) {
        // Above 40 kohm, up wraps to 0 and down clamps by digit. For example, "45.000" kohm with
        // the caret at position 1 gives digit 2, so 39000 ohms and "39.000".
        if (v > LIMIT_MAX) {
            float d = up ? 0 : earth_limit_down_value(caret_digit_number());
            // -1, from a digit outside 1 to 5, keeps the value.
            v = d >= 0 ? d : v;
        }
        write_text(v);
        caret_digit();
    } else if (focused >= 0 && focused == gui_widget_index(W_UNIT)) {
        // Switching the unit caps the value at 40000 ohms and rewrites the text in the new unit.
        v = text_value();
        if (v > LIMIT_MAX)
            v = LIMIT_MAX;
        write_text(v);
        gui_focus(gui_widget_index(W_UNIT));
        gui_repaint_screen(ctx);
    }
    // The value is stored on every arrow, whichever widget has focus.
    store(s, v);
    // When the on/off choice changes, the text and unit are shown or hidden, repainted, and focus
    // returns to the switch.
    if (earth_choice != s->page_value) {
        visibility();
        gui_repaint_widget(gui_widget_index(W_ENABLE));
        gui_repaint_widget(gui_widget_index(W_UNIT));
        gui_repaint_widget(gui_widget_index(W_TEXT));
        gui_focus(gui_widget_index(W_ENABLE));
        s->page_value = (int16_t)earth_choice;
    }
    gui_repaint_screen(ctx);
}

void show_lead(float v) {
    display_slot &a = earth_slots[0];
    a.value = v;
    // Writes the value to slot 0 with fmt_ohms_capped at 2.5 ohms.
    fmt_ohms_capped(a.text, a.unit, v, LEAD_CAP);
    gui_set_text(EARTH_TEXT_A, a.text);
    gui_set_text(EARTH_UNIT_A, a.unit);
}

void lead_start(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (!mgr_voltages_ready(s))
        return;
    earth_set_result_state(s, EARTH_JUDGED);
    int check = earth_lead_check(s);
    // Code 1 is refused with the voltage message and an EARTH_REFUSED warning. Code 3 is refused
    // with the no-N message. Codes 0 and 2 both start the measurement.
    if (check == 1 || check == 3) {
        s->info_msg = 0;
        s->msr_error = 0;
        s->msr_warning = check == 1 ? EARTH_REFUSED : 0;
        s->error_msg = check == 1 ? EARTH_MSG_LEAD_VOLTAGE : EARTH_MSG_LEAD_NO_N;
        earth_error_page(ctx, EARTH_SCREEN_LEAD);
        return;
    }
    // The pending flag tells earth_lead_screen to pick up the result when the sequencer is back to
    // monitoring.
    s->lead_comp_pending = 1;
    s->seq_state = seq::start_measure;
    mgr_msr_step(ctx);
}

void lead_accept(mgr_state *s) {
    res_cont r;
    memcpy(&r, s->result, sizeof r);
    float pe = std::fabs(r.rcomppe), l = std::fabs(r.rcompl);
    // Each part and their sum must stay under 2.5 ohms. For example, 1.0 and 1.2 (sum 2.2) are
    // accepted, but 1.3 and 1.3 (sum 2.6) are rejected.
    if (r.error == 0 && r.warning == 0 && pe < LEAD_MAX && l < LEAD_MAX && pe + l < LEAD_MAX) {
        // The signed sum of both parts goes into RE; RS and RH compensation are zero.
        s->cmp_3p[0] = r.rcomppe + r.rcompl;
        s->cmp_3p[1] = s->cmp_3p[2] = 0;
        s->lead_enable |= EARTH_LEAD_BIT;
        s->prm_3p.iv_complead_re = s->cmp_3p[0];
        s->prm_3p.iv_complead_rs = s->cmp_3p[1];
        s->prm_3p.iv_complead_rh = s->cmp_3p[2];
    } else {
        // On rejection, compensation is switched off and RE falls back to 0.03 ohms.
        s->lead_enable &= (uint8_t)~EARTH_LEAD_BIT;
        s->prm_3p.iv_complead_re = LEAD_DEFAULT;
        s->prm_3p.iv_complead_rh = s->prm_3p.iv_complead_rs = 0;
    }
}

}  // namespace

float earth_limit_down_value(int digit) {
    // -1 tells arrow to keep the current value.
    if (digit < 1 || digit > 5)
        return -1;
    return DOWN_VALUES[digit];
}

int earth_mode_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
        // The choice is loaded on opening and written back only on OK; SOFT1+3 leaves without
        // writing.
        earth_choice = s->prm_3p.iv_mode;
        return 0;
    case GUI_KEY_OK:
        s->prm_3p.iv_mode = (uint8_t)earth_choice;
        mgr_goto_main_screen(ctx);
        return 0;
    case GUI_KEY_SOFT1 + 3: mgr_goto_main_screen(ctx); return 0;
    default: break;
    }
    if (code == GUI_NO_KEY && measure_mem_event(ctx, flags))
        mgr_msr_step(ctx);
    return 0;
}

int earth_lead_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
        gui_set_icon(EARTH_ICON, &earth_lead_wait, "");
        gui_blink_widget(EARTH_ICON, 0);
        // Shows the compensation now in use, RE plus RH.
        show_lead(s->prm_3p.iv_complead_re + s->prm_3p.iv_complead_rh);
        earth_set_result_state(s, EARTH_JUDGED);
        return 0;
    case GUI_KEY_TEST: lead_start(ctx); return 0;
    case GUI_KEY_OK:
        // OK is accepted only after a lead result has been shown, which moves the state to
        // STORED_RESULT.
        if (earth_result_state(s) == EARTH_STORED_RESULT) {
            lead_accept(s);
            mgr_goto_screen(ctx, EARTH_SCREEN_MAIN);
        }
        return 0;
    case GUI_KEY_SOFT1 + 3:
        // Cancels a pending lead measurement before leaving.
        s->lead_comp_pending = 0;
        mgr_goto_main_screen(ctx);
        return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    default: break;
    }
    if (code != GUI_NO_KEY || !measure_mem_event(ctx, flags))
        return 0;
    mgr_msr_step(ctx);
    // Once the sequencer is back to monitoring, the lead result is shown and the sequencer is
    // stepped again.
    if (s->lead_comp_pending == 1 && s->seq_state == seq::monitoring) {
        res_cont r;
        memcpy(&r, s->result, sizeof r);
        gui_blink_widget(EARTH_ICON, 0);
        gui_set_icon(EARTH_ICON, &earth_lead_done, "");
        show_lead(r.rcomppe + r.rcompl);
        s->lead_comp_pending = 0;
        earth_set_result_state(s, EARTH_STORED_RESULT);
        mgr_msr_step(ctx);
    } else if (s->lead_comp_pending == 0) {
        // Without a pending measurement, voltages keep being taken for the next check.
        mgr_take_voltages(s);
    }
    return 0;
}

int earth_limit_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: {
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
        earth_choice = (s->limit_enable & EARTH_LIMIT_BIT) ? 1 : 0;
        float v = s->alarm_3p;
        // Values under 10 kohm open in ohms, others in kilo-ohms.
        earth_unit_choice = v < KILO_FROM ? 0 : 1;
        write_text(v);
        visibility();
        s->page_value = (int16_t)earth_choice;
        return 0;
    }
    case GUI_KEY_UP: arrow(ctx, true); return 0;
    case GUI_KEY_DOWN: arrow(ctx, false); return 0;
    case GUI_KEY_OK:
        // OK stores whatever the text holds and then invalidates the status bar's alarm.
        store(s, text_value());
        mgr_goto_main_screen(ctx);
        sbar_invalidate_alarm();
        return 0;
    case GUI_KEY_SOFT1 + 3: mgr_goto_main_screen(ctx); return 0;
    case GUI_KEY_LEFT: mgr_focus_prev(ctx); return 0;
    case GUI_KEY_RIGHT: mgr_focus_next(ctx); return 0;
    // This page never steps the sequencer on events.
    default: return 0;
    }
}

}  // namespace korvex
