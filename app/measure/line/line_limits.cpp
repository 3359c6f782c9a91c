// line_limits.cpp - the line limit page (35): no limit, an impedance limit Z (fail above it, up
// to 400 ohm), a short-circuit current limit Ik (fail below it, in A or kA) or, with the
// protective-device option, the minimum fault current of the device chosen on page 136.
//
// The page works on the limit pages' program-wide copy (limit_page_state) with the loop
// limit page's widgets. The arrow keys already set the active limit and its mode bits; OK
// also records the limit memory (lineAlarm0 to lineAlarm2, lineAlarmOn) and returns to the
// settings menu; soft key 4 returns without recording it.
//
// Limit values may come from a setup file that no validation has checked: every text is
// formatted from a value clamped to what six characters hold, with bounded formatting.
#include <initializer_list>
#include "measure/line/line_result.h"
#include "measure/line/line_screens.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/pdt_table.h"
#include "mgr/mgr_helpers.h"
#include "mgr/sbar.h"

namespace korvex {

namespace {

constexpr int32_t SCREEN_DEVICE = 136;
constexpr int LINE_MODE_SHIFT = 3;
constexpr bool LINE_RANGE = true;  // the impedance limit goes up to 400 ohm, "%06.2f"

int index_list = -1, index_unit = -1, index_edit = -1;

// The limit memory: mode n keeps lineAlarm(n-1).
float &slot(mgr_state *s, int mode) { return s->setup_values.line_limits[mode - 1]; }

void set_mode(mgr_state *s, int mode) {
    s->limit_enable = (uint8_t)((s->limit_enable & ~(3u << LINE_MODE_SHIFT)) |
                                (mode & 3) << LINE_MODE_SHIFT);
}

bool device_mode(const mgr_state *s) {
    return s->device_option && limit_page_state.mode == LIMIT_DEVICE;
}

void device_limit(mgr_state *s) { s->line_alarm = slot(s, LIMIT_DEVICE) = pdt_min_current(s); }

void open_page(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    limit_page &p = limit_page_state;
    p.mode = line_limit_mode(s);
    s->page_value = (int16_t)p.mode;
    gui_set_softkey(LOOP_KEY_LEADS, &key_blank, "");
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_blank, "");
    gui_set_softkey(MEMORY_KEY, &mgr_key_exit, "");
    line_limit_prepare(s);
    if (device_mode(s)) {
        s->line_alarm = pdt_min_current(s);
        sbar_invalidate_alarm();
    }
    if (p.mode == LIMIT_IMPEDANCE)
        s->line_alarm = p.value;  // line_limit_prepare capped it
    index_list = gui_widget_index(PAGE_LIST);
    index_unit = gui_widget_index(PAGE_UNIT_CHOICE);
    index_edit = gui_widget_index(PAGE_EDIT);
}

int arrow(gui_ctx *ctx, int32_t code) {
    mgr_state *s = ctx->state;
    limit_page &p = limit_page_state;
    loop_limit_arrow_value(code, LINE_RANGE);
    int result = 1;
    if (p.mode != s->page_value) {
        line_limit_prepare(s);
        for (int i : {index_list, index_unit, index_edit})
            if (i >= 0)
                gui_repaint_widget(i);
        gui_focus(index_list);
        s->page_value = (int16_t)p.mode;
        result = 0;
    }
    set_mode(s, p.mode);
    s->line_alarm = p.value;
    gui_repaint_screen(ctx);
    return result;
}

void confirm(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    limit_page &p = limit_page_state;
    float v = loop_limit_entered();
    set_mode(s, p.mode);
    s->setup_values.line_limit_choice = (uint8_t)p.mode;
    if (p.mode == LIMIT_DEVICE) {
        device_limit(s);
    } else if (p.mode == LIMIT_IMPEDANCE || p.mode == LIMIT_CURRENT) {
        s->line_alarm = slot(s, p.mode) = v;
    }
    mgr_goto_screen(ctx, SCREEN_LINE_SETTINGS);
    sbar_invalidate_alarm();
}

}  // namespace

void line_limit_prepare(mgr_state *s) {
    limit_page &p = limit_page_state;
    int mode = p.mode;
    p.value = mode >= LIMIT_IMPEDANCE && mode <= LIMIT_DEVICE ? slot(s, mode) : s->line_alarm;
    switch (mode) {
    case LIMIT_IMPEDANCE:
        limit_format(&p, LIMIT_IMPEDANCE, LINE_RANGE);
        loop_limit_show_widgets(s, true, true, false);
        loop_limit_clear_key1();
        return;
    case LIMIT_CURRENT:
        limit_format(&p, LIMIT_CURRENT, LINE_RANGE);
        loop_limit_show_widgets(s, true, false, true);
        loop_limit_clear_key1();
        return;
    case LIMIT_DEVICE:
        if (s->device_option) {
            loop_limit_show_widgets(s, false, false, false);
            loop_limit_show_device(s);
            return;
        }
        [[fallthrough]];
    default:
        loop_limit_show_widgets(s, false, false, false);
        loop_limit_clear_key1();
    }
}

int line_limit_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_page(ctx); return 1;
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: return arrow(ctx, code);
    case GUI_KEY_OK: confirm(ctx); return 1;
    case GUI_KEY_SOFT1:
        if (!device_mode(s))
            return 1;
        set_mode(s, LIMIT_DEVICE);
        s->setup_values.line_limit_choice = LIMIT_DEVICE;
        device_limit(s);
        mgr_goto_screen(ctx, SCREEN_DEVICE);
        sbar_invalidate_alarm();
        return 1;
    case GUI_KEY_SOFT1 + 3:
        if (device_mode(s))
            device_limit(s);
        mgr_goto_screen(ctx, SCREEN_LINE_SETTINGS);
        return 1;
    case GUI_KEY_LEFT: mgr_focus_prev(ctx); return 1;
    case GUI_KEY_RIGHT: mgr_focus_next(ctx); return 1;
    default: return 1;
    }
}

gui_widget *const *mgr_rcdb_list_35(uint32_t *count) {
    *count = MGR_RCDB_27_COUNT;
    return mgr_rcdb_list_27;
}

}  // namespace korvex
