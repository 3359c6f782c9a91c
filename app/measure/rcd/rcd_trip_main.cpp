// rcd_trip_main.cpp - the trip-time family's main screens 37 and 80: the terminal-voltage
// monitor, the switch between them by earth-rod detection, the settings keys and the start of
// a trip-time or no-trip test (rcd_trip_screens.h).
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_pretest.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "measure/rcd/rcd_trip.h"
#include "measure/rcd/rcd_trip_screens.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_start.h"
#include "storage/records/test_record.h"

namespace korvex {

// Runs main screens 37 (no earth rod) and 80 (earth rod) through one handler parametrised by
// trip_main. On opening, screen 37 adjusts the multiplier for the type-B board, fills the record,
// clears its label and remembers the limit choice. Both screens set their keys and start
// monitoring unless it is already running. Each file-descriptor event steps the measurement and
// updates the terminal-voltage monitor. After a few updates, a rod detection that disagrees with
// the screen sends control to the twin, with restart_monitor set. The test key runs the pretest
// checks, then moves to run screen 42 or 101 by the multiplier.
constexpr int32_t WIDGET_PLUG = 180, WIDGET_ARROWS = 130;
// The mask passed to mgr_r8c_set_mode whenever the reversal bit changes.
constexpr uint8_t R8C_MASK_MONITOR = 193;
// The twin switch waits until more than 2 updates have passed; the counter stops at 8.
constexpr int MONITOR_SWITCH_AFTER = 2, MONITOR_COUNT_MAX = 7;

// One of the two main screens.
struct trip_main {
    int32_t self, twin;
    bool rod;
};
static const trip_main MAIN = {RCD_SCREEN_TRIP, RCD_SCREEN_TRIP_ROD, false};
static const trip_main MAIN_ROD = {RCD_SCREEN_TRIP_ROD, RCD_SCREEN_TRIP, true};

// One monitor state per screen, indexed by the rod flag.
static struct {
    int16_t count;
    int16_t reversal;  // last written to the R8C, -2 none
} s_monitor[2];

// Only with the type-B board: types above RCD_TYPE_HALF_NEG move from x1 to x2, and the other
// types move from RCD_B_X4 to x2.
void rcd_multiplier_fixup(mgr_state *s) {
    if (!rcd_has_board(s))
        return;
    setup_values &v = s->setup_values;
    if (v.rcd_type > RCD_TYPE_HALF_NEG && v.rcd_multiplier == RCD_X1)
        v.rcd_multiplier = RCD_X2;
    else if (v.rcd_type <= RCD_TYPE_HALF_NEG && v.rcd_multiplier == RCD_B_X4)
        v.rcd_multiplier = RCD_X2;
}

int32_t rcd_trip_run_of(const mgr_state *s) {
    // A multiplier index above K (rcd_last_trip_index) is a no-trip step, so it gets the no-trip
    // run screen.
    return s->setup_values.rcd_multiplier > rcd_last_trip_index(s) ? RCD_SCREEN_NOTRIP_RUN
                                                                   : RCD_SCREEN_TRIP_RUN;
}

static void monitor_init(const trip_main &m) {
    // Reversal -2 can never equal warning & 1 (0 or 1), so the first update always writes the R8C
    // mode.
    s_monitor[m.rod] = {0, -2};
    rcd_voltage_rows_init(m.rod);
}

static void monitor_update(gui_ctx *ctx, const trip_main &m) {
    mgr_state *s = ctx->state;
    auto &mon = s_monitor[m.rod];
    // Capping the count keeps it from growing without end while still exceeding
    // MONITOR_SWITCH_AFTER.
    if (mon.count <= MONITOR_COUNT_MAX)
        mon.count++;
    rcd_show_voltage_rows(s->res_volt, m.rod);
    int16_t r = s->res_volt.warning & 1;
    if (r != mon.reversal) {
        mgr_r8c_set_mode(ctx, R8C_MASK_MONITOR, 0);
        mon.reversal = r;
    }
    gui_set_icon(WIDGET_PLUG, rcd_plug_of(s->res_volt.warning), "");
    // For example, on screen 37 the third update finds a rod detected, so it sets restart_monitor
    // to 1 and goes to screen 80.
    if (mon.count > MONITOR_SWITCH_AFTER && (s->res_volt.vpiq_noise_roddet != 0) != m.rod) {
        s->restart_monitor = 1;
        mgr_goto_screen(ctx, m.twin);
    }
}

void rcd_trip_monitor(int mode, gui_ctx *ctx) {
    mode ? monitor_init(MAIN) : monitor_update(ctx, MAIN);
}

void rcd_trip_rod_monitor(int mode, gui_ctx *ctx) {
    mode ? monitor_init(MAIN_ROD) : monitor_update(ctx, MAIN_ROD);
}

static void open_main(gui_ctx *ctx, const trip_main &m) {
    mgr_state *s = ctx->state;
    // Screen 80 only clears msr_done. Screen 37 prepares the record and clears its label, so
    // rcd_settings_back returns to this test.
    if (m.rod) {
        s->msr_done = 0;
        mgr_show_debug_widget(ctx);
    } else {
        mgr_show_debug_widget(ctx);
        rcd_multiplier_fixup(s);
        rcd_trip_fill_record(ctx);
        s->cur_record->label = 0;
        s->error_msg = 0;
        rcd_limits_remember(s);
    }
    rcd_show_rated_current(1, rcd_rated_current_ma(s));
    rcd_show_limits_key(3, s);
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    gui_set_icon(WIDGET_PLUG, rcd_plug_pictures[0], "");
    monitor_init(m);
    // Monitoring restarts when the twin asked for it or when it is not running. The flag is then
    // cleared for the next switch.
    if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
        s->seq_state = seq::start_monitor;
        mgr_msr_step(ctx);
    }
    s->restart_monitor = 0;
    ctx->return_screen = m.self;
    gui_show_widget(WIDGET_ARROWS, 0);
    // Screen 80 fills its record last, choosing trip-time or no-trip by the multiplier.
    if (m.rod) {
        if (rcd_trip_run_of(s) == RCD_SCREEN_NOTRIP_RUN)
            rcd_notrip_fill_record(ctx);
        else
            rcd_trip_fill_record(ctx);
    }
}

// A settings page; screen 37 stops the monitoring first.
static void open_settings(gui_ctx *ctx, const trip_main &m, int32_t screen) {
    // Only screen 37 idles the sequence before leaving for a settings page.
    if (!m.rod) {
        ctx->state->seq_state = seq::idle;
        mgr_msr_step(ctx);
    }
    mgr_goto_screen(ctx, screen);
}

static void start_test(gui_ctx *ctx, const trip_main &m) {
    mgr_state *s = ctx->state;
    // Device pretests run first, then the trip-specific ones. Any nonzero result opens the error
    // popup and starts no test.
    int r = rcd_pretest_check(s);
    if (r == 0)
        r = rcd_trip_pretest(s);
    if (r) {
        gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
        return;
    }
    if (!mgr_voltages_ready(s))
        return;
    mgr_mains_range(s);
    // Only screen 37 refills the record here; screen 80 filled its record when it opened.
    if (!m.rod)
        rcd_trip_fill_record(ctx);
    mgr_goto_screen(ctx, rcd_trip_run_of(s));
}

static int main_screen(gui_ctx *ctx, const trip_main &m, int32_t code, uint32_t flags,
                       uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_main(ctx, m); return 0;
    case GUI_KEY_SOFT1:
        open_settings(ctx, m, s->setup_values.rcd_type > RCD_TYPE_HALF_NEG ? RCD_SCREEN_TRIP_IDN_DC
                                                                          : RCD_SCREEN_TRIP_IDN);
        return 0;
    case GUI_KEY_SOFT1 + 1: open_settings(ctx, m, RCD_SCREEN_PARAMS); return 0;
    case GUI_KEY_SOFT1 + 2: open_settings(ctx, m, RCD_SCREEN_LIMITS); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, 0); return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    case GUI_KEY_TEST_PRESSED:
        // Only the first event of a press (count 0) is passed on, not its repeats.
        if (count == 0)
            rcd_test_pressed(ctx, m.self);
        return 0;
    case GUI_KEY_TEST: start_test(ctx, m); return 0;
    case GUI_NO_KEY:
        // Only events carrying GUI_EV_FD step the measurement. The monitor and mains range are
        // refreshed when rcd_msr_step reports true.
        if (!(flags & GUI_EV_FD))
            return 0;
        if (rcd_msr_step(ctx)) {
            monitor_update(ctx, m);
            mgr_mains_range(s);
        }
        return 0;
    default: return 0;
    }
}

int rcd_trip_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return main_screen(ctx, MAIN, code, flags, count);
}

int rcd_trip_rod_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    return main_screen(ctx, MAIN_ROD, code, flags, count);
}

}  // namespace korvex
