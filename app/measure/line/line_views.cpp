// line_views.cpp - the record views of a line record (type 10): 120 its terminal voltages in
// the layout of the main screen, 117 its result in the layout of the result screen; left and
// right switch between them.
//
// A view shows the current test record: live (just measured, label below 1), where TEST and
// the settings keys act, or loaded from the results memory (label above 0), where TEST and
// OK return to the position's main screen and MEM looks at the stored records.
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/line/line_monitor.h"
#include "measure/line/line_result.h"
#include "measure/line/line_screens.h"
#include "measure/line/line_steps.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_record.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/loop_widgets.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

constexpr int32_t OHMS_FIRST = 5, OHMS_LAST = 7, HENRY_FIRST = 2, AMPS_FIRST = 5;
constexpr float FLOOR_OHMS = 0.001f, FLOOR_HENRY = 0.00005f;

enum class view { voltages, result };

void open_keys(gui_ctx *ctx) {
    const mgr_state *s = ctx->state;
    mgr_show_debug_widget(ctx);
    line_show_drop_key(s);
    loop_lead_key(view_record(ctx)->lead_on);
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_tools, "");
    mgr_show_memory_key(ctx->state, MEMORY_KEY_STORE);
}

void open_voltages(gui_ctx *ctx) {
    open_keys(ctx);
    static const char *const names[] = {"L-PE", "L-N", "N-PE"};
    loop_set_row_names(names, 3);
    line_record_voltages(ctx);
}

void open_result(gui_ctx *ctx) {
    open_keys(ctx);
    static const char *const names[] = {"Zi", "Ri", "Li", "Ik"};
    loop_set_row_names(names, 4);
    line_view_result(ctx);
    const gui_image *plug = plug_pictures[view_plug_index(ctx)];
    loop_set_plug(plug);
    gui_set_icon(LOOP_WIDGET_PLUG, plug, "");
    gui_show_widget(LOOP_WIDGET_ARROWS, 1);
}

// TEST released: a stored record back to the main screen, a live one a new test.
void test_released(gui_ctx *ctx) {
    if (view_is_live(ctx))
        line_test_released(ctx);
    else
        mgr_goto_main_screen(ctx);
}

// Soft keys 1 to 3 of a live record; the result view stops a pending start first.
void settings_key(gui_ctx *ctx, view v, int32_t code) {
    if (!view_is_live(ctx))
        return;
    if (v == view::result)
        view_stop(ctx);
    if (code == GUI_KEY_SOFT1)
        line_to_drop(ctx);
    else
        mgr_goto_screen(ctx, code == GUI_KEY_SOFT1 + 1 ? SCREEN_LOOP_LEADS : SCREEN_LINE_SETTINGS);
}

void key(gui_ctx *ctx, view v, int32_t code, uint32_t count) {
    switch (code) {
    case GUI_KEY_SOFT1:
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2: settings_key(ctx, v, code); return;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, view_is_live(ctx) ? 0 : 1); return;
    case GUI_KEY_OK:
        if (!mgr_debug_close_message(ctx))
            mgr_goto_main_screen(ctx);
        return;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        mgr_goto_screen(ctx, v == view::voltages ? SCREEN_LINE_VIEW_RESULT
                                                 : SCREEN_LINE_VIEW_VOLTAGES);
        return;
    case GUI_KEY_TEST: test_released(ctx); return;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return;
    case GUI_KEY_TEST_PRESSED:
        if (view_is_live(ctx))
            line_test_pressed(ctx, count);
        return;
    default: return;
    }
}

// A readable descriptor: the sequencing steps; a voltage block tells the board supervisor a
// changed L/N code.
void descriptor_event(gui_ctx *ctx, uint32_t flags) {
    if (!line_mem_readable(ctx, flags))
        return;
    view_descriptor(ctx, flags);
    mgr_state *s = ctx->state;
    if (s->data_fresh & FRESH_VOLT_NEW) {
        s->data_fresh = (uint16_t)((s->data_fresh & ~FRESH_VOLT_NEW) | FRESH_VOLT_SHOWN);
        line_send_ln_code(ctx);
    }
}

int handle(gui_ctx *ctx, view v, int32_t code, uint32_t flags, uint32_t count) {
    if (code == GUI_OPEN) {
        if (v == view::voltages)
            open_voltages(ctx);
        else
            open_result(ctx);
    } else if (code != GUI_NO_KEY) {
        key(ctx, v, code, count);
    } else if (flags == GUI_EV_TICK) {
        // The voltages view also presents a stored information code by the error page.
        view_tick(ctx, count, v == view::voltages);
    } else {
        descriptor_event(ctx, flags);
    }
    return 0;
}

}  // namespace

void line_view_result(gui_ctx *ctx) {
    const test_record *r = view_record(ctx);
    res_loop v = view_result(ctx);
    bool message = r->error_message != 0;
    for (int row = ROW_ZS; row <= ROW_IK; row++)
        loop_rows[row].range = 0;
    loop_format_ohms(ROW_ZS, loop_floor(v.zln, FLOOR_OHMS), message ? FMT_NO_VALUE : OHMS_FIRST,
                     OHMS_LAST);
    loop_format_ohms(ROW_RS, loop_floor(v.rln, FLOOR_OHMS), message ? FMT_NO_VALUE : OHMS_FIRST,
                     OHMS_LAST);
    loop_format_henries(ROW_LS, loop_floor(v.lln, FLOOR_HENRY),
                        message ? FMT_NO_VALUE : HENRY_FIRST, 0);
    loop_format_amps(ROW_IK, loop_floor(v.ik, FLOOR_OHMS), message ? FMT_NO_VALUE : AMPS_FIRST);
    for (int row = ROW_ZS; row <= ROW_IK; row++)
        loop_put_row(row, row);
    // A result without a verdict (no L-N voltage to scale Ik with) shows none either.
    const gui_image *picture = message || r->pass_mark[0] == MARK_NOT_JUDGED ? &icon_no_result
                               : r->pass_mark[0] == MARK_FAIL                ? &icon_alarm
                                                                             : &icon_pass;
    gui_set_icon(LOOP_WIDGET_VERDICT, picture, "");
}

int line_view_voltages_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                              uint32_t count) {
    return handle(ctx, view::voltages, code, flags, count);
}

int line_view_result_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                            uint32_t count) {
    return handle(ctx, view::result, code, flags, count);
}

}  // namespace korvex
