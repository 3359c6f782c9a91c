// drop_views.cpp - the record views of the voltage drop: 133 (the terminal voltages of the
// record), 134 (a reference record, type 24) and 135 (a drop record, type 23).
//
// A view shows the current test record: live (just measured, label below 1), where TEST and
// the settings keys act, or loaded from the results memory (label above 0). Viewing a record
// makes its reference the stored one, unless it was measured with an error. TEST measures the
// drop while a reference is chosen, else a new reference.
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/line/drop_result.h"
#include "measure/line/drop_screens.h"
#include "measure/line/line_monitor.h"
#include "measure/line/line_result.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_pretest.h"
#include "measure/loop/loop_record.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/loop_widgets.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/sbar.h"
#include "storage/records/test_record.h"
#include "storage/setup/setup.h"

namespace korvex {

namespace {

// First digit positions that the row formatters receive, with OHMS_LAST as the last one for ohms;
// the view functions pass FMT_NO_VALUE instead of the first position when the record carries an
// error message.
constexpr int32_t OHMS_FIRST = 5, OHMS_LAST = 7, HENRY_FIRST = 2, IK_FIRST = 5, IN_FIRST = 2;
// Floors passed to loop_floor for each row; FLOOR_RATIO is also the band around zero in which a
// drop shows as 0, so a stored dV of 0.0004 shows as 0 while -0.002 stays.
constexpr float FLOOR_OHMS = 0.001f, FLOOR_HENRY = 0.00005f, FLOOR_RATIO = 0.001f;
// Mode mask that descriptor sends through mgr_r8c_set_mode each time the warning code changes.
constexpr uint8_t MASK_MONITOR = 193;
// Offsets in the record's result field: a reference keeps the loop block, a drop its own.
constexpr size_t AT_IK = 0, AT_ZREF = 8, AT_RI = 12, AT_LI = 16;
// A drop record keeps four floats, 4 bytes apart; record_reference reads AT_DROP_ZREF for the drop
// view.
constexpr size_t AT_DV = 0, AT_DROP_ZREF = 4, AT_ZLINE = 8, AT_IN = 12;

// Selects which record screen a shared handler serves: 133, 134 or 135.
enum class view { voltages, zref, result };

// memcpy copies the float out of the result bytes, so the offset does not have to be aligned for a
// float.
float stored(const gui_ctx *ctx, size_t at) {
    float v;
    memcpy(&v, view_record(ctx)->results + at, sizeof v);
    return v;
}

// Either error field being non-zero marks the record as failed, and open then leaves the stored
// reference as it was.
bool stored_error(const gui_ctx *ctx) {
    const test_record *r = view_record(ctx);
    return r->error_message != 0 || r->error_word != 0;
}

// The reference a record holds: a reference record's Zline, a drop record's Zref.
float record_reference(const gui_ctx *ctx, view v) {
    return stored(ctx, v == view::zref ? AT_ZREF : AT_DROP_ZREF);
}

void show_plug(gui_ctx *ctx) {
    gui_set_icon(LOOP_WIDGET_PLUG, plug_pictures[view_plug_index(ctx)], "");
}

// Soft key 2 and 134's hints for a reference choice: the caption of z while one is chosen.
void show_choice(view v, bool chosen, float z) {
    // On 134 both hints sit in the same place, so exactly one of them shows: the lead hint while a
    // reference is chosen, the press-Zref hint otherwise.
    drop_show_zref_key(chosen, z);
    if (v == view::zref) {
        gui_show_widget(DROP_HINT_LEADS, chosen);
        gui_show_widget(DROP_HINT_ZREF, !chosen);
    }
}

// Sets up the common key row first. Screen 133 then lists the three terminal voltages and returns
// before the monitor sequence starts; 134 and 135 fill their rows and start it.
void open(gui_ctx *ctx, view v) {
    mgr_state *s = ctx->state;
    const test_record *r = view_record(ctx);
    mgr_show_debug_widget(ctx);
    drop_show_zi_key(s);
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_tools, "");
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    if (v == view::voltages) {
        loop_lead_key(r->lead_on);
        static const char *const names[] = {"L-PE", "L-N", "N-PE"};
        loop_set_row_names(names, 3);
        line_record_voltages(ctx);
        return;
    }
    // Runs on every open, for live records and for records loaded from memory alike, so simply
    // viewing an error-free record replaces the stored Zref.
    if (!stored_error(ctx))
        setup_save_dvref(record_reference(ctx, v));
    uint8_t mode = s->setup_values.drop_zref_mode;
    // On 135 the key always shows as chosen. On 134 it shows as chosen only when the mode is not
    // ZREF_MEASURED, and its caption is the record's reference.
    show_choice(v, v == view::result || mode != ZREF_MEASURED, record_reference(ctx, v));
    drop_name_rows(v == view::zref);
    if (v == view::zref) {
        // a reference is never judged: no verdict, as on 129, whatever drop page came before
        gui_set_icon(LOOP_WIDGET_VERDICT, &icon_none, "");
        drop_view_zref(ctx);
    } else {
        drop_view_result(ctx);
        gui_set_icon(LOOP_WIDGET_ARROWS, &page_arrows, "");
        gui_show_widget(LOOP_WIDGET_ARROWS, 1);
    }
    show_plug(ctx);
    // Starting the monitor and stepping it once right away means ticks and descriptor events find
    // the sequence already running.
    s->seq_state = seq::start_monitor;
    mgr_msr_step(ctx);
}

// Soft key 2 of 134 and 135: a reference chosen (mode 1) or not (0).
void choose_reference(gui_ctx *ctx, view v) {
    mgr_state *s = ctx->state;
    uint8_t &mode = s->setup_values.drop_zref_mode;
    // A two-way toggle: ZREF_MEASURED becomes ZREF_ZERO, and any other mode, ZREF_STORED included,
    // becomes ZREF_MEASURED. When it turns on, 135's caption shows drop_zref and 134's shows the
    // record's reference.
    if (mode == ZREF_MEASURED) {
        mode = ZREF_ZERO;
        show_choice(v, true, v == view::zref ? record_reference(ctx, v) : drop_zref);
    } else {
        mode = ZREF_MEASURED;
        show_choice(v, false, 0);
    }
    if (v == view::zref)
        drop_view_zref(ctx);
    else
        drop_view_result(ctx);
    // Both the key and the hints changed, so the whole screen is repainted and not just the rows.
    gui_repaint_screen(ctx);
}

void error_page(gui_ctx *ctx) { view_error_page(ctx, SCREEN_DROP_MAIN); }

// TEST release. A loaded record returns to the main screen. A live record with no ready voltages
// goes back to 128, and a failed pretest opens the error page. Otherwise the next screen is 130 or
// 129; for example, on 135 with ZREF_ZERO it opens 130, while from 133 it always opens 129.
void test_released(gui_ctx *ctx, view v) {
    mgr_state *s = ctx->state;
    if (!view_is_live(ctx)) {
        mgr_goto_main_screen(ctx);
    } else if (!mgr_voltages_ready(s)) {
        mgr_goto_screen(ctx, SCREEN_DROP_MAIN);
    } else if (impedance_pretest_check(s, PRETEST_LINE) != PRETEST_OK) {
        error_page(ctx);
    } else {
        mgr_mains_range(s);
        // Any mode numerically above ZREF_MEASURED counts as a chosen reference here.
        bool drop = v != view::voltages && s->setup_values.drop_zref_mode > ZREF_MEASURED;
        mgr_goto_screen(ctx, drop ? SCREEN_DROP_RESULT : SCREEN_DROP_ZREF);
    }
}

void descriptor(gui_ctx *ctx, uint32_t flags) {
    mgr_state *s = ctx->state;
    // Only file-descriptor events are handled, and only for the measurement descriptor. The range
    // check keeps the shift into the working bit set within GUI_WATCH_MAX.
    if (flags != GUI_EV_FD || s->mem_fd < 0 || s->mem_fd >= GUI_WATCH_MAX ||
        !(ctx->working >> s->mem_fd & 1))
        return;
    mgr_msr_step(ctx);
    if (s->setup_values.debug)
        loop_show_debug_text();
    if (!mgr_take_voltages(s))
        return;
    uint32_t w = (uint32_t)s->res_volt.warning;
    // The code is the L-N reversal warning bit's own value plus 2 when the plug-low and plug-high
    // warnings are both set. invert_ln_sent holds the last code sent, so the mode goes out only
    // when the code changes.
    int16_t code = (int16_t)((w & VOLT_WARN_LN_REVERSED) +
                             ((w & VOLT_WARN_PLUG_LO) && (w & VOLT_WARN_PLUG_HI) ? 2 : 0));
    if (code != s->invert_ln_sent) {
        mgr_r8c_set_mode(ctx, MASK_MONITOR, 0);
        s->invert_ln_sent = code;
    }
}

void key(gui_ctx *ctx, view v, int32_t code, uint32_t count) {
    mgr_state *s = ctx->state;
    bool live = view_is_live(ctx);
    switch (code) {
    // Soft keys 1 to 3 act only on a live record, and on 134 and 135 they stop the view first.
    // Clearing zidv_toggle makes the line position open its line screen again.
    case GUI_KEY_SOFT1:
        if (!live)
            return;
        if (v != view::voltages)
            view_stop(ctx);
        s->setup_values.zidv_toggle = 0;
        mgr_goto_screen(ctx, SCREEN_LINE_MAIN);
        sbar_invalidate_title();
        return;
    case GUI_KEY_SOFT1 + 1:
        if (!live)
            return;
        if (v == view::voltages) {
            mgr_goto_screen(ctx, SCREEN_LOOP_LEADS);
            return;
        }
        view_stop(ctx);
        choose_reference(ctx, v);
        return;
    case GUI_KEY_SOFT1 + 2:
        if (!live)
            return;
        if (v != view::voltages)
            view_stop(ctx);
        mgr_goto_screen(ctx, SCREEN_DROP_SETTINGS);
        return;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, !live); return;
    case GUI_KEY_OK:
        if (!mgr_debug_close_message(ctx))
            mgr_goto_main_screen(ctx);
        return;
    case GUI_KEY_LEFT:
    // Both arrows swap between 133 and the record's own page, which the record's test type
    // chooses.
    case GUI_KEY_RIGHT:
        if (v != view::voltages)
            mgr_goto_screen(ctx, SCREEN_DROP_VIEW_VOLTAGES);
        else
            mgr_goto_screen(ctx, view_record(ctx)->test_type == DROP_ZREF_TYPE
                                     ? SCREEN_DROP_VIEW_ZREF : SCREEN_DROP_VIEW_RESULT);
        return;
    case GUI_KEY_TEST: test_released(ctx, v); return;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return;
    case GUI_KEY_TEST_PRESSED:
        // Only the first press event, with count 0, starts the test mode; auto-repeat events are
        // ignored.
        if (!live || count != 0)
            return;
        if (impedance_pretest_check(s, PRETEST_LINE) != PRETEST_OK)
            error_page(ctx);
        else
            line_r8c_test_mode(ctx);
        return;
    default: return;
    }
}

// Always returns 0. Ticks tell view_tick whether the view is the voltage view, and every other
// no-key event goes to descriptor.
int handle(gui_ctx *ctx, view v, int32_t code, uint32_t flags, uint32_t count) {
    if (code == GUI_OPEN)
        open(ctx, v);
    else if (code != GUI_NO_KEY)
        key(ctx, v, code, count);
    else if (flags == GUI_EV_TICK)
        view_tick(ctx, count, v == view::voltages);
    else
        descriptor(ctx, flags);
    return 0;
}

}  // namespace

// Shows the reference rows Zref, Ri and Li, with Ik in the large row. Ik keeps IK_FIRST even when
// the record carries a message, and its range is reset to 0 before formatting.
void drop_view_zref(gui_ctx *ctx) {
    bool message = view_record(ctx)->error_message != 0;
    int32_t ohms_first = message ? FMT_NO_VALUE : OHMS_FIRST;
    loop_format_ohms(ROW_ZS, loop_floor(stored(ctx, AT_ZREF), FLOOR_OHMS), ohms_first, OHMS_LAST);
    loop_format_ohms(ROW_RS, loop_floor(stored(ctx, AT_RI), FLOOR_OHMS), ohms_first, OHMS_LAST);
    loop_format_henries(ROW_LS, loop_floor(stored(ctx, AT_LI), FLOOR_HENRY),
                        message ? FMT_NO_VALUE : HENRY_FIRST, 0);
    loop_rows[ROW_IK].range = 0;
    loop_format_amps(ROW_IK, loop_floor(stored(ctx, AT_IK), FLOOR_OHMS), IK_FIRST);
    // loop_put_row puts each formatted row into the widgets of the same index.
    for (int row = ROW_ZS; row <= ROW_IK; row++)
        loop_put_row(row, row);
}

void drop_view_result(gui_ctx *ctx) {
    const test_record *r = view_record(ctx);
    bool message = r->error_message != 0;
    // A drop that could not be computed (no voltage) was never judged: no value, no verdict.
    bool judged = r->pass_mark[0] == MARK_PASS || r->pass_mark[0] == MARK_FAIL;
    int32_t ohms_first = message ? FMT_NO_VALUE : OHMS_FIRST;
    loop_format_ohms(ROW_ZS, loop_floor(stored(ctx, AT_DROP_ZREF), FLOOR_OHMS), ohms_first,
                     OHMS_LAST);
    loop_format_ohms(ROW_RS, loop_floor(stored(ctx, AT_ZLINE), FLOOR_OHMS), ohms_first, OHMS_LAST);
    loop_format_amps(ROW_LS, loop_floor(stored(ctx, AT_IN), FLOOR_OHMS),
                     message ? FMT_NO_VALUE : IN_FIRST);
    float dv = stored(ctx, AT_DV);
    // Clamps values inside the FLOOR_RATIO band to 0, so a tiny negative drop never shows a sign.
    dv = dv > -FLOOR_RATIO && dv < FLOOR_RATIO ? 0.0f : dv;
    loop_row &w = loop_rows[ROW_IK];
    w.value = dv;
    // w.value still keeps dv, but its text is blank whenever there is a message or no verdict.
    fmt_ratio(w.text, w.unit, dv, message || !judged ? FMT_NO_VALUE : 0);
    for (int row = ROW_ZS; row <= ROW_IK; row++)
        loop_put_row(row, row);
    // The verdict picture is no-result for a message or a missing verdict, alarm for a fail mark,
    // and pass otherwise.
    const gui_image *picture = &icon_pass;
    if (message || !judged)
        picture = &icon_no_result;
    else if (r->pass_mark[0] == MARK_FAIL)
        picture = &icon_alarm;
    gui_set_icon(LOOP_WIDGET_VERDICT, picture, "");
}

// The three entry points differ only in the view they pass on; the keyboard byte is ignored.
int drop_view_voltages_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                              uint32_t count) {
    return handle(ctx, view::voltages, code, flags, count);
}

int drop_view_zref_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, view::zref, code, flags, count);
}

int drop_view_result_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                            uint32_t count) {
    return handle(ctx, view::result, code, flags, count);
}

}  // namespace korvex
