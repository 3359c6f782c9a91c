// rcd_trip_run.cpp - the trip-time family's run screens 42 (trip time at 1, 2, 4 or 5 x IΔn)
// and 101 (no trip at IΔn / 2 for 1 or 2 s, or the fault voltage only): prm_rcd set up for the
// step, the start, the S and G kinds' waiting time, the progress picture, the judgement when
// the sequencing is back in monitoring, the record and the message (rcd_trip_screens.h).
#include <cstddef>
#include <cstring>
#include "gui/sbar_areas.h"
#include "measure/loop/loop_judge.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_pretest.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_ramp_widgets.h"
#include "measure/rcd/rcd_trip.h"
#include "measure/rcd/rcd_trip_screens.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"

namespace korvex {

// Drives the trip-time and no-trip run screens through one handler, run_screen, parameterised by a
// run_screen_kind. On open, open_run clears or judges the result, writes the step's prm_rcd
// values, moves the sequencer to start_measure and fills the record. Tick events animate the
// progress picture and give up on a start that never comes. Descriptor events take the result once
// rcd_msr_step reports a finished step, then show pending messages. Keys stop the sequencer before
// leaving for settings, store to memory or return to the main screen. Per-kind counters live in
// s_run, indexed by the kind's trip flag.
constexpr int32_t WIDGET_VERDICT = 180, WIDGET_PLUG = 181, WIDGET_ARROWS_MAIN = 130,
                  WIDGET_ARROWS = 131, WIDGET_WAIT = 213;
// Counts only ticks spent in measure_started; past this many, the screen returns to the main trip
// screen.
constexpr int32_t START_TIMEOUT_TICKS = 70;
// Ticks the trip run may spend in monitor_started before it forces a stop-then-monitor restart.
constexpr uint8_t MONITOR_RESTART_TICKS = 100;
constexpr uint8_t R8C_MASK_MONITOR = 193;
constexpr uint8_t RCD_MODE_TRIP = 2, RCD_MODE_TRIP_B = 7, RCD_MODE_NOTRIP = 3;
constexpr float TIME_TRIP = 0.04f, TIME_NOTRIP_1S = 1.0f, TIME_NOTRIP_2S = 2.0f;
constexpr int32_t NO_RESULT = (int32_t)0xAAAAAAAA;
constexpr int32_t RECORD_NOTRIP = 13;

static const gui_image *s_plug_holder, *s_verdict_holder;
// These are writable arrays because a label widget takes a char buffer together with its size.
static char s_u[] = "U", s_f[] = "F", s_ta[] = "Ta";
// Builds a label bound to a fixed char array; N comes from the array type, so the length stored in
// the widget always matches the buffer.
template <size_t N>
static constexpr gui_label text_widget(int32_t id, int32_t x, int32_t y, char (&buffer)[N],
                                       const char *font) {
    return {{id, gui_widget_type::label, x, y}, buffer, (int32_t)N, font, nullptr, 0};
}
static gui_label s_labels[3] = {text_widget(202, 61, 76, s_u, "Arial_Unit_32"),
                                text_widget(206, 82, 89, s_f, "Liberation_Mono_16"),
                                text_widget(200, 68, 120, s_ta, "Liberation_Mono_16")};
// The value and unit labels share the rcd_ramp_rows buffers, so a row formatted there shows once
// its id is passed to gui_set_text. WIDGET_WAIT is the row that descriptor and rcd_wait_countdown
// write.
static gui_label s_values[5] = {
    text_widget(212, 118, 76, rcd_ramp_rows[RCD_ROW_UF].text, "Arial_Digit_32"),
    text_widget(218, 218, 76, rcd_ramp_rows[RCD_ROW_UF].unit, "Arial_Unit_32"),
    text_widget(210, 121, 120, rcd_ramp_rows[RCD_ROW_IA].text, "Arial_6x12"),
    text_widget(216, 193, 120, rcd_ramp_rows[RCD_ROW_IA].unit, "Arial_6x12"),
    text_widget(WIDGET_WAIT, 121, 148, rcd_ramp_rows[RCD_ROW_WAIT].text, "Arial_6x12")};
static gui_icon s_plug = {{WIDGET_PLUG, gui_widget_type::icon, 280, 22}, &s_plug_holder, 0, 0,
                          nullptr, 0, "Arial_6x12", nullptr, 0, nullptr};
static gui_icon s_verdict = {{WIDGET_VERDICT, gui_widget_type::icon, 245, 148},
                             &s_verdict_holder, 0, 0, nullptr, 0, "Arial_6x12", nullptr, 0,
                             nullptr};
static gui_bitmap s_arrows = {{WIDGET_ARROWS, gui_widget_type::bitmap, 130, 196},
                              &rcd_page_arrows, nullptr, 0, nullptr};

// The order here is the screen's widget list; its 18 entries must match RCD_TRIP_RUN_COUNT.
gui_widget *const rcd_trip_run_list[RCD_TRIP_RUN_COUNT] = {
    &sbar_area_top.head, &sbar_area_bottom.head, &rcd_w_key1.head, &rcd_w_key2.head,
    &rcd_w_key3_limits.head, &rcd_w_key4.head, &s_labels[0].head, &s_labels[1].head,
    &s_values[0].head, &s_values[1].head, &s_plug.head, &s_labels[2].head, &s_values[2].head,
    &s_values[3].head, &s_values[4].head, &s_arrows.head, &s_verdict.head, &rcd_w_debug.head};

// One of the two run screens.
struct run_screen_kind {
    // self is the screen that TEST reopens for a new test; result_view is where debug OK and the
    // HELP popup return.
    int32_t self, result_view;
    bool trip;
    int32_t steps[4];  // no UF / UF, then the same for a delayed kind
};
// Both kinds share the first and third steps and differ only when the fault voltage is checked;
// tick picks the entry.
static const run_screen_kind RUN_TRIP = {RCD_SCREEN_TRIP_RUN, RCD_VIEW_TRIP, true,
                                         {10, 12, 40, 42}};
static const run_screen_kind RUN_NOTRIP = {RCD_SCREEN_NOTRIP_RUN, RCD_VIEW_NOTRIP, false,
                                           {10, 14, 40, 44}};

// Index 1 belongs to the trip run and 0 to the no-trip run, because the index is the bool trip.
static struct {
    int32_t start_watch;
    // Only the trip run counts this one; the no-trip run returns from tick before reaching it.
    uint8_t monitor_watch;
    int16_t reversal;  // last written to the R8C, -2 none
} s_run[2];

// Treats the state's result area as the RCD result block; open_run, descriptor and the keys all
// read it this way.
static res_rcd &result_of(mgr_state *s) { return *reinterpret_cast<res_rcd *>(s->result); }

// open_run passes mode 1 and take_result passes mode 0.
static void judge(gui_ctx *ctx, const run_screen_kind &k, int mode) {
    k.trip ? rcd_trip_judge(mode, ctx) : rcd_notrip_judge(mode, ctx);
}

// The fault-voltage-only step: the last multiplier index.
static bool uf_only(const mgr_state *s) {
    // With the board, the UF index comes from the board's own table, as the other step indices do.
    return s->setup_values.rcd_multiplier == (rcd_has_board(s) ? RCD_B_UF : RCD_UF);
}

static void set_common_parameters(mgr_state *s) {
    prm_rcd &prm = s->prm_rcd;
    // UlCode 1 and 2 pass through, and any other code becomes 0.
    prm.iv_voltagesecurity = s->UlCode == 1 ? 1 : s->UlCode == 2 ? 2 : 0;
    prm.iv_loop_proportion = s->setup_values.rcd_uf_check;
    // A zero rcd_kind gets no start wait, whatever rcd_start_wait holds.
    prm.iv_tempo_type_s = s->setup_values.rcd_kind ? s->setup_values.rcd_start_wait : 0;
    // Only the lowest bit of the rod detection selects the rod.
    prm.iv_groundrodselected = s->res_volt.vpiq_noise_roddet & 1;
}

// The trip-time step's mode and multiple of IΔn.
static void set_trip_parameters(mgr_state *s) {
    prm_rcd &prm = s->prm_rcd;
    int32_t m = s->setup_values.rcd_multiplier;
    if (rcd_has_board(s)) {
        prm.iv_mode = s->setup_values.rcd_b_on == 1 ? RCD_MODE_TRIP_B : RCD_MODE_TRIP;
        // Example with the board: RCD_X2 gives 2, RCD_B_X4 gives 4, RCD_B_X5 gives 5, and every
        // other index, x1 included, gives 1. Without the board there is no x4.
        prm.iv_currentproportion = m == RCD_X2 ? 2 : m == RCD_B_X4 ? 4 : m == RCD_B_X5 ? 5 : 1;
    } else {
        prm.iv_mode = RCD_MODE_TRIP;
        prm.iv_currentproportion = m == RCD_X2 ? 2 : m == RCD_X5 ? 5 : 1;
    }
    set_common_parameters(s);
    prm.iv_timemesure = TIME_TRIP;
}

static void set_notrip_parameters(mgr_state *s) {
    prm_rcd &prm = s->prm_rcd;
    prm.iv_mode = RCD_MODE_NOTRIP;
    set_common_parameters(s);
    bool uf = uf_only(s);
    // The UF-only step drives no current and no start wait, and it hides the Ta label, value and
    // unit (200, 210, 216).
    if (uf) {
        prm.iv_currentproportion = 0;
        prm.iv_tempo_type_s = 0;
    } else {
        prm.iv_currentproportion = 5;
    }
    gui_show_widget(200, !uf);
    gui_show_widget(210, !uf);
    gui_show_widget(216, !uf);
    int32_t half_2s = rcd_has_board(s) ? RCD_B_HALF_2S : RCD_HALF_2S;
    // Only the x0.5 2 s index measures for 2 s; every other no-trip index measures for 1 s.
    prm.iv_timemesure = s->setup_values.rcd_multiplier == half_2s ? TIME_NOTRIP_2S
                                                                  : TIME_NOTRIP_1S;
}

static void open_run(gui_ctx *ctx, const run_screen_kind &k) {
    mgr_state *s = ctx->state;
    test_record *rec = s->cur_record;
    s_run[k.trip].start_watch = 0;
    mgr_show_debug_widget(ctx);
    rcd_show_rated_current(1, rcd_rated_current_ma(s));
    // the record views give soft key 3 (one widget) their settings picture
    rcd_show_limits_key(3, s);
    gui_set_icon(WIDGET_VERDICT, nullptr, "");
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    if (k.trip) {
        // The trip run clears the whole result before its first judge; the no-trip run judges
        // whatever the result holds.
        result_of(s) = res_rcd{};
        judge(ctx, k, 1);
        gui_show_widget(WIDGET_ARROWS_MAIN, 0);
    } else {
        judge(ctx, k, 1);
    }
    gui_show_widget(WIDGET_ARROWS, 0);
    // Voltages are copied into the record only when the sequencer is already monitoring. For the
    // no-trip run, so are the kind and the mains data. Otherwise the record keeps what it had.
    if (s->seq_state == seq::monitoring) {
        rec->voltages = s->res_volt;
        if (!k.trip) {
            rec->rcd_kind = s->setup_values.rcd_kind;
            rec->ul_code = s->UlCode;
            rec->network_choice = (uint8_t)s->iUref;
            rec->mains_range = s->mains_range;
        }
        gui_set_icon(WIDGET_PLUG, rcd_plug_of(s->res_volt.warning), "");
        s->msr_done = 0;
    }
    // The order differs: the trip run starts the sequencer before filling the record, the no-trip
    // run fills first. Both then set label -1, so the views treat the record as live rather than
    // stored.
    if (k.trip) {
        set_trip_parameters(s);
        s->seq_state = seq::start_measure;
        mgr_msr_step(ctx);
        rcd_trip_fill_record(ctx);
    } else {
        set_notrip_parameters(s);
        rcd_notrip_fill_record(ctx);
        s->seq_state = seq::start_measure;
        mgr_msr_step(ctx);
    }
    rec->label = -1;
    result_of(s).error = NO_RESULT;
}

static void tick(gui_ctx *ctx, const run_screen_kind &k, uint32_t count) {
    mgr_state *s = ctx->state;
    auto &run = s_run[k.trip];
    if (s->seq_state == seq::measure_started && ++run.start_watch > START_TIMEOUT_TICKS) {
        mgr_goto_screen(ctx, RCD_SCREEN_TRIP);
        return;
    }
    // This is the period in ticks, scaled by frequency. At 50 Hz it is 50. At 60 Hz, 50 * 50 / 60
    // = 41.67, plus 0.5, gives 42. A zero frequency falls back to 50.
    float f = s->res_volt.freq != 0 ? 50.0f / s->res_volt.freq : 1.0f;
    int32_t period = (int32_t)(f * 50 + 0.5f);
    // Index into steps: add 1 when the fault voltage is checked and 2 for a non-zero kind. For
    // example, UF checked with a delayed kind picks steps[3].
    int i = (s->prm_rcd.iv_loop_proportion != 0 ? 1 : 0) + (s->setup_values.rcd_kind ? 2 : 0);
    mgr_progress_icon(s, count, period, k.steps[i]);
    if (!k.trip)
        return;
    // A restart comes after 100 consecutive ticks in monitor_started; any other state resets the
    // count.
    if (s->seq_state == seq::monitor_started) {
        if (++run.monitor_watch >= MONITOR_RESTART_TICKS) {
            run.monitor_watch = 0;
            s->seq_state = seq::stop_then_monitor;
            mgr_msr_step(ctx);
        }
    } else {
        run.monitor_watch = 0;
    }
}

static void take_result(gui_ctx *ctx, const run_screen_kind &k) {
    mgr_state *s = ctx->state;
    if (k.trip) {
        // Setting msr_done to 1 keeps descriptor from taking the result twice and lets its message
        // branch run on a later finished step.
        s->msr_done = 1;
        judge(ctx, k, 0);
        rcd_ramp_take_result(s);
    } else {
        judge(ctx, k, 0);
        rcd_ramp_take_result(s);
        s->msr_done = 1;
    }
    gui_show_widget(WIDGET_ARROWS, 1);
    gui_repaint_screen(ctx);
}

static void descriptor(gui_ctx *ctx, const run_screen_kind &k) {
    mgr_state *s = ctx->state;
    auto &run = s_run[k.trip];
    // On each finished step, the first event takes the result (msr_done 0 to 1). A later event
    // with a pending message shows it once (1 to 2).
    if (rcd_msr_step(ctx)) {
        // For the no-trip run, only an error message counts as pending.
        bool pending = s->error_msg != 0 || (k.trip && s->info_msg != 0);
        if (s->msr_done == 0) {
            take_result(ctx, k);
        } else if (s->msr_done == 1 && pending) {
            s->msr_done = 2;
            gui_set_modal(ctx, GUI_MODAL_OVERLAY);
            msg_show_pending(ctx);
        }
        // The low bit of the voltage warning is compared with the last value written. A fresh
        // measurement sets that value to -2, so the first check after one always writes: it resets
        // the R8C and sets return_screen to the main screen.
        int16_t r = s->res_volt.warning & 1;
        if (r != run.reversal) {
            mgr_r8c_set_mode(ctx, R8C_MASK_MONITOR, 0);
            run.reversal = r;
            ctx->return_screen = RCD_SCREEN_TRIP;
        }
    } else if (s->seq_state == seq::measuring && (s->data_fresh & FRESH_RCD)) {
        const res_rcd &r = result_of(s);
        s->msr_done = 0;
        run.reversal = -2;
        if (r.tempo_type_s && (!k.trip || r.currentgenerated == 0)) {
            rcd_ramp_row &wait = rcd_ramp_rows[RCD_ROW_WAIT];
            snprintf(wait.text, sizeof wait.text, "%3d s",
                     (int)s->setup_values.rcd_start_wait - (int)r.tempo_type_s);
            gui_set_text(WIDGET_WAIT, wait.text);
        }
        if (k.trip)
            s->data_fresh &= (uint16_t)~FRESH_RCD;
    }
}

static void test_released(gui_ctx *ctx, const run_screen_kind &k) {
    mgr_state *s = ctx->state;
    // TEST released while measuring: during a start wait, the wait is cut to zero by writing
    // prm_rcd back to its block; without a wait, the test is abandoned to the main screen.
    if (s->seq_state == seq::measuring) {
        if (result_of(s).tempo_type_s) {
            s->prm_rcd.iv_tempo_type_s = 0;
            mgr_block_write(s->mem_fd, MGR_ADDR_PRM_RCD, &s->prm_rcd, sizeof s->prm_rcd);
        } else {
            mgr_goto_screen(ctx, RCD_SCREEN_TRIP);
            return;
        }
    }
    // Only monitoring goes further. An error returns to the main screen, and a refused pre-test
    // opens the error popup. Otherwise the mains range is taken and the same run screen reopens
    // for a new test.
    if (s->seq_state != seq::monitoring)
        return;
    if (s->error_msg) {
        mgr_goto_screen(ctx, RCD_SCREEN_TRIP);
    } else if (rcd_pretest_check(s)) {
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
        ctx->return_screen = RCD_SCREEN_TRIP;
    } else {
        mgr_mains_range(s);
        mgr_goto_screen(ctx, k.self);
    }
}

// The memory key: a test not taken yet is stopped and its block stored as it stands.
static void memory_key(gui_ctx *ctx, const run_screen_kind &k) {
    mgr_state *s = ctx->state;
    if (!k.trip) {
        if (s->msr_done)
            mgr_enter_memory(ctx, 1);
        return;
    }
    // The trip run switches the alarm output off before either branch.
    mgr_alarm_output(0);
    if (s->msr_done) {
        mgr_enter_memory(ctx, 1);
        return;
    }
    s->seq_state = seq::idle;
    mgr_msr_step(ctx);
    memcpy(s->cur_record->results, s->result, sizeof(res_rcd));
    s->msr_done = 1;
    // mgr_enter_memory gets 1 for a finished test and 0 for one stopped here.
    mgr_enter_memory(ctx, 0);
}

static void leave(gui_ctx *ctx, const run_screen_kind &k) {
    mgr_state *s = ctx->state;
    if (k.trip)
        mgr_alarm_output(0);
    // In debug mode, mgr_debug_goto_screen may open the result view. Otherwise OK goes to the main
    // screen that matches the rod detection. Either way, startstop is then cleared in the
    // measurement block.
    if (!mgr_debug_goto_screen(ctx, k.result_view))
        mgr_goto_screen(ctx, s->res_volt.vpiq_noise_roddet ? RCD_SCREEN_TRIP_ROD
                                                           : RCD_SCREEN_TRIP);
    s->prm_msrd.startstop = 0;
    mgr_block_write(s->mem_fd, MGR_ADDR_PRM_MSRD, &s->prm_msrd, sizeof s->prm_msrd);
}

static int run_screen(gui_ctx *ctx, const run_screen_kind &k, int32_t code, uint32_t flags,
                      uint32_t count) {
    mgr_state *s = ctx->state;
    // Read once before the switch, so every key sees the state the event arrived in.
    bool measuring = s->seq_state == seq::measuring;
    switch (code) {
    case GUI_OPEN: open_run(ctx, k); return 0;
    case GUI_KEY_SOFT1:
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2:
        if (measuring)
            return 0;
        if (k.trip)
            mgr_alarm_output(0);
        // Every state up to monitor_started is stopped to idle before leaving; this relies on the
        // order of the seq enum.
        if (s->seq_state <= seq::monitor_started) {
            s->seq_state = seq::idle;
            mgr_msr_step(ctx);
        }
        // Soft key 2 opens the parameters and soft key 3 the limits. Soft key 1 opens the IΔn
        // page, or its DC variant for types above RCD_TYPE_HALF_NEG.
        mgr_goto_screen(ctx, code == GUI_KEY_SOFT1 + 1 ? RCD_SCREEN_PARAMS
                             : code == GUI_KEY_SOFT1 + 2
                                 ? RCD_SCREEN_LIMITS
                                 : s->setup_values.rcd_type > RCD_TYPE_HALF_NEG ? RCD_SCREEN_TRIP_IDN_DC
                                                                                : RCD_SCREEN_TRIP_IDN);
        return 0;
    case GUI_KEY_SOFT1 + 3:
        if (!measuring)
            memory_key(ctx, k);
        return 0;
    case GUI_KEY_OK: leave(ctx, k); return 0;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        if (s->msr_done) {
            if (k.trip)
                mgr_alarm_output(0);
            int32_t type = s->cur_record->test_type;
            // Type 11 is the trip record type that rcd_trip_record.cpp fills. The no-trip run goes
            // to the rod voltages for every type except RECORD_NOTRIP.
            bool plain = k.trip ? (type == 11 || type == RECORD_NOTRIP) : type == RECORD_NOTRIP;
            mgr_goto_screen(ctx, plain ? RCD_VIEW_VOLTAGES : RCD_VIEW_ROD_VOLTAGES);
        }
        return 0;
    case GUI_KEY_TEST: test_released(ctx, k); return 0;
    case GUI_KEY_HELP:
        if (!measuring && s->msr_done) {
            if (k.trip)
                mgr_alarm_output(0);
            gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
            ctx->return_screen = k.result_view;
        }
        return 0;
    case GUI_KEY_TEST_PRESSED:
        if (k.trip)
            mgr_alarm_output(0);
        // Only the first TEST-pressed event, with count 0, acts.
        if (count == 0)
            rcd_test_pressed(ctx, RCD_SCREEN_TRIP);
        return 0;
    case GUI_NO_KEY:
        // One event can carry both a tick and a descriptor flag; each is handled in turn.
        if (flags & GUI_EV_TICK)
            tick(ctx, k, count);
        if (flags & GUI_EV_FD)
            descriptor(ctx, k);
        return 0;
    default: return 0;
    }
}

int rcd_trip_run_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return run_screen(ctx, RUN_TRIP, code, flags, count);
}

int rcd_notrip_run_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return run_screen(ctx, RUN_NOTRIP, code, flags, count);
}

}  // namespace korvex
