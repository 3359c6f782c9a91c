// rcd_trip_views.cpp - the trip-time family's record views: the voltages (88 without an earth
// rod, 122 with one), the results (89 trip time, 123 no trip or fault voltage only) and the
// debug impedance page 43. They show the current test record, just measured or opened from
// the results memory; a stored record makes them read-only (rcd_trip_screens.h).
#include <cmath>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/loop/loop_judge.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_pretest.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_trip.h"
#include "measure/rcd/rcd_trip_screens.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_start.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"

namespace korvex {

// Shows the current test record on five views through one handler, view_screen, parameterised by a
// view enum. Each view copies prm_rcd and res_rcd out of the record's raw areas, formats them into
// the shared rcd_ramp_rows buffers and pushes them to widgets by id. A record with a label above 0
// counts as stored: the settings keys do nothing, and TEST and OK lead back to the main screen.
// Left and right move between the voltages and the result view picked by the record's test type.
// On the fourth tick, record_message shows the record's messages.
constexpr int32_t WIDGET_VERDICT = 180, WIDGET_PLUG = 181, WIDGET_WAIT = 213;
// set_row computes both ids from the row index: value 210 + row, unit 216 + row.
constexpr int32_t VALUE_FIRST = 210, UNIT_FIRST = 216;
constexpr int32_t SCREEN_MEMORY = 90, SCREEN_IMPEDANCE = 43, SCREEN_TRIP_SUMMARY = 38;
constexpr int32_t RECORD_TRIP = 11, RECORD_NOTRIP = 13, RECORD_NOTRIP_ROD = 14;
// This is the bit in res_rcd.warning that rcd_trip_view_result tests before showing Ta.
constexpr uint32_t WARN_TRIPPED = 1u << 1;
constexpr uint32_t RECORD_MESSAGE_TICK = 4;
constexpr float IK_NO_IMPEDANCE = 1e38f;
constexpr float NOTRIP_SHOWN = 100.0f;  // beyond every row: the bound after a '>'

// Copied by memcpy into a local, so the record's raw area is never accessed as a prm_rcd in place;
// record_result does the same for res_rcd.
static prm_rcd record_parameters(const test_record *r) {
    prm_rcd p;
    memcpy(&p, r->parameters, sizeof p);
    return p;
}

static res_rcd record_result(const test_record *r) {
    res_rcd x;
    memcpy(&x, r->results, sizeof x);
    return x;
}

// A label above 0 marks a record opened from memory; the run screens leave -1 on a live record.
static bool stored(const mgr_state *s) { return s->cur_record->label > 0; }
static bool judged(const test_record *r) { return r->pass_mark[0] != MARK_NOT_JUDGED; }

static void set_row(int row) {
    gui_set_text(VALUE_FIRST + row, rcd_ramp_rows[row].text);
    gui_set_text(UNIT_FIRST + row, rcd_ramp_rows[row].unit);
}

// Replaces the last character of the unit with 's' so a unit from fmt_ohms reads as seconds; an
// empty unit is left alone.
static void unit_to_seconds(char *unit) {
    size_t n = strlen(unit);
    if (n)
        unit[n - 1] = 's';
}

void rcd_trip_view_voltages(gui_ctx *ctx) {
    const res_volt &v = ctx->state->cur_record->voltages;
    rcd_show_voltage_rows(v, false);
    gui_set_icon(WIDGET_VERDICT, rcd_plug_of(v.warning), "");
}

void rcd_trip_rod_view_voltages(gui_ctx *ctx) {
    const res_volt &v = ctx->state->cur_record->voltages;
    rcd_show_voltage_rows(v, true);
    gui_set_icon(WIDGET_VERDICT, rcd_plug_of(v.warning), "");
}

// The fault voltage of a record: the no-value form without a measured fraction or when none
// could be measured.
static void show_record_uf(const test_record *rec, const prm_rcd &p, const res_rcd &x,
                           bool small_as_zero) {
    rcd_ramp_row &uf = rcd_ramp_rows[RCD_ROW_UF];
    // Only the no-trip view shows a fault voltage below 0.01 V in magnitude as 0.
    float v = small_as_zero && std::fabs(x.uf) < 0.01f ? 0.0f : x.uf;
    bool none = p.iv_loop_proportion == 0 || rec->error_message == RCD_MSG_NO_UF;
    uf.range = fmt_volts(uf.text, uf.unit, v, none ? FMT_NO_VALUE : 5, 0, 7, 0);
    set_row(RCD_ROW_UF);
}

static void show_record_wait(const prm_rcd &p, const res_rcd &x) {
    rcd_ramp_row &wait = rcd_ramp_rows[RCD_ROW_WAIT];
    // Shows the start wait left in seconds: iv_tempo_type_s 30 with tempo_type_s 12 shows " 18 s".
    // A zero tempo_type_s leaves five blanks.
    if (x.tempo_type_s)
        snprintf(wait.text, sizeof wait.text, "%3d s",
                 (int)p.iv_tempo_type_s - (int)x.tempo_type_s);
    else
        snprintf(wait.text, sizeof wait.text, "     ");
    gui_set_text(WIDGET_WAIT, wait.text);
}

// The judgement picture of a record: the cross for a message or a record never judged.
static const gui_image *verdict_of(const test_record *r) {
    // Checked in order: a message or an unjudged record gives the cross, either fail mark gives
    // the alarm, and anything else passes.
    if (r->error_message || !judged(r))
        return &icon_no_result;
    if (r->pass_mark[0] == MARK_FAIL_2 || r->pass_mark[1] == MARK_FAIL)
        return &icon_alarm;
    return &icon_pass;
}

void rcd_trip_view_result(gui_ctx *ctx) {
    const test_record *rec = ctx->state->cur_record;
    prm_rcd p = record_parameters(rec);
    res_rcd x = record_result(rec);
    rcd_ramp_row &wait = rcd_ramp_rows[RCD_ROW_WAIT];
    snprintf(wait.text, sizeof wait.text, "     ");
    // A delay below 0.1 ms in magnitude is shown as 0.
    float ta = std::fabs(x.delay) < 0.0001f ? 0.0f : x.delay;
    show_record_uf(rec, p, x, false);
    // Ta is formatted aside: a result that did not trip leaves the shown Ta as it was
    rcd_ramp_row row = rcd_ramp_rows[RCD_ROW_IA];
    bool shown = rec->error_message == 0 && judged(rec);
    // Ta is shown with a value only when the record is judged and has no message; otherwise the
    // no-value form is used. The row's previous range goes in and the new range comes back in the
    // copy.
    row.range = fmt_ohms(row.text, row.unit, ta, shown ? 2 : FMT_NO_VALUE, row.range, 3);
    unit_to_seconds(row.unit);
    gui_set_icon(WIDGET_VERDICT, verdict_of(rec), "");
    if ((uint32_t)x.warning & WARN_TRIPPED) {
        rcd_ramp_rows[RCD_ROW_IA] = row;
        set_row(RCD_ROW_IA);
    }
    show_record_wait(p, x);
}

// The no-trip bound's last row: 3 for x0.5 1 s ("> 1.00"), 4 for x0.5 2 s, else 5.
static int32_t notrip_last_row(const mgr_state *s, int32_t multiplier) {
    int32_t half_1s = rcd_has_board(s) ? RCD_B_HALF_1S : RCD_HALF_1S;
    // half_1s + 1 is taken as the 2 s index, so in both tables the two half steps must be
    // adjacent.
    return multiplier == half_1s ? 3 : multiplier == half_1s + 1 ? 4 : 5;
}

void rcd_notrip_view_result(gui_ctx *ctx) {
    const mgr_state *s = ctx->state;
    const test_record *rec = s->cur_record;
    prm_rcd p = record_parameters(rec);
    res_rcd x = record_result(rec);
    show_record_uf(rec, p, x, true);
    rcd_ramp_row &row = rcd_ramp_rows[RCD_ROW_IA];
    // An unjudged record, or one with a message, shows the delay in no-value form with the cross.
    // A judged record shows the NOTRIP_SHOWN bound formatted to its step's last row, with the pass
    // picture; this view never shows a fail.
    if (rec->error_message || !judged(rec)) {
        float ta = std::fabs(x.delay) < 0.001f ? 0.0f : x.delay;
        row.range = fmt_ohms(row.text, row.unit, ta, FMT_NO_VALUE, row.range, 3);
        gui_set_icon(WIDGET_VERDICT, &icon_no_result, "");
    } else {
        row.range = fmt_ohms(row.text, row.unit, NOTRIP_SHOWN, 2, row.range,
                             notrip_last_row(s, rec->rcd_multiplier));
        gui_set_icon(WIDGET_VERDICT, &icon_pass, "");
    }
    unit_to_seconds(row.unit);
    set_row(RCD_ROW_IA);
    show_record_wait(p, x);
}

void rcd_trip_impedance_values(gui_ctx *ctx) {
    const mgr_state *s = ctx->state;
    const test_record *rec = s->cur_record;
    prm_rcd p = record_parameters(rec);
    res_rcd x = record_result(rec);
    float u;
    // The nominal voltage is taken from the table only for a valid choice: iUref from 1 to
    // UNOM_CHOICES - 1 and a range below MAINS_RANGES, indexed row by range. Otherwise the
    // record's vnpe_rms is used when warning bit 0 is set, else its vlpe_rms.
    if (s->iUref != 0 && s->iUref < UNOM_CHOICES && s->mains_range < MAINS_RANGES)
        u = (float)nominal_voltage_table[s->mains_range * UNOM_CHOICES + s->iUref];
    else
        u = rec->voltages.warning & 1 ? rec->voltages.vnpe_rms : rec->voltages.vlpe_rms;
    bool rod = s->prm_rcd.iv_groundrodselected != 0;
    float z = rod ? x.za : x.zlpe;
    // Ik = U / Z, and a zero Z gives IK_NO_IMPEDANCE instead of dividing; for example, 230 V over
    // 0.5 Ω gives 460 A.
    float values[3] = {z == 0 ? IK_NO_IMPEDANCE : u / z, z, rod ? x.ra : x.rlpe};
    // Any value below 0.001 in magnitude is shown as 0.
    for (float &v : values)
        if (std::fabs(v) < 0.001f)
            v = 0;
    // As for the fault voltage, no measured fraction or the no-UF message gives the no-value form
    // on all three rows.
    bool none = p.iv_loop_proportion == 0 || rec->error_message == RCD_MSG_NO_UF;
    rcd_ramp_row *rows = rcd_ramp_rows;
    // Row 0 shows Ik in amps; rows 1 and 2 show Z and R in ohms.
    rows[0].range = fmt_amps(rows[0].text, rows[0].unit, values[0], none ? FMT_NO_VALUE : 5,
                             rows[0].range);
    for (int i = 1; i < 3; i++)
        rows[i].range = fmt_ohms(rows[i].text, rows[i].unit, values[i], none ? FMT_NO_VALUE : 6,
                                 rows[i].range, 0);
    for (int i = 0; i < 3; i++)
        set_row(i);
    gui_set_icon(WIDGET_PLUG, rcd_plug_of(rec->voltages.warning), "");
    gui_set_icon(WIDGET_VERDICT, verdict_of(rec), "");
}

// ---- the screens

enum class view { voltages, rod_voltages, trip, notrip, impedance };

static void open_view(gui_ctx *ctx, view v) {
    mgr_state *s = ctx->state;
    const test_record *rec = s->cur_record;
    prm_rcd p = record_parameters(rec);
    // The impedance page leaves the debug widget and soft key 3 as they were.
    if (v != view::impedance)
        mgr_show_debug_widget(ctx);
    float a = p.iv_ratedcurrent;
    // The rated current is passed in mA, rounded, only for 0 < a < 99: 0.03 gives 30. Any other
    // value passes 0.
    rcd_show_rated_current(1, a > 0 && a < 99 ? (int32_t)(a * 1000.0f + 0.5f) : 0);
    if (v != view::impedance)
        gui_set_softkey(3, &rcd_key_tools, "");
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    switch (v) {
    case view::voltages:
        // The first plug picture is set first; rcd_trip_view_voltages then replaces it with the
        // record's plug picture.
        gui_set_icon(WIDGET_VERDICT, rcd_plug_pictures[0], "");
        rcd_trip_view_voltages(ctx);
        break;
    case view::rod_voltages:
        gui_set_icon(WIDGET_VERDICT, rcd_plug_pictures[0], "");
        rcd_trip_rod_view_voltages(ctx);
        break;
    case view::trip:
        gui_set_icon(WIDGET_VERDICT, nullptr, "");
        gui_set_icon(WIDGET_PLUG, rcd_plug_of(rec->voltages.warning), "");
        rcd_trip_view_result(ctx);
        break;
    case view::notrip: {
        gui_set_icon(WIDGET_VERDICT, nullptr, "");
        gui_set_icon(WIDGET_PLUG, rcd_plug_of(rec->voltages.warning), "");
        // A record with no current, the UF-only step, hides the Ta label, value and unit.
        bool ta_row = p.iv_currentproportion != 0;
        gui_show_widget(200, ta_row);
        gui_show_widget(210, ta_row);
        gui_show_widget(216, ta_row);
        rcd_notrip_view_result(ctx);
        break;
    }
    case view::impedance:
        gui_set_icon(WIDGET_PLUG, rcd_plug_pictures[0], "");
        // The impedance page relabels ids 201 and 202 before filling the rows.
        gui_set_text(201, "Z");
        gui_set_text(202, "R");
        rcd_trip_impedance_values(ctx);
        break;
    }
}

static bool result_view(view v) { return v == view::trip || v == view::notrip; }

// Soft keys 1 to 3: the settings pages, for a live record; the result views stop first.
static void settings_key(gui_ctx *ctx, view v, int32_t code) {
    mgr_state *s = ctx->state;
    if (stored(s))
        return;
    // Only the result views stop the sequencer, and only from states up to monitor_started.
    if (result_view(v) && (uint8_t)s->seq_state <= (uint8_t)seq::monitor_started) {
        s->seq_state = seq::idle;
        mgr_msr_step(ctx);
    }
    // Soft key 3 opens the limits from the impedance page and screen 38 from every other view.
    int32_t screen = code == GUI_KEY_SOFT1 + 1 ? RCD_SCREEN_PARAMS
                     : code == GUI_KEY_SOFT1 + 2
                         ? (v == view::impedance ? RCD_SCREEN_LIMITS : SCREEN_TRIP_SUMMARY)
                     : s->setup_values.rcd_type > RCD_TYPE_HALF_NEG ? RCD_SCREEN_TRIP_IDN_DC
                                                                    : RCD_SCREEN_TRIP_IDN;
    mgr_goto_screen(ctx, screen);
}

static void ok_key(gui_ctx *ctx, view v) {
    mgr_state *s = ctx->state;
    // When mgr_debug_close_message returns true, the key does nothing else.
    if (mgr_debug_close_message(ctx))
        return;
    if (stored(s))
        mgr_goto_main_screen(ctx);
    else if (v == view::rod_voltages ||
             (v == view::impedance && s->res_volt.vpiq_noise_roddet != 0))
        mgr_goto_screen(ctx, RCD_SCREEN_TRIP_ROD);
    else
        mgr_goto_screen(ctx, RCD_SCREEN_TRIP);
}

// Left and right: between the voltages and the result of the record's type.
static int32_t other_view(const mgr_state *s, view v, bool right) {
    int32_t type = s->cur_record->test_type;
    switch (v) {
    case view::voltages:
    case view::rod_voltages:
        // In debug mode, right from either voltages view goes to the impedance page; otherwise the
        // result view follows the record type.
        if (right && s->setup_values.debug)
            return SCREEN_IMPEDANCE;
        return type == RECORD_NOTRIP || type == RECORD_NOTRIP_ROD ? RCD_VIEW_NOTRIP
                                                                  : RCD_VIEW_TRIP;
    case view::notrip: return type == RECORD_NOTRIP ? RCD_VIEW_VOLTAGES : RCD_VIEW_ROD_VOLTAGES;
    default:
        // The trip view and the impedance page go to the plain voltages only for RECORD_TRIP and
        // RECORD_NOTRIP.
        return type == RECORD_TRIP || type == RECORD_NOTRIP ? RCD_VIEW_VOLTAGES
                                                            : RCD_VIEW_ROD_VOLTAGES;
    }
}

// The pre-test passed or refused, then the run screen.
static void start_test(gui_ctx *ctx, int32_t run, bool mains) {
    mgr_state *s = ctx->state;
    // A refused pre-test opens the error popup, which returns to the main screen; the run screen
    // is not opened.
    if (rcd_pretest_check(s)) {
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
        ctx->return_screen = RCD_SCREEN_TRIP;
        return;
    }
    if (mains)
        mgr_mains_range(s);
    mgr_goto_screen(ctx, run);
}

static void test_key(gui_ctx *ctx, view v) {
    mgr_state *s = ctx->state;
    // For a stored record, TEST goes to the main screen, except from the rod voltages, where it
    // does nothing.
    if (stored(s)) {
        if (v != view::rod_voltages)
            mgr_goto_main_screen(ctx);
        return;
    }
    switch (v) {
    case view::voltages:
    case view::rod_voltages:
        // Without ready voltages, TEST only returns to the main screen.
        if (mgr_voltages_ready(s))
            start_test(ctx, rcd_trip_run_of(s), true);
        else
            mgr_goto_screen(ctx, RCD_SCREEN_TRIP);
        return;
    case view::impedance: start_test(ctx, rcd_trip_run_of(s), true); return;
    case view::trip: start_test(ctx, RCD_SCREEN_TRIP_RUN, true); return;
    // Only the no-trip view starts its run without taking the mains range first.
    case view::notrip: start_test(ctx, RCD_SCREEN_NOTRIP_RUN, false); return;
    }
}

// Tick 4 after the last key: the record's message, or for a stored record with error bits the
// error page, which returns to the results memory.
static void record_message(gui_ctx *ctx, view v) {
    mgr_state *s = ctx->state;
    const test_record *rec = s->cur_record;
    if (v == view::rod_voltages)
        return;
    if (v == view::trip) {
        // The trip view hands the message to mgr_show_record_message and stops if one was shown;
        // the other views show a pending error message themselves.
        if (mgr_show_record_message(ctx))
            return;
    } else if (rec->error_message) {
        gui_set_modal(ctx, GUI_MODAL_OVERLAY);
        msg_show_pending(ctx);
        return;
    }
    // The warning word counts only on the no-trip view; a flagged stored record opens the error
    // page, which returns to memory.
    bool flagged = rec->error_word || rec->info_message ||
                   (v == view::notrip && rec->warning_word);
    if (stored(s) && flagged) {
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
        ctx->return_screen = SCREEN_MEMORY;
    }
}

static int view_screen(gui_ctx *ctx, view v, int32_t code, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_view(ctx, v); return 0;
    case GUI_KEY_SOFT1:
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2: settings_key(ctx, v, code); return 0;
    case GUI_KEY_SOFT1 + 3:
        // A stored record enters memory with 1 and a live one with 0. The impedance page enters
        // only once the test is done.
        if (v != view::impedance)
            mgr_enter_memory(ctx, stored(s) ? 1 : 0);
        else if (s->msr_done)
            mgr_enter_memory(ctx, 0);
        return 0;
    case GUI_KEY_OK: ok_key(ctx, v); return 0;
    case GUI_KEY_LEFT: mgr_goto_screen(ctx, other_view(s, v, false)); return 0;
    case GUI_KEY_RIGHT: mgr_goto_screen(ctx, other_view(s, v, true)); return 0;
    case GUI_KEY_TEST: test_key(ctx, v); return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    case GUI_KEY_TEST_PRESSED:
        // Only the first press acts, and only for a live record.
        if (count == 0 && !stored(s))
            rcd_test_pressed(ctx, RCD_SCREEN_TRIP);
        return 0;
    case GUI_NO_KEY:
        // The message is shown once, on tick 4, and only when no popup blocks it.
        if ((flags & GUI_EV_TICK) && count == RECORD_MESSAGE_TICK && s->popup_block == 0)
            record_message(ctx, v);
        if (flags & GUI_EV_FD) {
            // Descriptor events keep the sequencer stepping while a view is open; in debug mode
            // its text is refreshed as well.
            mgr_msr_step(ctx);
            if (s->setup_values.debug)
                gui_set_text(MGR_DEBUG_WIDGET, seq_debug_text);
        }
        return 0;
    default: return 0;
    }
}

int rcd_trip_voltage_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                                 uint32_t count) {
    return view_screen(ctx, view::voltages, code, flags, count);
}

int rcd_trip_rod_voltage_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                                     uint32_t count) {
    return view_screen(ctx, view::rod_voltages, code, flags, count);
}

int rcd_trip_result_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                                uint32_t count) {
    return view_screen(ctx, view::trip, code, flags, count);
}

int rcd_notrip_result_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                                  uint32_t count) {
    return view_screen(ctx, view::notrip, code, flags, count);
}

int rcd_trip_impedance_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                              uint32_t count) {
    return view_screen(ctx, view::impedance, code, flags, count);
}

}  // namespace korvex
