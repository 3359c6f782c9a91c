// rcd_ramp_views.cpp - the ramp test's record views: the voltages (105 without an earth rod, 93
// with one), the result (106, 94) and the debug impedance pages (87: Ik, Zs, Rs; 50: Ik, Za,
// Ra). They show the current test record, just measured or opened from the results memory; for
// a live record the soft keys open the settings and TEST starts a new test, for a stored one
// TEST and OK go back to the main screen of the switch's position (rcd_ramp_screens.h).
#include <cmath>
#include <cstddef>
#include <cstring>
#include "gui/fmt_value.h"
#include "gui/sbar_areas.h"
#include "measure/loop/loop_judge.h"
#include "measure/measure_widgets.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_pretest.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_ramp_screens.h"
#include "measure/rcd/rcd_ramp_widgets.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"

namespace korvex {

constexpr int32_t WIDGET_VERDICT = 180, WIDGET_PLUG = 181, WIDGET_WAIT = 213;
// set_row(row) writes labels VALUE_FIRST + row and UNIT_FIRST + row, so row 2 goes to 212 and 218.
constexpr int32_t VALUE_FIRST = 210, UNIT_FIRST = 216;
// Return screen of the error page that record_message opens for a stored record.
constexpr int32_t SCREEN_MEMORY = 90;
// A record carrying this message code shows no UF and no impedance values.
constexpr int16_t MSG_NO_UF = 118;
constexpr uint32_t RECORD_MESSAGE_TICK = 4;
// Ik shown when the impedance is 0, in place of dividing by zero.
constexpr float IK_NO_IMPEDANCE = 1e38f;

// ---- the impedance pages' widgets (87 and 50 share them; the captions and columns differ)

static const gui_image *s_plug_holder, *s_verdict_holder;
static char s_ik[] = "Ik", s_z[] = "Zs", s_r[] = "Rs";
template <size_t N>
static constexpr gui_label text_widget(int32_t id, int32_t x, int32_t y, char (&buffer)[N]) {
    return {{id, gui_widget_type::label, x, y}, buffer, (int32_t)N, "Arial_6x12", nullptr, 0};
}
// Captions 201 and 202 are rewritten on open, Za and Ra on the rod page.
static gui_label s_labels[3] = {text_widget(200, 61, 48, s_ik), text_widget(201, 61, 72, s_z),
                                text_widget(202, 61, 96, s_r)};
// Rows 0 to 2 of rcd_ramp_rows are the same buffers the run page's labels show; impedance_values
// refills all three on every open.
static gui_label s_values[6] = {text_widget(210, 97, 48, rcd_ramp_rows[0].text),
                                text_widget(211, 107, 72, rcd_ramp_rows[1].text),
                                text_widget(212, 107, 96, rcd_ramp_rows[2].text),
                                text_widget(216, 169, 48, rcd_ramp_rows[0].unit),
                                text_widget(217, 179, 72, rcd_ramp_rows[1].unit),
                                text_widget(218, 179, 96, rcd_ramp_rows[2].unit)};
static gui_icon s_plug = {{WIDGET_PLUG, gui_widget_type::icon, 280, 22}, &s_plug_holder, 0, 0,
                          nullptr, 0, "Arial_6x12", nullptr, 0, nullptr};
static gui_icon s_verdict = {{WIDGET_VERDICT, gui_widget_type::icon, 245, 148},
                             &s_verdict_holder, 0, 0, nullptr, 0, "Arial_6x12", nullptr, 0,
                             nullptr};
static gui_bitmap s_arrows = {{130, gui_widget_type::bitmap, 130, 191}, &rcd_page_arrows,
                              nullptr, 0, nullptr};

// Exactly RCD_IMPEDANCE_COUNT (19) entries, one list for pages 87 and 50.
gui_widget *const rcd_impedance_list[RCD_IMPEDANCE_COUNT] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &rcd_w_key1.head,     &rcd_w_key2.head,
    &rcd_w_key3.head,    &rcd_w_key4.head,       &s_plug.head,         &s_labels[0].head,
    &s_values[0].head,   &s_values[3].head,      &s_labels[1].head,    &s_values[1].head,
    &s_values[4].head,   &s_labels[2].head,      &s_values[2].head,    &s_values[5].head,
    &s_arrows.head,      &s_verdict.head,        &rcd_w_debug.head};

// ---- the record

static prm_rcd record_parameters(const test_record *r) {
    // memcpy from the record's stored bytes, so the buffer needs no particular alignment for
    // prm_rcd; record_result does the same for res_rcd.
    prm_rcd p;
    memcpy(&p, r->parameters, sizeof p);
    return p;
}

static res_rcd record_result(const test_record *r) {
    res_rcd x;
    memcpy(&x, r->results, sizeof x);
    return x;
}

// Only a positive label counts as stored; the run page sets -1 for a live record, and 0 also
// counts as live.
static bool stored(const mgr_state *s) { return s->cur_record->label > 0; }

static void set_row(int row) {
    gui_set_text(VALUE_FIRST + row, rcd_ramp_rows[row].text);
    gui_set_text(UNIT_FIRST + row, rcd_ramp_rows[row].unit);
}

// Any nonzero message gives the no-result icon, otherwise pass.
static const gui_image *verdict_of(const test_record *r) {
    return r->error_message ? &icon_no_result : &icon_pass;
}

void rcd_ramp_view_result(gui_ctx *ctx) {
    const test_record *rec = ctx->state->cur_record;
    prm_rcd p = record_parameters(rec);
    res_rcd x = record_result(rec);
    rcd_ramp_row *rows = rcd_ramp_rows;
    // Clamps before formatting: a Ta below 0.01, negative or NaN becomes 0.01 (0.004 → 0.01); Ia
    // under 0.0001 and UF under 0.01 in magnitude become 0.
    float ta = x.delay < 0.01f || std::isnan(x.delay) ? 0.01f : x.delay;
    float ia = std::fabs(x.currentgenerated) < 0.0001f ? 0.0f : x.currentgenerated;
    float uf = std::fabs(x.uf) < 0.01f ? 0.0f : x.uf;
    // With any error message Ia and Ta print in their no-value form; each row's last range is
    // passed in and the returned range stored again.
    int32_t first = rec->error_message ? FMT_NO_VALUE : 2;
    rcd_ramp_row &ia_row = rows[RCD_ROW_IA], &ta_row = rows[RCD_ROW_TA], &uf_row = rows[RCD_ROW_UF];
    ia_row.range = fmt_amps(ia_row.text, ia_row.unit, ia, first, ia_row.range);
    // Ta goes through the ohm formatter for its digits and range; the unit's last character is
    // then replaced by 's', and an empty unit is left as it is.
    ta_row.range = fmt_ohms(ta_row.text, ta_row.unit, ta, first, ta_row.range, 5);
    size_t n = strlen(ta_row.unit);
    if (n)
        ta_row.unit[n - 1] = 's';
    // No UF when the record's UF check was off or the record carries MSG_NO_UF.
    bool no_uf = p.iv_loop_proportion == 0 || rec->error_message == MSG_NO_UF;
    uf_row.range = fmt_volts(uf_row.text, uf_row.unit, uf, no_uf ? FMT_NO_VALUE : 5, 0, 7, 0);
    set_row(RCD_ROW_IA);
    set_row(RCD_ROW_TA);
    set_row(RCD_ROW_UF);
    gui_set_icon(WIDGET_PLUG, rcd_plug_of(rec->voltages.warning), "");
    gui_set_icon(WIDGET_VERDICT, verdict_of(rec), "");
    rcd_ramp_row &wait = rows[RCD_ROW_WAIT];
    // A running wait shows the record's start wait minus tempo_type_s (30 and 12 give " 18 s");
    // with no wait, five spaces blank the field.
    if (x.tempo_type_s)
        snprintf(wait.text, sizeof wait.text, "%3d s",
                 (int)p.iv_tempo_type_s - (int)x.tempo_type_s);
    else
        snprintf(wait.text, sizeof wait.text, "     ");
    gui_set_text(WIDGET_WAIT, wait.text);
}

static void impedance_values(gui_ctx *ctx, bool rod) {
    const mgr_state *s = ctx->state;
    const test_record *rec = s->cur_record;
    prm_rcd p = record_parameters(rec);
    res_rcd x = record_result(rec);
    float u;
    // Voltage for Ik: the nominal value from the live iUref and mains range when both index the
    // table (row mains_range, column iUref, iUref 0 excluded); otherwise the record's L-N RMS with
    // an earth rod, or without one N-PE when warning bit 0 is set and L-PE if not.
    if (s->iUref != 0 && s->iUref < UNOM_CHOICES && s->mains_range < MAINS_RANGES)
        u = (float)nominal_voltage_table[s->mains_range * UNOM_CHOICES + s->iUref];
    else if (rod)
        u = rec->voltages.vln_rms;
    else
        u = rec->voltages.warning & 1 ? rec->voltages.vnpe_rms : rec->voltages.vlpe_rms;
    float z = rod ? x.za : x.zlpe;
    // Ik = u / z, so 230 V over 0.5 Ω gives 460 A; afterwards any value under 0.0001 in magnitude
    // shows as 0.
    float values[3] = {z == 0 ? IK_NO_IMPEDANCE : u / z, z, rod ? x.ra : x.rlpe};
    for (float &v : values)
        if (std::fabs(v) < 0.0001f)
            v = 0;
    // UF check off or MSG_NO_UF puts all three rows in their no-value form; otherwise the format
    // arguments differ between the two pages.
    bool none = p.iv_loop_proportion == 0 || rec->error_message == MSG_NO_UF;
    rcd_ramp_row *rows = rcd_ramp_rows;
    rows[0].range = fmt_amps(rows[0].text, rows[0].unit, values[0],
                             none ? FMT_NO_VALUE : rod ? 5 : 2, rows[0].range);
    for (int i = 1; i < 3; i++)
        rows[i].range = fmt_ohms(rows[i].text, rows[i].unit, values[i], none ? FMT_NO_VALUE : 6,
                                 rows[i].range, rod ? 8 : 0);
    for (int i = 0; i < 3; i++)
        set_row(i);
    gui_set_icon(WIDGET_PLUG, rcd_plug_of(rec->voltages.warning), "");
    gui_set_icon(WIDGET_VERDICT, verdict_of(rec), "");
}

void rcd_ramp_impedance_values(gui_ctx *ctx) { impedance_values(ctx, false); }
void rcd_ramp_rod_impedance_values(gui_ctx *ctx) { impedance_values(ctx, true); }

// ---- the screens

enum class view { voltages, result, impedance };

// One of the two screen sets.
struct view_set {
    bool rod;
    int32_t main, run, voltages, result, impedance;
};
// SET_B holds the pages without an earth rod, SET_A those with it.
static const view_set SET_B = {false, RCD_SCREEN_RAMP, RCD_SCREEN_RUN, 105, 106, 87};
static const view_set SET_A = {true, RCD_SCREEN_RAMP_ROD, RCD_SCREEN_RUN_ROD, 93, 94, 50};

static void open_view(gui_ctx *ctx, const view_set &set, view v) {
    mgr_state *s = ctx->state;
    mgr_show_debug_widget(ctx);
    prm_rcd p = record_parameters(s->cur_record);
    // Rated current from the record's parameters in mA, rounded: 0.03 gives 30, and anything not
    // strictly between 0 and 99 gives 0.
    float a = p.iv_ratedcurrent;
    rcd_show_rated_current(1, a > 0 && a < 99 ? (int32_t)(a * 1000.0f + 0.5f) : 0);
    switch (v) {
    case view::voltages:
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        gui_set_icon(WIDGET_VERDICT, rcd_plug_pictures[0], "");
        set.rod ? rcd_ramp_rod_view_voltages(ctx) : rcd_ramp_view_voltages(ctx);
        // Only the voltage view sets return_screen, to the main screen; the other two views leave
        // it as it is.
        ctx->return_screen = set.main;
        break;
    case view::result:
        gui_set_icon(WIDGET_VERDICT, nullptr, "");
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        gui_set_icon(WIDGET_PLUG, rcd_plug_of(s->cur_record->voltages.warning), "");
        rcd_ramp_view_result(ctx);
        break;
    case view::impedance:
        gui_set_icon(WIDGET_PLUG, rcd_plug_pictures[0], "");
        gui_set_text(201, set.rod ? "Za" : "Zs");
        gui_set_text(202, set.rod ? "Ra" : "Rs");
        set.rod ? rcd_ramp_rod_impedance_values(ctx) : rcd_ramp_impedance_values(ctx);
        break;
    }
}

// Soft keys 1 to 3: the settings pages, for a live record (the impedance pages always).
static void settings_key(gui_ctx *ctx, view v, int32_t code) {
    mgr_state *s = ctx->state;
    if (v != view::impedance && stored(s))
        return;
    // Leaving the voltage view sets the sequencing idle and steps it before the settings page
    // opens.
    if (v == view::voltages) {
        s->seq_state = seq::idle;
        mgr_msr_step(ctx);
    }
    // Soft key 1 opens the rated-current page, keys 2 and 3 screens 46 and 47.
    int32_t screen = code == GUI_KEY_SOFT1 ? rcd_ramp_idn_screen(s)
                     : code == GUI_KEY_SOFT1 + 1 ? 46 : 47;
    mgr_goto_screen(ctx, screen);
}

static void ok_key(gui_ctx *ctx, const view_set &set, view v) {
    mgr_state *s = ctx->state;
    // An open debug message takes the OK press by itself.
    if (mgr_debug_close_message(ctx))
        return;
    // A stored record goes to mgr_goto_main_screen, a live one to this set's main screen; the
    // impedance page without earth rod also writes the stop block after navigating.
    if (stored(s))
        mgr_goto_main_screen(ctx);
    else
        mgr_goto_screen(ctx, set.main);
    if (v == view::impedance && !set.rod) {
        prm_msrd stop{s->prm_msrd.msr_type, 0};
        mgr_block_write(s->mem_fd, MGR_ADDR_PRM_MSRD, &stop, sizeof stop);
    }
}

static void test_key(gui_ctx *ctx, const view_set &set, view v) {
    mgr_state *s = ctx->state;
    // A stored record leaves for mgr_goto_main_screen; a live one reaches the run page only once
    // voltages are ready and the pre-test passes, a refusal opening the error page that returns to
    // the main screen.
    if (stored(s)) {
        mgr_goto_main_screen(ctx);
    } else if (!mgr_voltages_ready(s)) {
        mgr_goto_screen(ctx, set.main);
    } else if (rcd_pretest_check(s)) {
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
        ctx->return_screen = set.main;
    } else {
        // Only the rod set's voltage view reads the mains range before opening the run page.
        if (set.rod && v == view::voltages)
            mgr_mains_range(s);
        mgr_goto_screen(ctx, set.run);
    }
}

// Tick 4 after the last key: the record's message, and for a stored record with error or
// warning bits the error page, which returns to the results memory.
static void record_message(gui_ctx *ctx, view v) {
    mgr_state *s = ctx->state;
    // A shown record message ends the step, and the voltage view never opens the error page.
    if (mgr_show_record_message(ctx) || v == view::voltages)
        return;
    const test_record *rec = s->cur_record;
    if (stored(s) && (rec->error_word || rec->warning_word)) {
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
        ctx->return_screen = SCREEN_MEMORY;
    }
}

static int view_screen(gui_ctx *ctx, const view_set &set, view v, int32_t code, uint32_t flags,
                       uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_view(ctx, set, v); return 0;
    case GUI_KEY_SOFT1:
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2: settings_key(ctx, v, code); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, stored(s) ? 1 : 0); return 0;
    case GUI_KEY_OK: ok_key(ctx, set, v); return 0;
    case GUI_KEY_LEFT:
        // LEFT goes from voltages to the result, and from the result or impedance page to the
        // voltages.
        mgr_goto_screen(ctx, v == view::voltages ? set.result : set.voltages);
        return 0;
    case GUI_KEY_RIGHT:
        // RIGHT goes from the result or impedance page to the voltages, and from the voltages to
        // the impedance page when debug is set, else to the result.
        if (v != view::voltages)
            mgr_goto_screen(ctx, set.voltages);
        else
            mgr_goto_screen(ctx, s->setup_values.debug ? set.impedance : set.result);
        return 0;
    case GUI_KEY_TEST: test_key(ctx, set, v); return 0;
    case GUI_KEY_HELP:
        // No help popup on the rod impedance page.
        if (!(v == view::impedance && set.rod))
            gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
        return 0;
    case GUI_KEY_TEST_PRESSED:
        // First event of a held TEST: for a live record on any view, and for a stored one only on
        // the rod result view.
        if (count == 0 && (!stored(s) || (v == view::result && set.rod)))
            rcd_test_pressed(ctx, gui_state.screen);
        return 0;
    case GUI_NO_KEY:
        // The record message runs once, at tick 4 with no popup block, on every page except the
        // impedance page without earth rod.
        if ((flags & GUI_EV_TICK) && count == RECORD_MESSAGE_TICK && s->popup_block == 0 &&
            !(v == view::impedance && !set.rod))
            record_message(ctx, v);
        // Descriptor data steps the sequencing and refreshes the debug text on every view.
        if (flags & GUI_EV_FD) {
            mgr_msr_step(ctx);
            measure_debug_text(ctx);
        }
        return 0;
    default: return 0;
    }
}

// kb is not used; each wrapper binds one set and one view.
int rcd_ramp_voltage_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                                 uint32_t count) {
    return view_screen(ctx, SET_B, view::voltages, code, flags, count);
}

int rcd_ramp_result_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                                uint32_t count) {
    return view_screen(ctx, SET_B, view::result, code, flags, count);
}

int rcd_ramp_impedance_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                              uint32_t count) {
    return view_screen(ctx, SET_B, view::impedance, code, flags, count);
}

int rcd_ramp_rod_voltage_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                                     uint32_t count) {
    return view_screen(ctx, SET_A, view::voltages, code, flags, count);
}

int rcd_ramp_rod_result_view_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                                    uint32_t count) {
    return view_screen(ctx, SET_A, view::result, code, flags, count);
}

int rcd_ramp_rod_impedance_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                                  uint32_t count) {
    return view_screen(ctx, SET_A, view::impedance, code, flags, count);
}

}  // namespace korvex
