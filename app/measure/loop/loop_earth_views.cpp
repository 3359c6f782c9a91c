// loop_earth_views.cpp - the record views of an earth-by-loop record: 107 (ZA, RA, LA), 102
// (Ik and UFk), 103 (Zs, Rs, Ls of a fault-voltage test) of type 7; 118 (RA) of type 8; 121
// (RAsel, Isel, ZA, RA, LA) and 126 (Ik, Zs, Rs, Ls) of type 9.
//
// They share the conventions of the loop views (loop_views.cpp): live records take TEST and
// the settings keys, stored ones page with the memory key. The differences between the six
// are words of their rows below. The value and unit labels of the lists are bound to the
// display values (loop_rows), so formatting a value shows it. mgrd thread only.
#include <cstring>
#include "measure/loop/loop_earth_result.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_pretest.h"
#include "measure/loop/loop_record.h"
#include "measure/loop/loop_result.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/loop_widgets.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"

namespace korvex {

namespace {

// These are the same floors as the result pages, so a view shows stored values as the live page
// did.
constexpr float SMALL = 0.001f, SMALL_L = 0.00005f;
// With a clamp kind below this, an own-page view's TEST reopens its own result page. A selective
// view's TEST then goes to the earth main screen.
constexpr uint8_t CLAMP_FROM = 2;
// -1 is no screen number. key() treats it as a choice between the ZS view and the voltages view.
constexpr int32_t RIGHT_OF_ZA = -1;  // 107's right key: 103 with the fault-voltage flag, else 119

// Chooses which branch test_released takes for a view.
enum class rule { own_page, selective };

// One row of VIEWS per view screen. open_view, key and test_released read the fields, and screen
// also picks the open layout.
struct earth_view {
    int32_t screen;
    // Formats this view's rows from the record's result and shows its verdict.
    void (*values)(gui_ctx *);
    // Screens reached by the left and right keys.
    int32_t left, right;
    int32_t soft2;             // the second settings page
    bool stops;                // the settings keys stop a pending start
    rule test;
    int32_t own_page;          // rule own_page: the result page TEST opens
    bool mains_first;          // ... after classifying the mains range
    bool counts_info;          // an information code alone opens the error page
};

// The screen functions below index this table by position, so the order must not change. For
// example, left from the ZA view goes to the UFk view, and right from the UFk view goes back to
// ZA.
const earth_view VIEWS[] = {
    {SCREEN_VIEW_EARTH_ZA, loop_earth_za_view_values, SCREEN_VIEW_EARTH_UFK, RIGHT_OF_ZA,
     SCREEN_LOOP_LEADS, false, rule::own_page, SCREEN_EARTH_UF, false, false},
    {SCREEN_VIEW_EARTH_UFK, loop_earth_ufk_view_values, SCREEN_VIEW_EARTH_VOLTAGES,
     SCREEN_VIEW_EARTH_ZA, SCREEN_LOOP_LEADS, false, rule::own_page, SCREEN_EARTH_UF, true, false},
    {SCREEN_VIEW_EARTH_ZS, loop_earth_zs_view_values, SCREEN_VIEW_EARTH_ZA,
     SCREEN_VIEW_EARTH_VOLTAGES, SCREEN_LOOP_SMOOTHING, false, rule::own_page, SCREEN_EARTH_UF,
     true, false},
    {SCREEN_VIEW_EARTH_RA, loop_earth_ra_view_values, SCREEN_VIEW_EARTH_VOLTAGES,
     SCREEN_VIEW_EARTH_VOLTAGES, SCREEN_LOOP_LEADS, true, rule::own_page, SCREEN_EARTH_RA, false,
     false},
    {SCREEN_VIEW_EARTH_SEL, loop_earth_sel_view_values, SCREEN_VIEW_EARTH_VOLTAGES,
     SCREEN_VIEW_EARTH_SEL_ZS, SCREEN_LOOP_SMOOTHING, true, rule::selective, 0, false, true},
    {SCREEN_VIEW_EARTH_SEL_ZS, loop_high_view_values, SCREEN_VIEW_EARTH_SEL,
     SCREEN_VIEW_EARTH_VOLTAGES, SCREEN_LOOP_SMOOTHING, true, rule::selective, 0, false, true},
};

// The clamp kind is read from the co-processor's measurement-info register.
uint8_t clamp_kind(const mgr_state *s) { return s->r8c_regs[R8C_MSR_INFO_CLAMP]; }

// A record carrying an error message shows blank values: formatters get first -1.
bool no_value(const gui_ctx *ctx) { return view_record(ctx)->error_message != 0; }

// Zeroes value and range. The formatters take the range of the previous call, so this makes each
// view start from range 0 instead of another page's.
void clear_values(int from, int to) {
    for (int v = from; v <= to; v++) {
        loop_rows[v].value = 0;
        loop_rows[v].range = 0;
    }
}

void show_plug(gui_ctx *ctx) {
    const gui_image *plug = plug_pictures[view_plug_index(ctx)];
    gui_set_icon(LOOP_WIDGET_PLUG, plug, "");
}

// The henries of a row: the last unit character an "H".
void as_henries(int v) {
    size_t n = strlen(loop_rows[v].unit);
    if (n)
        loop_rows[v].unit[n - 1] = 'H';
}

// Each row goes to the slot of the same index.
void put_rows(int from, int to) {
    for (int v = from; v <= to; v++)
        loop_put_row(v, v);
}

// Values are cleared, then the verdict picture is blanked before w.values draws the record's own
// verdict.
void open_type7(gui_ctx *ctx, const earth_view &w, int from, int to) {
    loop_current_key(view_current(ctx), view_uf_flag(ctx));
    clear_values(from, to);
    gui_set_icon(LOOP_WIDGET_VERDICT, nullptr, "");
    mgr_show_memory_key(ctx->state, MEMORY_KEY_STORE);
    show_plug(ctx);
    mgr_show_debug_widget(ctx);
    w.values(ctx);
}

void open_view(gui_ctx *ctx, const earth_view &w) {
    mgr_state *s = ctx->state;
    switch (w.screen) {
    case SCREEN_VIEW_EARTH_ZA: open_type7(ctx, w, EARTH_V1, EARTH_V4); return;
    case SCREEN_VIEW_EARTH_UFK: open_type7(ctx, w, EARTH_V4, EARTH_V5); return;
    case SCREEN_VIEW_EARTH_ZS: open_type7(ctx, w, EARTH_V1, EARTH_V3); return;
    case SCREEN_VIEW_EARTH_RA:
        mgr_show_debug_widget(ctx);
        loop_current_key(view_current(ctx), view_uf_flag(ctx));
        w.values(ctx);
        loop_lead_key(view_record(ctx)->lead_on);
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        show_plug(ctx);
        return;
    // The selective view shows no current key.
    case SCREEN_VIEW_EARTH_SEL:
        mgr_show_debug_widget(ctx);
        loop_current_key(0, 0);
        loop_lead_key(view_record(ctx)->lead_on);
        clear_values(EARTH_V1, EARTH_V5);
        show_plug(ctx);
        w.values(ctx);
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        return;
    // Of the VIEWS rows, only SCREEN_VIEW_EARTH_SEL_ZS reaches this branch.
    default:
        mgr_show_debug_widget(ctx);
        loop_current_key(0, 0);
        gui_set_softkey(LOOP_KEY_SETTINGS, &key_tools, "");
        clear_values(EARTH_V1, EARTH_V5);
        show_plug(ctx);
        w.values(ctx);
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        return;
    }
}

// TEST released.
void test_released(gui_ctx *ctx, const earth_view &w) {
    mgr_state *s = ctx->state;
    // The decision chain below decides where TEST sends the user. A stored record, or a sequence
    // not monitoring, goes to a main screen. A failed pretest opens the error page. Without
    // vpiq_noise_roddet the user goes to the loop main screen. Otherwise the clamp kind and rule
    // pick a result page. For example, a live UFk view with roddet set and clamp kind 0 classifies
    // the mains range, then opens screen 30.
    bool live = view_is_live(ctx), monitoring = s->seq_state == seq::monitoring;
    // A selective view only counts as monitoring once a voltage block has been marked new or
    // shown.
    if (w.test == rule::selective &&
        !(s->data_fresh & (FRESH_VOLT_NEW | FRESH_VOLT_SHOWN)))
        monitoring = false;
    if (!live || !monitoring) {
        mgr_goto_screen(ctx, w.test == rule::own_page ? SCREEN_LOOP_MAIN : SCREEN_EARTH_MAIN);
    } else if (impedance_pretest_check(s, PRETEST_LOOP) != PRETEST_OK) {
        view_error_page(ctx, SCREEN_EARTH_MAIN);
    } else if (!s->res_volt.vpiq_noise_roddet) {
        mgr_goto_screen(ctx, SCREEN_LOOP_MAIN);
    } else if (w.test == rule::own_page && clamp_kind(s) < CLAMP_FROM) {
        if (w.mains_first)
            mgr_mains_range(s);
        mgr_goto_screen(ctx, w.own_page);
    } else if (w.test == rule::own_page || clamp_kind(s) < CLAMP_FROM) {
        mgr_goto_screen(ctx, SCREEN_EARTH_MAIN);
    } else {
        // The mains range is classified before the selective page opens, as the own-page branch
        // does when mains_first is set.
        mgr_mains_range(s);
        mgr_goto_screen(ctx, SCREEN_EARTH_SEL);
    }
}

void settings_key(gui_ctx *ctx, const earth_view &w, int32_t screen) {
    // Settings keys do nothing on a stored record.
    if (!view_is_live(ctx))
        return;
    // Views flagged stops cancel a pending start before leaving for a settings page.
    if (w.stops)
        view_stop(ctx);
    mgr_goto_screen(ctx, screen);
}

void key(gui_ctx *ctx, const earth_view &w, int32_t code, uint32_t count) {
    mgr_state *s = ctx->state;
    bool live = view_is_live(ctx);
    switch (code) {
    case GUI_KEY_LEFT: mgr_goto_screen(ctx, w.left); return;
    case GUI_KEY_RIGHT:
        if (w.right != RIGHT_OF_ZA) {
            mgr_goto_screen(ctx, w.right);
            return;
        }
        // Leaving the ZA view to the right releases the alarm output first.
        mgr_alarm_output(0);
        mgr_goto_screen(ctx, view_uf_flag(ctx) ? SCREEN_VIEW_EARTH_ZS : SCREEN_VIEW_EARTH_VOLTAGES);
        return;
    case GUI_KEY_SOFT1: settings_key(ctx, w, SCREEN_LOOP_CURRENT); return;
    case GUI_KEY_SOFT1 + 1: settings_key(ctx, w, w.soft2); return;
    case GUI_KEY_SOFT1 + 2: settings_key(ctx, w, SCREEN_LOOP_SETTINGS); return;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, live ? 0 : 1); return;
    case GUI_KEY_OK:
        // An open debug message takes the OK key for itself.
        if (mgr_debug_close_message(ctx))
            return;
        // OK on a live record returns to the earth main screen; on a stored one, to the position's
        // main screen.
        if (live)
            mgr_goto_screen(ctx, SCREEN_EARTH_MAIN);
        else
            mgr_goto_main_screen(ctx);
        return;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return;
    case GUI_KEY_TEST: test_released(ctx, w); return;
    case GUI_KEY_TEST_PRESSED:
        // Only the first report of a press (count 0) on a live record, while monitoring, can start
        // a test.
        if (!live || count != 0 || s->seq_state != seq::monitoring)
            return;
        if (impedance_pretest_check(s, PRETEST_LOOP) == PRETEST_OK)
            earth_loop_start(ctx);
        else
            view_error_page(ctx, SCREEN_EARTH_MAIN);
        return;
    default: return;
    }
}

// Always returns 0. Ticks pass counts_info, so the selective views open the error page for an
// information code alone.
int handle(gui_ctx *ctx, const earth_view &w, int32_t code, uint32_t flags, uint32_t count) {
    switch (code) {
    case GUI_OPEN: open_view(ctx, w); return 0;
    case GUI_NO_KEY:
        if (flags == GUI_EV_TICK)
            view_tick(ctx, count, w.counts_info);
        else
            view_descriptor(ctx, flags);
        return 0;
    default: key(ctx, w, code, count); return 0;
    }
}

}  // namespace

void loop_earth_za_view_values(gui_ctx *ctx) {
    res_loop r = view_result(ctx);
    bool blank = no_value(ctx);
    // za, ra and la are floored before formatting; the rows go to slots 0 to 2.
    loop_format_ohms(EARTH_V1, loop_floor(r.za, SMALL), blank ? -1 : 5, 7);
    loop_format_ohms(EARTH_V2, loop_floor(r.ra, SMALL), blank ? -1 : 5, 7);
    loop_format_henries(EARTH_V3, loop_floor(r.la, SMALL_L), blank ? -1 : 2, 0);
    put_rows(EARTH_V1, EARTH_V3);
    view_verdict(ctx);
}

void loop_earth_ufk_view_values(gui_ctx *ctx) {
    res_loop r = view_result(ctx);
    bool blank = no_value(ctx);
    // No rows are put here. UFk is blank for an error record and also when the record has no
    // fault-voltage flag.
    loop_format_volts(EARTH_V4, r.ufk, blank || !view_uf_flag(ctx) ? -1 : 5);
    loop_format_amps(EARTH_V5, r.ik, blank ? -1 : 5);
    view_verdict(ctx);
}

void loop_earth_zs_view_values(gui_ctx *ctx) {
    res_loop r = view_result(ctx);
    bool blank = no_value(ctx);
    // The LPE values are shown unfloored. The third row uses the ohms formatter with last 0, then
    // as_henries fixes its unit.
    loop_format_ohms(EARTH_V1, r.zlpe, blank ? -1 : 5, 7);
    loop_format_ohms(EARTH_V2, r.rlpe, blank ? -1 : 5, 7);
    loop_format_ohms(EARTH_V3, r.llpe, blank ? -1 : 2, 0);
    as_henries(EARTH_V3);
    put_rows(EARTH_V1, EARTH_V3);
    view_verdict(ctx);
}

void loop_earth_ra_view_values(gui_ctx *ctx) {
    res_loop r = view_result(ctx);
    // RA keeps first 6 and last 8, as loop_earth_ra_compute does, and is shown in the first slot.
    loop_format_ohms(EARTH_V2, r.ra, no_value(ctx) ? -1 : 6, 8);
    loop_put_row(EARTH_V2, EARTH_V1);
    view_verdict(ctx);
}

void loop_earth_sel_view_values(gui_ctx *ctx) {
    res_loop r = view_result(ctx);
    bool blank = no_value(ctx);
    loop_format_ohms(EARTH_V1, loop_floor(r.rasel, SMALL), blank ? -1 : 6, 7);
    loop_format_ohms(EARTH_V2, loop_floor(r.za, SMALL), blank ? -1 : 6, 7);
    loop_format_ohms(EARTH_V3, loop_floor(r.ra, SMALL), blank ? -1 : 6, 7);
    loop_format_henries(EARTH_V4, loop_floor(r.la, SMALL_L), blank ? -1 : 2, 6);
    loop_format_amps(EARTH_V5, loop_floor(r.isel, SMALL), blank ? -1 : 2);
    // The widgets are written directly. 210/216 are the first slot and 214/220 the fifth, so each
    // row lands in its own slot.
    gui_set_text(210, loop_rows[EARTH_V1].text);
    gui_set_text(216, loop_rows[EARTH_V1].unit);
    gui_set_text(214, loop_rows[EARTH_V5].text);
    gui_set_text(220, loop_rows[EARTH_V5].unit);
    for (int v = EARTH_V2; v <= EARTH_V4; v++) {
        gui_set_text(LOOP_VALUE_FIRST + v, loop_rows[v].text);
        gui_set_text(LOOP_UNIT_FIRST + v, loop_rows[v].unit);
    }
    view_verdict(ctx);
}

// Each entry binds one VIEWS row; the uint8_t argument is unused.
int loop_earth_za_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, VIEWS[0], code, flags, count);
}
int loop_earth_ufk_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, VIEWS[1], code, flags, count);
}
int loop_earth_zs_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, VIEWS[2], code, flags, count);
}
int loop_earth_ra_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, VIEWS[3], code, flags, count);
}
int loop_earth_sel_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, VIEWS[4], code, flags, count);
}
int loop_earth_sel_zs_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                                  uint32_t count) {
    return handle(ctx, VIEWS[5], code, flags, count);
}

}  // namespace korvex
