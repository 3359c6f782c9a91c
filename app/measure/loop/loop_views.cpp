// loop_views.cpp - the record views of a loop record: 113 (high-current values, type 5), 115
// (low-current values, type 6), 114 (terminal voltages) and 119 (terminal and rod voltages of
// an earth-by-loop record), with the steps every view of the position shares.
//
// A view shows the current test record: live (just measured, label below 1), where TEST and
// the settings keys act, or loaded from the results memory (label above 0), where the left
// key of 113 and 115 pages to the previous record. The views change the record only when
// TEST on 119 starts a new earth-by-loop test. mgrd thread only.
#include <cmath>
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
#include "storage/screens/mem_screens.h"

namespace korvex {

namespace {

// view_tick acts only on the tick whose count equals this value, so a record's message is looked
// at once rather than on every tick.
constexpr uint32_t MESSAGE_TICK = 4;
// Clamp register values from 2 up make the loop views refuse a test with message 63 and make the
// earth view choose the selective function.
constexpr uint8_t CLAMP_FROM = 2;
// These codes go into s->error_msg just before view_error_page opens the error popup.
constexpr int16_t MSG_CLAMP = 63, MSG_LOW_CURRENT_CLAMP = 64, MSG_FAULT_VOLTAGE_ON = 69;
// Floors handed to loop_floor: 0.001 for the ohm and amp values, the finer 0.00005 for the
// inductance.
constexpr float SMALL = 0.001f, SMALL_L = 0.00005f;

// One value per screen handler at the end of the file; handle, key and page_key branch on it.
enum class view { high, low, voltages, earth };

uint8_t clamp_kind(const mgr_state *s) { return s->r8c_regs[R8C_MSR_INFO_CLAMP]; }
// The picture index comes from view_plug_index and goes both into the shared holder
// (loop_set_plug) and onto the plug widget.
void show_plug(gui_ctx *ctx) {
    const gui_image *plug = plug_pictures[view_plug_index(ctx)];
    loop_set_plug(plug);
    gui_set_icon(LOOP_WIDGET_PLUG, plug, "");
}

// The values of 113 and 115; low: Zs, Rs and Ls stay shown with a message.
void view_values(gui_ctx *ctx, bool low) {
    // With an error message, a high-current view passes -1 for Zs, Rs, Ls and Ik, while the low
    // view keeps r0 and 2 for Zs, Rs and Ls; Ik gets -1 with any message.
    const test_record *r = view_record(ctx);
    res_loop v = view_result(ctx);
    // For example, function 0 formats the ohm rows with 6, any other function with 5.
    int32_t r0 = view_function(ctx) == 0 ? 6 : 5;
    bool message = r->error_message != 0;
    int32_t ohms_first = message && !low ? -1 : r0, ls_first = message && !low ? -1 : 2;
    // Ik's range is reset before formatting; the ohm rows keep theirs, and the trailing 7 or 8
    // depends only on the view.
    loop_rows[ROW_IK].range = 0;
    loop_format_ohms(ROW_ZS, loop_floor(v.zlpe, SMALL), ohms_first, low ? 8 : 7);
    loop_format_ohms(ROW_RS, loop_floor(v.rlpe, SMALL), ohms_first, low ? 8 : 7);
    loop_format_henries(ROW_LS, loop_floor(v.llpe, SMALL_L), ls_first, 0);
    loop_format_amps(ROW_IK, loop_floor(v.ik, SMALL), message ? -1 : 5);
    // Each row from Zs to Ik is put into its own slot, so the row order of the enum is the order
    // on screen.
    for (int row = ROW_ZS; row <= ROW_IK; row++)
        loop_put_row(row, row);
    view_verdict(ctx);
}

// A low view first shows each row with a zero value and -1, then fills the real values last, after
// the soft keys and plug are set; a high view fills them at once.
void open_values(gui_ctx *ctx, bool low) {
    mgr_show_debug_widget(ctx);
    loop_current_key(view_current(ctx), view_uf_flag(ctx));
    // The verdict icon is cleared here; view_values sets it through view_verdict.
    gui_set_icon(LOOP_WIDGET_VERDICT, nullptr, "");
    static const char *const names[] = {"Zs", "Rs", "Ls", "Ik"};
    loop_set_row_names(names, 4);
    if (low) {
        for (int row = ROW_ZS; row <= ROW_IK; row++) {
            loop_rows[row].range = 0;
            loop_format_ohms(row, 0, -1, 0);
            loop_put_row(row, row);
        }
    } else {
        loop_high_view_values(ctx);
    }
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_tools, "");
    mgr_show_memory_key(ctx->state, MEMORY_KEY_STORE);
    loop_lead_key(view_record(ctx)->lead_on);
    show_plug(ctx);
    gui_show_widget(LOOP_WIDGET_ARROWS, 1);
    if (low)
        loop_low_view_values(ctx);
}

void open_voltages(gui_ctx *ctx) {
    mgr_show_debug_widget(ctx);
    loop_current_key(view_current(ctx), view_uf_flag(ctx));
    gui_set_softkey(LOOP_KEY_SETTINGS, &key_tools, "");
    mgr_show_memory_key(ctx->state, MEMORY_KEY_STORE);
    static const char *const names[] = {"L-PE", "N-PE", "L-N"};
    loop_set_row_names(names, 3);
    loop_view_voltages(ctx);
}

void open_earth_voltages(gui_ctx *ctx) {
    mgr_show_debug_widget(ctx);
    mgr_show_memory_key(ctx->state, MEMORY_KEY_STORE);
    // A selective earth record shows soft key 1 with current 0 and no UF flag, whatever the record
    // holds.
    if (view_function(ctx) == (int16_t)loop_function::earth_selective)
        loop_current_key(0, 0);
    else
        loop_current_key(view_current(ctx), view_uf_flag(ctx));
    static const char *const names[] = {"L-PE", "N-PE", "L-N"};
    loop_set_row_names(names, 3);
    loop_earth_view_voltages(ctx);
}

// TEST released on 113 and 115.
void values_test(gui_ctx *ctx, bool low) {
    // The checks run in this order, so a detected rod sends the user to the earth main screen
    // before the clamp is looked at; a stored record or a sequence not in monitoring returns to
    // the loop main screen.
    mgr_state *s = ctx->state;
    if (!view_is_live(ctx) || s->seq_state != seq::monitoring) {
        mgr_goto_screen(ctx, SCREEN_LOOP_MAIN);
    } else if (impedance_pretest_check(s, PRETEST_LOOP) != PRETEST_OK) {
        view_error_page(ctx, SCREEN_LOOP_MAIN);
    } else if (s->res_volt.vpiq_noise_roddet) {
        mgr_goto_screen(ctx, SCREEN_EARTH_MAIN);
    } else if (clamp_kind(s) >= CLAMP_FROM) {
        s->error_msg = MSG_CLAMP;
        view_error_page(ctx, SCREEN_LOOP_MAIN);
    } else {
        mgr_goto_screen(ctx, low ? SCREEN_LOOP_LOW : SCREEN_LOOP_HIGH);
    }
}

// TEST released on 114.
void voltages_test(gui_ctx *ctx) {
    // Unlike values_test, nothing happens when the voltages are not ready, and the result page
    // comes from iv_function: 1 goes to the high-current page, anything else to the low one.
    mgr_state *s = ctx->state;
    if (!view_is_live(ctx)) {
        mgr_goto_main_screen(ctx);
    } else if (impedance_pretest_check(s, PRETEST_LOOP) != PRETEST_OK) {
        view_error_page(ctx, SCREEN_VIEW_VOLTAGES);
    } else if (s->res_volt.vpiq_noise_roddet) {
        mgr_goto_screen(ctx, SCREEN_EARTH_MAIN);
    } else if (mgr_voltages_ready(s)) {
        // The fault-voltage setting refuses a test from this view with message 69 before the clamp
        // is checked.
        if (s->setup_values.loop_use_uf) {
            s->error_msg = MSG_FAULT_VOLTAGE_ON;
            view_error_page(ctx, SCREEN_VIEW_VOLTAGES);
        } else if (clamp_kind(s) < CLAMP_FROM) {
            mgr_mains_range(s);
            mgr_goto_screen(ctx, s->prm_loop.iv_function == 1 ? SCREEN_LOOP_HIGH : SCREEN_LOOP_LOW);
        } else {
            s->error_msg = MSG_CLAMP;
            view_error_page(ctx, SCREEN_VIEW_VOLTAGES);
        }
    }
}

// TEST released on 119: a new earth-by-loop test of the function the clamp and current say.
void earth_test(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (!view_is_live(ctx)) {
        mgr_goto_main_screen(ctx);
        return;
    }
    if (impedance_pretest_check(s, PRETEST_LOOP) != PRETEST_OK) {
        view_error_page(ctx, SCREEN_VIEW_EARTH_VOLTAGES);
        return;
    }
    if (!s->res_volt.vpiq_noise_roddet) {
        mgr_goto_screen(ctx, SCREEN_LOOP_MAIN);
        return;
    }
    // For example, clamp 1 with current 0 picks earth_high_uf, clamp 1 with current 9
    // earth_low_current, and clamp 2 picks earth_selective whatever the current.
    loop_function f = clamp_kind(s) >= CLAMP_FROM ? loop_function::earth_selective
                      : s->prm_loop.iv_current == 0 ? loop_function::earth_high_uf
                                                    : loop_function::earth_low_current;
    s->prm_loop.iv_function = (int16_t)f;
    // The function is stored and its page filled even when the voltages are not ready and the
    // handler returns below.
    if (f == loop_function::earth_selective)
        loop_earth_sel_fill(ctx);
    else if (f == loop_function::earth_high_uf)
        loop_earth_uf_fill(ctx);
    else
        loop_earth_ra_fill(ctx);
    if (!mgr_voltages_ready(s))
        return;
    // A selective test needs current 0 (the high current); otherwise message 64 is shown,
    // returning to the earth main screen.
    if (f == loop_function::earth_selective && s->prm_loop.iv_current != 0) {
        s->error_msg = MSG_LOW_CURRENT_CLAMP;
        view_error_page(ctx, SCREEN_EARTH_MAIN);
        return;
    }
    mgr_mains_range(s);
    mgr_goto_screen(ctx, f == loop_function::earth_selective ? SCREEN_EARTH_SEL
                         : f == loop_function::earth_high_uf ? SCREEN_EARTH_UF
                                                             : SCREEN_EARTH_RA);
}

// TEST pressed: the R8C's start mode once the pre-test passes.
void test_pressed(gui_ctx *ctx, view v, uint32_t count) {
    mgr_state *s = ctx->state;
    // Only the first press event (count 0) of a live record starts anything; repeats while the key
    // is held are ignored.
    if (!view_is_live(ctx) || count != 0)
        return;
    // The voltages view may start outside the monitoring state; the value and earth views may not.
    if (v != view::voltages && s->seq_state != seq::monitoring)
        return;
    if (impedance_pretest_check(s, PRETEST_LOOP) != PRETEST_OK) {
        // A failed pre-test returns to the screen matching the view: earth main, the voltages view
        // or loop main.
        view_error_page(ctx, v == view::earth ? SCREEN_EARTH_MAIN
                             : v == view::voltages ? SCREEN_VIEW_VOLTAGES : SCREEN_LOOP_MAIN);
        return;
    }
    if (v == view::earth)
        earth_loop_start(ctx);
    else
        loop_start(ctx);
}

// Left and right.
void page_key(gui_ctx *ctx, view v, bool left) {
    int16_t f = view_function(ctx);
    switch (v) {
    case view::high:
    case view::low:
        // On a stored record, left pages to the previous record, with the voltages view as
        // rec_view_previous's screen argument.
        if (left)
            rec_view_previous(ctx, SCREEN_VIEW_VOLTAGES);
        else
            mgr_goto_screen(ctx, SCREEN_VIEW_VOLTAGES);
        return;
    case view::voltages:
        mgr_goto_screen(ctx, f == 1 ? SCREEN_VIEW_HIGH : SCREEN_VIEW_LOW);
        return;
    case view::earth:
        // A low-current earth record goes to the Ra page on either key; a selective one splits by
        // key; the others go right to the UFK page and left to Zs or Za by the UF flag.
        if (f == (int16_t)loop_function::earth_low_current)
            mgr_goto_screen(ctx, SCREEN_VIEW_EARTH_RA);
        else if (f == (int16_t)loop_function::earth_selective)
            mgr_goto_screen(ctx, left ? SCREEN_VIEW_EARTH_SEL_ZS : SCREEN_VIEW_EARTH_SEL);
        else if (!left)
            mgr_goto_screen(ctx, SCREEN_VIEW_EARTH_UFK);
        else
            mgr_goto_screen(ctx, view_uf_flag(ctx) ? SCREEN_VIEW_EARTH_ZS : SCREEN_VIEW_EARTH_ZA);
        return;
    }
}

// A settings key of a live record: the loop views stop a pending start first.
void settings_key(gui_ctx *ctx, view v, int32_t screen) {
    // Settings keys do nothing on a stored record.
    if (!view_is_live(ctx))
        return;
    // The loop views stop a pending start before leaving; the earth view leaves without stopping.
    if (v != view::earth)
        view_stop(ctx);
    mgr_goto_screen(ctx, screen);
}

void key(gui_ctx *ctx, view v, int32_t code, uint32_t count) {
    mgr_state *s = ctx->state;
    bool live = view_is_live(ctx);
    switch (code) {
    case GUI_KEY_LEFT: page_key(ctx, v, true); return;
    case GUI_KEY_RIGHT: page_key(ctx, v, false); return;
    case GUI_KEY_SOFT1: settings_key(ctx, v, SCREEN_LOOP_CURRENT); return;
    case GUI_KEY_SOFT1 + 1: settings_key(ctx, v, SCREEN_LOOP_SMOOTHING); return;
    case GUI_KEY_SOFT1 + 2:
        settings_key(ctx, v, v == view::low ? SCREEN_LOOP_LIMITS : SCREEN_LOOP_SETTINGS);
        return;
    case GUI_KEY_SOFT1 + 3:
        // A stored record enters the memory with 1; a live one with 0, except the low view before
        // msr_done is set, where the key does nothing.
        if (!live)
            mgr_enter_memory(ctx, 1);
        else if (v != view::low || s->msr_done != 0)
            mgr_enter_memory(ctx, 0);
        return;
    case GUI_KEY_OK:
        // An open debug message is closed first and consumes the OK press.
        if (mgr_debug_close_message(ctx))
            return;
        if (live)
            mgr_goto_screen(ctx, v == view::earth ? SCREEN_EARTH_MAIN : SCREEN_LOOP_MAIN);
        else
            mgr_goto_main_screen(ctx);
        return;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return;
    case GUI_KEY_TEST:
        if (v == view::high || v == view::low)
            values_test(ctx, v == view::low);
        else if (v == view::voltages)
            voltages_test(ctx);
        else
            earth_test(ctx);
        return;
    case GUI_KEY_TEST_PRESSED: test_pressed(ctx, v, count); return;
    default: return;
    }
}

int handle(gui_ctx *ctx, view v, int32_t code, uint32_t flags, uint32_t count) {
    switch (code) {
    case GUI_OPEN:
        if (v == view::high || v == view::low)
            open_values(ctx, v == view::low);
        else if (v == view::voltages)
            open_voltages(ctx);
        else
            open_earth_voltages(ctx);
        return 0;
    case GUI_NO_KEY:
        // Ticks drive the message check, and only the voltages and earth views count information
        // codes; every other no-key event goes to view_descriptor.
        if (flags == GUI_EV_TICK)
            view_tick(ctx, count, v == view::voltages || v == view::earth);
        else
            view_descriptor(ctx, flags);
        return 0;
    default: key(ctx, v, code, count); return 0;
    }
}

}  // namespace

void view_stop(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // Only a sequence still before monitoring (by the enum's order) is set back to idle and
    // stepped; from monitoring on, nothing changes.
    if (s->seq_state < seq::monitoring) {
        s->seq_state = seq::idle;
        mgr_msr_step(ctx);
    }
}

void view_error_page(gui_ctx *ctx, int32_t back) {
    // The back screen is set after the popup opens, and the error page returns to it.
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    ctx->return_screen = back;
}

void view_tick(gui_ctx *ctx, uint32_t count, bool count_info) {
    mgr_state *s = ctx->state;
    const test_record *r = view_record(ctx);
    if (count != MESSAGE_TICK || s->popup_block)
        return;
    // An information code these views count is presented by the error page itself.
    bool info = count_info && r->info_message != 0;
    // An information code with no error message skips mgr_show_record_message, so shown is 0 and a
    // stored record then opens the error page; live records never open it here.
    int shown = info && r->error_message == 0 ? 0 : mgr_show_record_message(ctx);
    if (!shown && !view_is_live(ctx) && (r->error_word || r->warning_word || info))
        view_error_page(ctx, SCREEN_MEMORY_RETURN);
}

void view_descriptor(gui_ctx *ctx, uint32_t flags) {
    mgr_state *s = ctx->state;
    // Only a descriptor event for the memory descriptor counts, and only when mem_fd lies in 0 to
    // GUI_WATCH_MAX - 1 and its bit in ctx->working is set.
    if (flags != GUI_EV_FD || s->mem_fd < 0 || s->mem_fd >= GUI_WATCH_MAX ||
        !(ctx->working >> s->mem_fd & 1))
        return;
    mgr_msr_step(ctx);
    if (s->setup_values.debug)
        loop_show_debug_text();
}

void view_verdict(gui_ctx *ctx) {
    const test_record *r = view_record(ctx);
    const gui_image *picture = nullptr;
    // Priority: an error message shows no result, then a fail mark shows the alarm, then a pass
    // mark the pass icon; any other mark leaves the icon empty.
    if (r->error_message != 0)
        picture = &icon_no_result;
    else if (r->pass_mark[0] == MARK_FAIL)
        picture = &icon_alarm;
    else if (r->pass_mark[0] == MARK_PASS)
        picture = &icon_pass;
    gui_set_icon(LOOP_WIDGET_VERDICT, picture, "");
}

void loop_high_view_values(gui_ctx *ctx) { view_values(ctx, false); }
void loop_low_view_values(gui_ctx *ctx) { view_values(ctx, true); }

// The four screen handlers differ only in the view value they pass to handle.
int loop_high_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, view::high, code, flags, count);
}
int loop_low_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, view::low, code, flags, count);
}
int loop_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, view::voltages, code, flags, count);
}
int loop_earth_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return handle(ctx, view::earth, code, flags, count);
}

}  // namespace korvex
