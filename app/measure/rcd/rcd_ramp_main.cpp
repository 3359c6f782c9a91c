// rcd_ramp_main.cpp - the ramp test's main screens 83 and 44: the terminal-voltage monitor, the
// switch between the two screen sets by earth-rod detection, the voltage beep, the settings
// keys and the start of a test (rcd_ramp_screens.h).
#include <cstddef>
#include <cmath>
#include <utility>
#include "drivers/board/dev_board.h"
#include "gui/fmt_value.h"
#include "gui/sbar_areas.h"
#include "measure/measure_widgets.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_pretest.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_ramp_screens.h"
#include "measure/rcd/rcd_ramp_widgets.h"
#include "measure/rcd/rcd_trip_screens.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_start.h"
#include "ulib/syscalls.h"

namespace korvex {

// Widget ids of the plug picture and of the page arrows.
constexpr int32_t WIDGET_PLUG_MAIN = 180, WIDGET_ARROWS = 130;
// A row's voltage shows as unavailable when any bit of its mask is set in res_volt.warning.
constexpr uint32_t ABSENT_LPE = 0x0A, ABSENT_NPE = 0x0C, ABSENT_LN = 0x06;
// Bits 10 and 11 of the warning word, which also select the plug picture; either bit set counts as
// a plug warning for the beep.
constexpr uint32_t WARN_PLUG_BITS = 0x0C00;
// A DC reading shows its mean only when the mean exceeds 1.5 V. Any shown value under 1 V prints
// as 0.
constexpr float DC_MEAN_MIN = 1.5f, SHOWN_MIN = 1.0f;
// The R8C mask written, with two-wire 0, whenever the monitor sees the reversal bit change.
constexpr uint8_t R8C_MASK_MONITOR = 193;
// A switch to the twin set needs more than two updates. The update count stops growing at 8.
constexpr int MONITOR_SWITCH_AFTER = 2, MONITOR_COUNT_MAX = 7;
constexpr int32_t ROD_BEEP_MS = 100;
constexpr int32_t BEEP_LEVEL = 4;

// ---- the widgets (shared by the ramp screens: each id shows the same buffers everywhere)

static const gui_image *s_key1_holder = &rcd_key_idn, *s_plug_holder;
// The widgets hold pointers to these static captions and picture holders, so changing one changes
// that key on every screen that lists it.
static char s_key1_caption[16], s_key4_caption[8], s_debug_text[SEQ_DEBUG_TEXT_SIZE];
static const gui_image *s_key4_holder;
// The four soft keys, the arrows and the debug label have external linkage and also appear in the
// trip-time lists below.
gui_softkey rcd_w_key1 = {{1, gui_widget_type::softkey, 3, 21}, s_key1_caption,
                             sizeof s_key1_caption, &s_key1_holder, 3, 64, "Terminal_6x8"};
gui_softkey_image rcd_w_key2 = {{2, gui_widget_type::softkey_image, 3, 73}, &rcd_key_rcd};
gui_softkey_image rcd_w_key3 = {{3, gui_widget_type::softkey_image, 3, 125}, &rcd_key_tools};
gui_softkey rcd_w_key4 = {{MEMORY_KEY, gui_widget_type::softkey, 3, 177}, s_key4_caption,
                             sizeof s_key4_caption, &s_key4_holder, 3, 165, "Terminal_6x8"};
// The plug holder starts null; open_main sets the first picture.
static gui_icon s_plug = {{WIDGET_PLUG_MAIN, gui_widget_type::icon, 280, 22}, &s_plug_holder, 0,
                          0, nullptr, 0, "Arial_6x12", nullptr, 0, nullptr};
gui_bitmap rcd_w_arrows = {{WIDGET_ARROWS, gui_widget_type::bitmap, 130, 196},
                              &rcd_page_arrows, nullptr, 0, nullptr};
gui_label rcd_w_debug = {{MGR_DEBUG_WIDGET, gui_widget_type::label, 51, 21}, s_debug_text,
                            sizeof s_debug_text, "Arial_6x12", nullptr, 0};
// The earth-rod picture, listed only in the rod set's lists.
static gui_bitmap s_rod = {{209, gui_widget_type::bitmap, 73, 169}, &rcd_icon_rod, nullptr, 0,
                           nullptr};
// Soft key 3 of the trip-time main screens: the limits picture, on or off by the limit mode.
static const gui_image *s_limits_holder = &rcd_key_limits_off;
static char s_limits_caption[4];
gui_softkey rcd_w_key3_limits = {{3, gui_widget_type::softkey, 3, 125}, s_limits_caption,
                                 sizeof s_limits_caption, &s_limits_holder, 3, 116,
                                 "Terminal_6x8"};

// A text label of the ramp screens on a buffer of its own size.
template <size_t N>
static constexpr gui_label text_widget(int32_t id, int32_t x, int32_t y, char (&buffer)[N],
                                       const char *font) {
    // N comes from the buffer's array type, so the label's declared size always matches its
    // buffer.
    return {{id, gui_widget_type::label, x, y}, buffer, (int32_t)N, font, nullptr, 0};
}
// Declared as arrays, so each label gets its own writable buffer of the text's size.
static char s_lpe[] = "L-PE", s_ln[] = "L-N", s_npe[] = "N-PE";
static gui_label s_83_labels[3] = {text_widget(200, 73, 61, s_lpe, "Liberation_Mono_16"),
                                   text_widget(201, 73, 117, s_ln, "Liberation_Mono_16"),
                                   text_widget(202, 73, 173, s_npe, "Liberation_Mono_16")};
// On screen 44, widget 202 carries L-N and 201 carries N-PE. Their y positions put L-N second and
// N-PE third, next to the rows SET_A shows there.
static gui_label s_44_labels[3] = {text_widget(200, 73, 61, s_lpe, "Liberation_Mono_16"),
                                   text_widget(202, 73, 97, s_ln, "Liberation_Mono_16"),
                                   text_widget(201, 73, 133, s_npe, "Liberation_Mono_16")};
static gui_label s_83_values[6] = {
    text_widget(210, 130, 48, rcd_ramp_rows[0].text, "Arial_Digit_32"),
    text_widget(211, 130, 104, rcd_ramp_rows[1].text, "Arial_Digit_32"),
    text_widget(212, 130, 160, rcd_ramp_rows[2].text, "Arial_Digit_32"),
    text_widget(216, 230, 48, rcd_ramp_rows[0].unit, "Arial_Unit_32"),
    text_widget(217, 230, 104, rcd_ramp_rows[1].unit, "Arial_Unit_32"),
    text_widget(218, 230, 160, rcd_ramp_rows[2].unit, "Arial_Unit_32")};
// Row 2 (widgets 212 and 218) sits above row 1 (211 and 217), so the values line up with the
// labels: row 0 L-PE, row 2 L-N, row 1 N-PE, row 3 piq. Row 3 shares its buffers with the wait
// countdown of the measurement pages.
static gui_label s_44_values[8] = {
    text_widget(210, 130, 48, rcd_ramp_rows[0].text, "Arial_Digit_32"),
    text_widget(212, 130, 84, rcd_ramp_rows[2].text, "Arial_Digit_32"),
    text_widget(211, 130, 120, rcd_ramp_rows[1].text, "Arial_Digit_32"),
    text_widget(213, 130, 156, rcd_ramp_rows[3].text, "Arial_Digit_32"),
    text_widget(216, 230, 48, rcd_ramp_rows[0].unit, "Arial_Unit_32"),
    text_widget(218, 230, 84, rcd_ramp_rows[2].unit, "Arial_Unit_32"),
    text_widget(217, 230, 120, rcd_ramp_rows[1].unit, "Arial_Unit_32"),
    text_widget(219, 230, 156, rcd_ramp_rows[3].unit, "Arial_Unit_32")};

// The ramp and trip lists share every widget except soft key 3, so the voltage rows, plug and
// debug text behave the same on both kinds of screen.
gui_widget *const rcd_ramp_main_list[RCD_RAMP_MAIN_COUNT] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &rcd_w_key1.head, &rcd_w_key2.head,
    &rcd_w_key3.head, &rcd_w_key4.head, &s_plug.head, &rcd_w_arrows.head, &rcd_w_debug.head,
    &s_83_labels[0].head,
    &s_83_labels[1].head, &s_83_labels[2].head, &s_83_values[0].head, &s_83_values[1].head,
    &s_83_values[2].head, &s_83_values[3].head, &s_83_values[4].head, &s_83_values[5].head};
gui_widget *const rcd_ramp_rod_main_list[RCD_RAMP_ROD_MAIN_COUNT] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &rcd_w_key1.head, &rcd_w_key2.head,
    &rcd_w_key3.head, &rcd_w_key4.head, &s_plug.head, &rcd_w_arrows.head, &rcd_w_debug.head,
    &s_44_labels[0].head,
    &s_44_labels[1].head, &s_44_labels[2].head, &s_rod.head, &s_44_values[0].head,
    &s_44_values[1].head, &s_44_values[2].head, &s_44_values[3].head, &s_44_values[4].head,
    &s_44_values[5].head, &s_44_values[6].head, &s_44_values[7].head};
// The trip-time main screens 37 and 80 show the same rows; soft key 3 holds the limits.
gui_widget *const rcd_trip_main_list[RCD_RAMP_MAIN_COUNT] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &rcd_w_key1.head, &rcd_w_key2.head,
    &rcd_w_key3_limits.head, &rcd_w_key4.head, &s_plug.head, &rcd_w_arrows.head,
    &rcd_w_debug.head, &s_83_labels[0].head, &s_83_labels[1].head, &s_83_labels[2].head,
    &s_83_values[0].head, &s_83_values[1].head, &s_83_values[2].head, &s_83_values[3].head,
    &s_83_values[4].head, &s_83_values[5].head};
gui_widget *const rcd_trip_rod_main_list[RCD_RAMP_ROD_MAIN_COUNT] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &rcd_w_key1.head, &rcd_w_key2.head,
    &rcd_w_key3_limits.head, &rcd_w_key4.head, &s_plug.head, &rcd_w_arrows.head,
    &rcd_w_debug.head, &s_44_labels[0].head, &s_44_labels[1].head, &s_44_labels[2].head,
    &s_rod.head, &s_44_values[0].head, &s_44_values[1].head, &s_44_values[2].head,
    &s_44_values[3].head, &s_44_values[4].head, &s_44_values[5].head, &s_44_values[6].head,
    &s_44_values[7].head};

// ---- the monitor

enum class quantity { lpe, npe, ln, piq };

// One of the two screen sets.
struct ramp_set {
    // main is the set's own screen, twin the other set's screen, and run the measurement page a
    // test opens.
    int32_t main, twin, run;
    bool rod;
    int rows;
    // Column 1 applies while L and N are reversed: the L-PE and N-PE rows swap their sources,
    // while L-N and piq keep theirs.
    quantity shown[4][2];  // per row: without and with L and N reversed
};
static const ramp_set SET_B = {RCD_SCREEN_RAMP, RCD_SCREEN_RAMP_ROD, RCD_SCREEN_RUN, false, 3,
                               {{quantity::lpe, quantity::npe},
                                {quantity::ln, quantity::ln},
                                {quantity::npe, quantity::lpe}}};
static const ramp_set SET_A = {RCD_SCREEN_RAMP_ROD, RCD_SCREEN_RAMP, RCD_SCREEN_RUN_ROD, true, 4,
                               {{quantity::lpe, quantity::npe},
                                {quantity::npe, quantity::lpe},
                                {quantity::ln, quantity::ln},
                                {quantity::piq, quantity::piq}}};

// Monitor state for each set, indexed by set_index: the number of updates since the set opened,
// and the reversal bit last sent to the R8C. The value -2 differs from both 0 and 1, so the first
// update always writes the mode.
static struct {
    int16_t count;
    int16_t reversal;  // last written to the R8C, -2 none
} s_monitor[2];

static int set_index(const ramp_set &set) { return set.rod ? 1 : 0; }

// Formats a voltage of a block into a row: absent, DC mean or RMS, below 1 V as 0.
static void show_quantity(rcd_ramp_row &row, const res_volt &v, quantity q, bool reversed) {
    // piq gets mask 0, so it never shows as unavailable.
    uint32_t absent = q == quantity::lpe ? ABSENT_LPE : q == quantity::npe ? ABSENT_NPE
                      : q == quantity::ln ? ABSENT_LN : 0;
    if (v.warning & absent) {
        row.range = fmt_volts(row.text, row.unit, 0, FMT_UNAVAILABLE, row.range, 7, 0);
        return;
    }
    float moy = 0, rms = 0;
    uint16_t acdc = 0;
    switch (q) {
    case quantity::lpe: moy = v.vlpe_moy, rms = v.vlpe_rms, acdc = v.vlpe_acdc; break;
    case quantity::npe: moy = v.vnpe_moy, rms = v.vnpe_rms, acdc = v.vnpe_acdc; break;
    case quantity::ln: moy = v.vln_moy, rms = v.vln_rms, acdc = v.vln_acdc; break;
    case quantity::piq: moy = v.vpiq_moy, rms = v.vpiq_rms, acdc = v.vpiq_acdc; break;
    }
    float value = rms;
    int16_t code = FMT_CODE_AC;
    // Example: a DC code with a 12 V mean shows 12 V DC, while a DC code with a 1.2 V mean falls
    // back to the RMS with the AC code. The L-N mean is negated while L and N are reversed.
    if (acdc == (uint16_t)FMT_CODE_DC && std::fabs(moy) > DC_MEAN_MIN) {
        value = q == quantity::ln && reversed ? -moy : moy;
        code = FMT_CODE_DC;
    }
    // Applied after the DC choice; for example, an RMS of 0.6 V prints 0.
    if (std::fabs(value) < SHOWN_MIN)
        value = 0;
    // fmt_volts gets the row's last range and returns the new one, which the row keeps for the
    // next call.
    row.range = fmt_volts(row.text, row.unit, value, 5, row.range, 7, code);
}

static void rcd_ramp_show_voltages(const ramp_set &set, const res_volt &v) {
    // Bit 0 is the same reversal bit the pre-test calls WARN_REVERSED.
    bool reversed = v.warning & 1;
    for (int i = 0; i < set.rows; i++) {
        show_quantity(rcd_ramp_rows[i], v, set.shown[i][reversed ? 1 : 0], reversed);
        // Writes only the set's rows, 3 on the plain set and 4 on the rod set. Widget ids follow
        // the row index, not the screen position.
        gui_set_text(210 + i, rcd_ramp_rows[i].text);
        gui_set_text(216 + i, rcd_ramp_rows[i].unit);
    }
}

// The row of a set that shows q while L and N are in place.
static int row_of(const ramp_set &set, quantity q) {
    // Looks only at the unreversed column and returns 0 when no row matches. Both sets here have
    // an L-PE row and an N-PE row.
    for (int i = 0; i < set.rows; i++)
        if (set.shown[i][0] == q)
            return i;
    return 0;
}

// The trip-time screens keep each row's range with the voltage it measures: while L and N are
// reversed the L-PE and N-PE rows show each other's voltage, so they lend each other their
// previous ranges for the formatting and take them back after it.
void rcd_show_voltage_rows(const res_volt &v, bool rod) {
    const ramp_set &set = rod ? SET_A : SET_B;
    bool reversed = v.warning & 1;
    int32_t &lpe = rcd_ramp_rows[row_of(set, quantity::lpe)].range;
    int32_t &npe = rcd_ramp_rows[row_of(set, quantity::npe)].range;
    // Example, plain set reversed: row 0 shows N-PE, so it is formatted with row 2's last range.
    // The swap back then gives each range to the row whose voltage it measured.
    if (reversed)
        std::swap(lpe, npe);
    rcd_ramp_show_voltages(set, v);
    if (reversed)
        std::swap(lpe, npe);
}

void rcd_voltage_rows_init(bool rod) {
    // Puts each of the set's rows in its no-value form, keeping the previous ranges.
    for (int i = 0; i < (rod ? SET_A : SET_B).rows; i++)
        rcd_ramp_rows[i].range = fmt_volts(rcd_ramp_rows[i].text, rcd_ramp_rows[i].unit, 0,
                                           FMT_NO_VALUE, rcd_ramp_rows[i].range, 7, 0);
}

static void monitor_init(const ramp_set &set) {
    // Count 0 and reversal -2 restart the switch delay and force the next mode write.
    s_monitor[set_index(set)] = {0, -2};
    rcd_voltage_rows_init(set.rod);
}

static void voltage_beep(gui_ctx *ctx, const ramp_set &set) {
    mgr_state *s = ctx->state;
    if (s->setup_values.vbip_on != 1)
        return;
    // Beeps only while vbip_on is 1 and the presence of a plug warning matches bip_flag being set.
    // With bip_flag 0, it beeps when neither plug bit is set.
    bool plug = s->res_volt.warning & WARN_PLUG_BITS;
    if (plug != (s->setup_values.bip_flag != 0))
        return;
    // 100 ms on the rod set, or half of alarm_ms on the plain set, at the click frequency and
    // level 4.
    int32_t ms = set.rod ? ROD_BEEP_MS : (int32_t)ctx->alarm_ms / 2;
    board_beep beep{ctx->click_hz, ms, BEEP_LEVEL};
    ioctl(ctx->board_fd, (int)BOARD_BEEP, &beep);
}

static void monitor_update(gui_ctx *ctx, const ramp_set &set) {
    mgr_state *s = ctx->state;
    auto &m = s_monitor[set_index(set)];
    // Counts up to 8 and then holds, so the count stays small however long the screen stays open.
    if (m.count <= MONITOR_COUNT_MAX)
        m.count++;
    int16_t r = s->res_volt.warning & 1;
    rcd_ramp_show_voltages(set, s->res_volt);
    // The R8C mode is rewritten only when the reversal bit changes, not on every update.
    if (r != m.reversal) {
        mgr_r8c_set_mode(ctx, R8C_MASK_MONITOR, 0);
        m.reversal = r;
    }
    gui_set_icon(WIDGET_PLUG_MAIN, rcd_plug_of(s->res_volt.warning), "");
    // Once past two updates, a disagreement between rod detection and the set raises
    // restart_monitor and opens the twin screen; the twin's open_main then restarts the monitoring
    // sequence.
    if (m.count > MONITOR_SWITCH_AFTER && (s->res_volt.vpiq_noise_roddet != 0) != set.rod) {
        s->restart_monitor = 1;
        mgr_goto_screen(ctx, set.twin);
    }
    voltage_beep(ctx, set);
}

void rcd_ramp_monitor(int init, gui_ctx *ctx) {
    // A nonzero init resets this set's monitor and rows; zero runs one update.
    init ? monitor_init(SET_B) : monitor_update(ctx, SET_B);
}

void rcd_ramp_rod_monitor(int init, gui_ctx *ctx) {
    init ? monitor_init(SET_A) : monitor_update(ctx, SET_A);
}

// The record views 105 and 93: the rows of the main screens from the record's voltage block.
static void view_voltages(gui_ctx *ctx, const ramp_set &set) {
    // Uses the record's stored voltage block, so the rows and the plug show what was recorded, not
    // the live readings.
    const res_volt &v = ctx->state->cur_record->voltages;
    rcd_ramp_show_voltages(set, v);
    gui_set_icon(WIDGET_PLUG_MAIN, rcd_plug_of(v.warning), "");
}

void rcd_ramp_view_voltages(gui_ctx *ctx) { view_voltages(ctx, SET_B); }
void rcd_ramp_rod_view_voltages(gui_ctx *ctx) { view_voltages(ctx, SET_A); }

// ---- the screens

void rcd_ramp_show_idn(const mgr_state *s) { rcd_show_rated_current(1, rcd_rated_current_ma(s)); }

static void open_main(gui_ctx *ctx, const ramp_set &set) {
    mgr_state *s = ctx->state;
    // Order: the record is filled (which also clears the messages), then on the rod set the type-B
    // kind rule may change setup_values, and only then does the key caption show the rated
    // current.
    s->msr_done = 0;
    mgr_show_debug_widget(ctx);
    s->cur_record->label = 0;
    s->error_msg = 0;
    s->prm_rcd.iv_tempo_type_s = 0;
    rcd_ramp_fill_record(ctx);
    if (set.rod)
        rcd_typeb_kind_fixup(s);
    rcd_ramp_show_idn(s);
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    gui_show_widget(WIDGET_ARROWS, 0);
    gui_set_icon(WIDGET_PLUG_MAIN, rcd_plug_pictures[0], "");
    monitor_init(set);
    // The monitoring sequence restarts only when a twin switch asked for it or when it is not
    // already running; otherwise the running sequence is kept. restart_monitor is cleared
    // afterwards in either case.
    if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
        s->seq_state = seq::start_monitor;
        mgr_msr_step(ctx);
    }
    s->restart_monitor = 0;
    ctx->return_screen = set.main;
}

// Stops the sequencing and opens a settings page.
static void open_settings(gui_ctx *ctx, int32_t screen) {
    // Setting idle and stepping once stops the sequencing before the page changes.
    ctx->state->seq_state = seq::idle;
    mgr_msr_step(ctx);
    mgr_goto_screen(ctx, screen);
}

static void start_test(gui_ctx *ctx, const ramp_set &set) {
    mgr_state *s = ctx->state;
    // The ramp check runs only after the general check passed. Either refusal opens the error
    // popup over this screen, returning to the set's main screen.
    int r = rcd_pretest_check(s);
    if (r == 0)
        r = rcd_ramp_precheck(s);
    if (r) {
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
        ctx->return_screen = set.main;
        return;
    }
    // If rod detection no longer matches the set, the twin screen opens instead of a test
    // starting.
    if ((s->res_volt.vpiq_noise_roddet != 0) != set.rod) {
        mgr_goto_screen(ctx, set.twin);
        return;
    }
    // While the voltages are not ready nothing happens and the screen stays. On the rod set,
    // mgr_mains_range runs before the run page opens.
    if (mgr_voltages_ready(s)) {
        if (set.rod)
            mgr_mains_range(s);
        mgr_goto_screen(ctx, set.run);
    }
}

// TEST held down: the pre-test, then the R8C mode of the test.
void rcd_test_pressed(gui_ctx *ctx, int32_t return_screen) {
    if (rcd_pretest_check(ctx->state)) {
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
        ctx->return_screen = return_screen;
        return;
    }
    // The test's R8C mode is written only after the general check passes.
    rcd_r8c_test_mode(ctx);
}

bool rcd_msr_step(gui_ctx *ctx) {
    // Steps the sequence and refreshes the debug text on every call. It returns true only when
    // mgr_take_voltages took a voltage block, and only then does the monitor update.
    mgr_msr_step(ctx);
    measure_debug_text(ctx);
    return mgr_take_voltages(ctx->state);
}

// The settings page of soft key 1: the rated current of the smooth-DC types or of the others.
int32_t rcd_ramp_idn_screen(const mgr_state *s) {
    // Types above the half-wave ones open page 137; all others open page 45.
    return s->setup_values.rcd_type > RCD_TYPE_HALF_NEG ? 137 : 45;
}

static int main_screen(gui_ctx *ctx, const ramp_set &set, int32_t code, uint32_t flags,
                       uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_main(ctx, set); return 0;
    case GUI_KEY_SOFT1: open_settings(ctx, rcd_ramp_idn_screen(s)); return 0;
    case GUI_KEY_SOFT1 + 1: open_settings(ctx, 46); return 0;
    case GUI_KEY_SOFT1 + 2: open_settings(ctx, 47); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, 0); return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    case GUI_KEY_TEST_PRESSED:
        // Only the event with count 0 runs the pre-test, so holding the key does not repeat it.
        if (count == 0)
            rcd_test_pressed(ctx, set.main);
        return 0;
    case GUI_KEY_TEST: start_test(ctx, set); return 0;
    case GUI_NO_KEY:
        // Events without GUI_EV_FD are ignored; only fd events step the measurement.
        if (!(flags & GUI_EV_FD))
            return 0;
        if (rcd_msr_step(ctx))
            monitor_update(ctx, set);
        return 0;
    default: return 0;
    }
}

// The plain set: main screen 83, twin 44, measurement page 86.
int rcd_ramp_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return main_screen(ctx, SET_B, code, flags, count);
}

// The rod set: main screen 44, twin 83, measurement page 49.
int rcd_ramp_rod_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return main_screen(ctx, SET_A, code, flags, count);
}

}  // namespace korvex
