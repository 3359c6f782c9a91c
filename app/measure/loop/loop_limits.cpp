// loop_limits.cpp - the limit pages: 27 for the loop test (none, impedance, current, and with
// the protective-device option the device's minimum fault current) and 79 for the
// earth-by-loop tests (none, resistance, current).
//
// A page works on its program-wide copy (limit_page_state): the mode of list 107, the unit
// choice, the value and the six-character text of edit field 101. The arrow keys already set
// the active limit and its mode bits; OK also records the limit memory and returns to the
// settings menu; soft key 4 returns without recording it.
//
// Page 27's memory is the setup's loop slots (loopZseuil0-2, loopZseuilOn); page 79 keeps only
// the earth limit (loopZAseuil with its mode bits, which the setup's earth fields store), so
// an earth limit never changes how the loop test is judged, also after a restart.
//
// Limit values may come from a setup file that no validation has checked: every text is
// formatted from a value clamped to what six characters hold, with bounded formatting.
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/pdt_table.h"
#include "mgr/mgr_helpers.h"
#include "mgr/sbar.h"
#include "ulib/format.h"

namespace korvex {

namespace {

// Impedance limit ceilings: 400 ohm for the high-current test (iv_current 0) and 4000 ohm
// otherwise. limit_format clamps to them, and loop_limit_arrow_value wraps or clamps against them.
constexpr float HIGH_CURRENT_MAX = 400.0f, LOW_CURRENT_MAX = 4000.0f;  // ohm
constexpr float KILO = 1000.0f;
// From this value limit_format switches to kA. For example, 1500 A is shown as "001.50" with unit
// 1, so the amps text never needs a seventh character.
constexpr float AMPS_SHOWN_BELOW = 999.995f;  // "%06.2f" of this rounds to 1000.00
// 999990 / 1000 gives 999.99, which still fits six characters.
constexpr float AMPS_MAX = 999990.0f;         // "999.99" kA
// Page opened by soft key 1 when the device mode is active.
constexpr int32_t SCREEN_DEVICE = 136;
// The loop mode is held in bits 5-6 of limit_enable. The earth mode is held in bits 7-8 of the
// word limit_enable | limit_enable2 << 8, so it straddles the two bytes.
constexpr int LOOP_MODE_SHIFT = 5, EARTH_MODE_SHIFT = 7;
// Written into gui_edit.word[GUI_EDIT_INDEX] when an impedance edit over the ceiling is clamped.
constexpr int32_t DIGIT_OF_MAX = 4, DIGIT_OF_MAX_LESS_ONE = 9;

// These stay -1 until a page opens; repaint_remembered skips any index that is still negative.
int index_list = -1, index_ohm = -1, index_unit = -1, index_edit = -1;

// iv_current 0 counts as the high-current test. It selects the 400 ohm ceiling and the two-decimal
// impedance format.
bool high_current(const mgr_state *s) { return s->prm_loop.iv_current == 0; }

// The slots of the loop limit memory: mode n keeps loopZseuil(n-1).
float &slot(mgr_state *s, int mode) { return s->setup_values.loop_limits[mode - 1]; }

// Clears bits 5-6 and writes the low two bits of mode. For example, mode 3 sets 0x60, and the
// other bits of limit_enable are kept.
void set_loop_mode(mgr_state *s, int mode) {
    s->limit_enable = (uint8_t)((s->limit_enable & ~(3u << LOOP_MODE_SHIFT)) |
                                (mode & 3) << LOOP_MODE_SHIFT);
}

// Joins the two bytes so that one masked write can cover bit 7 of limit_enable and bit 0 of
// limit_enable2. For example, mode 2 sets limit_enable2 bit 0 and clears limit_enable bit 7.
void set_earth_mode(mgr_state *s, int mode) {
    uint16_t bits = (uint16_t)(s->limit_enable | s->limit_enable2 << 8);
    bits = (uint16_t)((bits & ~(3u << EARTH_MODE_SHIFT)) | (mode & 3) << EARTH_MODE_SHIFT);
    s->limit_enable = (uint8_t)bits;
    s->limit_enable2 = (uint8_t)(bits >> 8);
}

// Parses the edit text, so "012.50" gives 12.5. Text with no leading number parses as 0.
float edit_value() { return (float)strtod(limit_page_state.text, nullptr); }

// Called on open so that the arrow handlers can repaint and refocus these widgets when the list
// mode changes.
void remember_widgets() {
    index_list = gui_widget_index(PAGE_LIST);
    index_ohm = gui_widget_index(PAGE_OHM_CHOICE);
    index_unit = gui_widget_index(PAGE_UNIT_CHOICE);
    index_edit = gui_widget_index(PAGE_EDIT);
}

void repaint_remembered() {
    for (int i : {index_list, index_ohm, index_unit, index_edit})
        if (i >= 0)
            gui_repaint_widget(i);
}

void loop_open(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    limit_page &p = limit_page_state;
    p.mode = loop_limit_mode(s);
    s->page_value = (int16_t)p.mode;
    gui_set_softkey(LOOP_KEY_LEADS, &key_blank, "");
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_blank, "");
    gui_set_softkey(MEMORY_KEY, &mgr_key_exit, "");
    loop_limit_show_mode(s);
    // Device mode with the option: soft key 1 shows the device current, and the alarm takes the
    // table's minimum current.
    if (s->device_option && p.mode == LIMIT_DEVICE) {
        loop_limit_show_device(s);
        s->loop_alarm = pdt_min_current(s);
        sbar_invalidate_alarm();
    } else if (s->device_option) {
        loop_limit_clear_key1();
    }
    if (p.mode == LIMIT_IMPEDANCE)
        s->loop_alarm = p.value;  // limit_format clamped it
    remember_widgets();
}

// Reads the edit text into p.value under the current mode first, then compares the mode. It
// returns 0 after a mode change, once the page has been redrawn for the new mode and the list
// refocused; otherwise it returns 1. loop_limits_screen passes this value on.
int loop_arrow(gui_ctx *ctx, int32_t code) {
    mgr_state *s = ctx->state;
    limit_page &p = limit_page_state;
    loop_limit_arrow_value(code, high_current(s));
    int result = 1;
    if (p.mode != s->page_value) {
        loop_limit_show_mode(s);
        repaint_remembered();
        gui_focus(index_list);
        s->page_value = (int16_t)p.mode;
        result = 0;
    }
    // The mode bits and the alarm take effect on every arrow press. The memory slots change only
    // on OK.
    set_loop_mode(s, p.mode);
    s->loop_alarm = p.value;
    gui_repaint_screen(ctx);
    return result;
}

// Puts the table's minimum current into both the device slot and the alarm.
void device_limit(mgr_state *s) { s->loop_alarm = slot(s, LIMIT_DEVICE) = pdt_min_current(s); }

// Records the list choice and the mode bits. Impedance and current store the entered value in
// their slot; the device mode takes the table value instead. Any other mode sets only the alarm
// from the parsed text.
void loop_ok(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    limit_page &p = limit_page_state;
    float v = loop_limit_entered();
    s->setup_values.loop_limit_choice = (uint8_t)p.mode;
    set_loop_mode(s, p.mode);
    if (p.mode == LIMIT_DEVICE) {
        device_limit(s);
    } else {
        if (p.mode == LIMIT_IMPEDANCE || p.mode == LIMIT_CURRENT)
            slot(s, p.mode) = v;
        s->loop_alarm = v;
    }
    mgr_goto_screen(ctx, SCREEN_LOOP_SETTINGS);
    // Marks the status bar's alarm as stale so that it shows the new limit.
    sbar_invalidate_alarm();
}

// Works like loop_open, but the limit is loopZAseuil and soft key 1 is always blank.
void earth_open(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    limit_page &p = limit_page_state;
    p.mode = earth_limit_mode(s);
    s->page_value = (int16_t)p.mode;
    loop_limit_clear_key1();  // the earth page offers no device
    gui_set_softkey(LOOP_KEY_LEADS, &key_blank, "");
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_blank, "");
    gui_set_softkey(MEMORY_KEY, &mgr_key_exit, "");
    earth_limit_show_mode(s);
    // Writes back the value earth_limit_show_mode clamped.
    if (p.mode == LIMIT_IMPEDANCE)
        s->loopZAseuil = p.value;
    remember_widgets();
}

// Same order as loop_arrow, but it returns nothing, because earth_limits_screen always answers 0.
void earth_arrow(gui_ctx *ctx, int32_t code) {
    mgr_state *s = ctx->state;
    limit_page &p = limit_page_state;
    loop_limit_arrow_value(code, high_current(s));
    if (p.mode != s->page_value) {
        earth_limit_show_mode(s);
        repaint_remembered();
        gui_focus(index_list);
        s->page_value = (int16_t)p.mode;
    }
    set_earth_mode(s, p.mode);
    s->loopZAseuil = p.value;
    gui_repaint_screen(ctx);
}

// Only loopZAseuil and the earth mode bits change; the loop slots and loop_limit_choice are
// untouched.
void earth_ok(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    limit_page &p = limit_page_state;
    set_earth_mode(s, p.mode);
    s->loopZAseuil = loop_limit_entered();
    mgr_goto_screen(ctx, SCREEN_LOOP_SETTINGS);
    sbar_invalidate_alarm();
}

}  // namespace

// Scales by 1000 only outside the impedance mode with unit 1. For example, current mode, text
// "002.50" and unit 1 give 2500.
float loop_limit_entered() {
    float v = edit_value();
    return limit_page_state.mode != LIMIT_IMPEDANCE && limit_page_state.unit == 1 ? v * KILO : v;
}

// Impedance above the ceiling wraps to 0 on UP. On any other key it clamps to the ceiling when the
// cursor is at 0, else to the ceiling less one. For example, high current, "450.00" and DOWN with
// the cursor at 0 give 400. Current mode reformats, which may flip the unit, so the unit choice is
// repainted.
void loop_limit_arrow_value(int32_t code, bool high) {
    limit_page &p = limit_page_state;
    if (p.mode == LIMIT_IMPEDANCE) {
        float v = edit_value(), max = high ? HIGH_CURRENT_MAX : LOW_CURRENT_MAX;
        if (v > max && code == GUI_KEY_UP) {
            v = 0;
            gui_edit.word[GUI_EDIT_INDEX] = 0;
        } else if (v > max) {
            bool first = gui_edit.word[GUI_EDIT_CURSOR] == 0;
            v = first ? max : max - 1;
            gui_edit.word[GUI_EDIT_INDEX] = first ? DIGIT_OF_MAX : DIGIT_OF_MAX_LESS_ONE;
        }
        p.value = v;
        limit_format(&p, LIMIT_IMPEDANCE, high);
    } else if (p.mode == LIMIT_CURRENT) {
        p.value = loop_limit_entered();
        limit_format(&p, LIMIT_CURRENT, high);
        int unit = gui_widget_index(PAGE_UNIT_CHOICE);
        if (unit >= 0)
            gui_repaint_widget(unit);
    }
}

// The edit is always hidden before it is optionally shown. device_option chooses which of the two
// ohm widgets can appear; the other stays hidden.
void loop_limit_show_widgets(const mgr_state *s, bool edit, bool ohm, bool unit) {
    gui_show_widget(PAGE_EDIT, 0);
    if (edit)
        gui_show_widget(PAGE_EDIT, 1);
    gui_show_widget(PAGE_UNIT_CHOICE, unit);
    if (s->device_option) {
        gui_show_widget(PAGE_OHM_HIGH, ohm);
        gui_show_widget(PAGE_OHM_LOW, 0);
    } else {
        gui_show_widget(PAGE_OHM_LOW, ohm);
        gui_show_widget(PAGE_OHM_HIGH, 0);
    }
}

void limit_format(limit_page *p, int mode, bool high) {
    float v = p->value;
    // A NaN fails the comparison, so it also becomes 0.
    if (!(v >= 0))  // below zero, or not a number
        v = 0;
    if (mode == LIMIT_IMPEDANCE) {
        float max = high ? HIGH_CURRENT_MAX : LOW_CURRENT_MAX;
        p->value = v = v > max ? max : v;
        // Six characters in both formats. For example, high current 12.5 gives "012.50", and low
        // current 4000 gives "4000.0".
        snprintf(p->text, LIMIT_TEXT_LENGTH + 1, high ? "%06.2f" : "%06.1f", (double)v);
        return;
    }
    p->value = v = v > AMPS_MAX ? AMPS_MAX : v;
    // For example, 250 gives "250.00" with unit 0, and 999990 gives "999.99" with unit 1.
    p->unit = v < AMPS_SHOWN_BELOW ? 0 : 1;
    snprintf(p->text, LIMIT_TEXT_LENGTH + 1, "%06.2f", (double)(p->unit ? v / KILO : v));
}

void loop_limit_clear_key1() { gui_set_softkey(LOOP_KEY_CURRENT, &key_blank, ""); }

// Below 400 one decimal, so 63.5 gives "  63.5". From 400 to under 3999 a whole number, so 1250
// gives " 1250". From 3999 up the kA picture with two decimals, so 5000 gives " 5.00 ", with a
// trailing space below 10000, and 12000 gives " 12.00".
void loop_limit_show_device(mgr_state *s) {
    float x = pdt_min_current(s);
    char caption[8];
    const gui_image *key = &key_fuse_a;
    if (x < 400) {
        snprintf(caption, sizeof caption, " %4.1f", (double)x);
    } else if (x < 3999) {
        snprintf(caption, sizeof caption, " %d", (int)x);
    } else {
        key = &key_fuse_ka;
        snprintf(caption, sizeof caption, x < 10000 ? " %2.2f " : " %2.2f", (double)(x / KILO));
    }
    gui_set_softkey(LOOP_KEY_CURRENT, key, caption);
}

// The value comes from loop_alarm for the none mode and for modes beyond the device mode;
// otherwise it comes from slot(mode). The unit preset here matters for impedance; in the current
// mode limit_format recomputes it.
void loop_limit_show_mode(mgr_state *s) {
    limit_page &p = limit_page_state;
    int mode = p.mode;
    p.value = mode == LIMIT_NONE || mode > LIMIT_DEVICE ? s->loop_alarm : slot(s, mode);
    p.unit = p.value > KILO ? 1 : 0;
    switch (mode) {
    case LIMIT_IMPEDANCE:
        limit_format(&p, LIMIT_IMPEDANCE, high_current(s));
        loop_limit_show_widgets(s, true, true, false);
        loop_limit_clear_key1();
        return;
    case LIMIT_CURRENT:
        limit_format(&p, LIMIT_CURRENT, high_current(s));
        loop_limit_show_widgets(s, true, false, true);
        loop_limit_clear_key1();
        return;
    case LIMIT_DEVICE:
        if (s->device_option) {
            loop_limit_show_widgets(s, false, false, false);
            loop_limit_show_device(s);
            return;
        }
        // Without the option, the device mode is shown like none.
        [[fallthrough]];
    default:
        loop_limit_show_widgets(s, false, false, false);
        loop_limit_clear_key1();
    }
}

// The value is loopZAseuil in every mode. Only impedance and current are formatted and get the
// edit field.
void earth_limit_show_mode(mgr_state *s) {
    limit_page &p = limit_page_state;
    p.value = s->loopZAseuil;
    p.unit = p.value > KILO ? 1 : 0;
    gui_show_widget(PAGE_EDIT, 0);
    if (p.mode == LIMIT_IMPEDANCE || p.mode == LIMIT_CURRENT) {
        limit_format(&p, p.mode, high_current(s));
        gui_show_widget(PAGE_EDIT, 1);
    }
    gui_show_widget(PAGE_OHM_CHOICE, p.mode == LIMIT_IMPEDANCE);
    gui_show_widget(PAGE_UNIT_CHOICE, p.mode == LIMIT_CURRENT);
}

int loop_limits_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    // Evaluated before the switch, from the mode held at the moment of the key.
    bool device = s->device_option && limit_page_state.mode == LIMIT_DEVICE;
    switch (code) {
    case GUI_OPEN: loop_open(ctx); return 1;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: return loop_arrow(ctx, code);
    case GUI_KEY_OK: loop_ok(ctx); return 1;
    // Acts only in the device mode with the option. It records the device choice and limit, then
    // opens the device page.
    case GUI_KEY_SOFT1:
        if (!device)
            return 1;
        set_loop_mode(s, LIMIT_DEVICE);
        s->setup_values.loop_limit_choice = LIMIT_DEVICE;
        device_limit(s);
        mgr_goto_screen(ctx, SCREEN_DEVICE);
        sbar_invalidate_alarm();
        return 1;
    // Leaves without storing the edit value. In the device mode the device slot and alarm are
    // still refreshed from the table.
    case GUI_KEY_SOFT1 + 3:
        if (device)
            device_limit(s);
        mgr_goto_screen(ctx, SCREEN_LOOP_SETTINGS);
        return 1;
    case GUI_KEY_LEFT: mgr_focus_prev(ctx); return 1;
    case GUI_KEY_RIGHT: mgr_focus_next(ctx); return 1;
    default: return 1;
    }
}

int earth_limits_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    switch (code) {
    case GUI_OPEN: earth_open(ctx); return 0;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: earth_arrow(ctx, code); return 0;
    case GUI_KEY_OK: earth_ok(ctx); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_goto_screen(ctx, SCREEN_LOOP_SETTINGS); return 0;
    case GUI_KEY_LEFT: mgr_focus_prev(ctx); return 0;
    case GUI_KEY_RIGHT: mgr_focus_next(ctx); return 0;
    default: return 0;
    }
}

}  // namespace korvex
