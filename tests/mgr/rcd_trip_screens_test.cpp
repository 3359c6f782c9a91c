// The trip-time family's main screens 37 and 80 and run screens 42 and 101 by keys and events:
// the multiplier the board allows, the rated-current caption, the switch to the earth-rod
// screen, the run screen a multiplier leads to, prm_rcd set up for each step, the result step
// and the memory key before a result.
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_ramp_widgets.h"
#include "measure/rcd/rcd_trip.h"
#include "measure/rcd/rcd_trip_screens.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using rcd_trip_screens_test = pages_fixture;

// Presses a key as a release event through the same dispatcher the screens use.
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }
std::string text(int row) { return rcd_ramp_rows[row].text; }
// The live result in p_state and the copy in the record are kept apart, so the tests can tell
// which one a step wrote.
res_rcd &live_result() { return *reinterpret_cast<res_rcd *>(p_state.result); }
res_rcd &record_result() { return *reinterpret_cast<res_rcd *>(mgr_record.results); }

// A healthy 230 V, 50 Hz socket being monitored, 30 mA standard RCD at x1 without the board.
void healthy() {
    // Sets every setting the trip screens read, so each case starts from the same 30 mA standard
    // x1 state whatever the previous case left.
    pages_healthy_supply(&p_state);
    p_state.prm_rcd = prm_rcd{};
    p_state.prm_rcd.iv_ratedcurrent = 0.03f;
    p_state.prm_rcd.iv_signalcurrent = 17;
    p_state.UlCode = 1;
    p_state.rcdb_board = 0;
    p_state.rcdalarmOn = 0;
    setup_values &v = p_state.setup_values;
    v.rcd_type = 0, v.rcd_kind = RCD_KIND_STD, v.rcd_multiplier = RCD_X1, v.rcd_uf_check = 0;
    v.rcd_b_on = 0, v.debug = 0;
    p_state.error_msg = p_state.info_msg = 0;
}

// A new voltage block read while monitoring, as the descriptor event brings it.
void voltages_arrive() {
    // The FD event with FRESH_VOLT_NEW is how the screens learn of a new voltage block. Each call
    // counts as one update, which the earth-rod test relies on.
    p_state.seq_state = seq::monitoring;
    p_state.res_msrd.msr_status = 1;  // the co-processor busy monitoring
    p_state.data_fresh |= FRESH_VOLT_NEW;
    gui_dispatch(&p_ctx, 0, GUI_EV_FD, 0);
}

// On screen 37 with the board, a multiplier that is no step of the selected type is replaced by
// x2. Without the board, x5 is kept. The rod screen 80 keeps whatever index it is given. Opening
// either screen sets return_screen to it and the record label to 0.
TEST_F(rcd_trip_screens_test, screen_37_keeps_the_multiplier_to_the_board_and_80_does_not) {
    pages_run(*this, [] {
        struct { uint8_t board, type; int16_t index; int32_t screen; int16_t want; } cases[] = {
            {1, 0, RCD_B_X4, RCD_SCREEN_TRIP, RCD_X2},      // x4 is no step of a non-B type
            {1, 4, RCD_X1, RCD_SCREEN_TRIP, RCD_X2},        // x1 is no step of a B type
            {1, 4, RCD_B_X4, RCD_SCREEN_TRIP, RCD_B_X4},
            {1, 0, RCD_X1, RCD_SCREEN_TRIP, RCD_X1},
            {0, 0, RCD_X5, RCD_SCREEN_TRIP, RCD_X5},        // without the board: x5
            {1, 0, RCD_B_X4, RCD_SCREEN_TRIP_ROD, RCD_B_X4},
            {1, 4, RCD_X1, RCD_SCREEN_TRIP_ROD, RCD_X1},
        };
        for (auto &c : cases) {
            healthy();
            p_state.rcdb_board = c.board;
            p_state.setup_values.rcd_type = c.type;
            p_state.setup_values.rcd_multiplier = c.index;
            // The rod flag matches the screen under test, so the screen opened is not switched to
            // the other one.
            p_state.res_volt.vpiq_noise_roddet = c.screen == RCD_SCREEN_TRIP_ROD;
            pages_open(c.screen);
            EXPECT_EQ(gui_state.screen, c.screen);
            EXPECT_EQ(p_state.setup_values.rcd_multiplier, c.want)
                << (int)c.board << " " << (int)c.type << " " << c.index << " " << c.screen;
            EXPECT_EQ(p_ctx.return_screen, c.screen);
            EXPECT_EQ(mgr_record.label, 0);
            EXPECT_FALSE(pages_shown(130)) << "no page arrows on a main screen";
        }
    });
}

// The rated current in mA is right-aligned in three characters before " mA". A four-digit value
// such as 1000 drops the space and reads "1000mA".
TEST_F(rcd_trip_screens_test, soft_key_1_captions_the_rated_current_in_milliamperes) {
    pages_run(*this, [] {
        struct { float idn; const char *caption; } cases[] = {
            {0.03f, " 30 mA"}, {0.1f, "100 mA"}, {1.0f, "1000mA"}, {0.006f, " 6 mA"}};
        for (auto &c : cases) {
            healthy();
            p_state.prm_rcd.iv_ratedcurrent = c.idn;
            pages_open(RCD_SCREEN_TRIP);
            EXPECT_STREQ(rcd_w_key1.caption, c.caption) << c.idn;
        }
    });
}

// A change of the rod flag switches the screens only on the third voltage update, in both
// directions: 37 to 80 and back.
TEST_F(rcd_trip_screens_test, an_earth_rod_switches_the_main_screens_at_the_third_update) {
    pages_run(*this, [] {
        healthy();
        p_state.seq_state = seq::monitoring;
        pages_open(RCD_SCREEN_TRIP);
        p_state.res_volt.vpiq_noise_roddet = 1;
        voltages_arrive();
        voltages_arrive();
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_TRIP) << "never before the third update";
        voltages_arrive();
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_TRIP_ROD);
        EXPECT_EQ(p_state.restart_monitor, 0) << "taken by the opening of 80";
        p_state.res_volt.vpiq_noise_roddet = 0;
        voltages_arrive();
        voltages_arrive();
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_TRIP_ROD);
        voltages_arrive();
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_TRIP);
    });
}

// 0.6 V is under 1 V, so the N-PE row shows a 0 and no 6. Setting warning bit 0 swaps rows 0 and
// 2.
TEST_F(rcd_trip_screens_test, the_rows_follow_l_and_n_reversed_and_small_voltages_show_0) {
    pages_run(*this, [] {
        healthy();
        p_state.seq_state = seq::monitoring;
        p_state.res_volt.vnpe_rms = 0.6f;  // below 1 V: shown as 0
        pages_open(RCD_SCREEN_TRIP);
        voltages_arrive();
        std::string lpe = text(0), npe = text(2);
        EXPECT_NE(lpe, npe);
        EXPECT_NE(npe.find('0'), std::string::npos);
        EXPECT_EQ(npe.find('6'), std::string::npos) << npe;
        p_state.res_volt.warning = 1;
        voltages_arrive();
        EXPECT_EQ(text(0), npe) << "the L-PE row shows the N-PE voltage";
        EXPECT_EQ(text(2), lpe);
    });
}

// Each voltage keeps its range when L and N are reversed: 390 V, shown with a decimal after
// 390 V, keeps it in the L-PE row although that row showed 400 V (whole volts) before, which a
// range left with the row would hold for a value less than 5 % lower.
TEST_F(rcd_trip_screens_test, reversed_rows_take_the_range_of_the_voltage_they_show) {
    pages_run(*this, [] {
        for (int32_t screen : {RCD_SCREEN_TRIP, RCD_SCREEN_TRIP_ROD}) {
            healthy();
            p_state.res_volt.vlpe_rms = 400;
            p_state.res_volt.vnpe_rms = 390;
            p_state.res_volt.vpiq_noise_roddet = screen == RCD_SCREEN_TRIP_ROD;
            p_state.seq_state = seq::monitoring;
            pages_open(screen);
            // The N-PE voltage is row 2 on screen 37 and row 1 on the rod screen.
            int npe_row = screen == RCD_SCREEN_TRIP ? 2 : 1;
            voltages_arrive();
            ASSERT_EQ(text(0), "   400") << screen;
            ASSERT_EQ(text(npe_row), " 390.0") << screen;
            p_state.res_volt.warning = 1;
            // Two updates, so the range is shown to hold beyond the first update after the swap.
            for (int update = 0; update < 2; update++) {
                voltages_arrive();
                EXPECT_EQ(text(0), " 390.0") << screen << " update " << update;
                EXPECT_EQ(text(npe_row), "   400") << screen << " update " << update;
            }
        }
    });
}

// x1, x5 and the board's x5 open run screen 42. The half-current steps and UF open the no-trip run
// screen 101.
TEST_F(rcd_trip_screens_test, test_released_opens_the_run_screen_of_the_multiplier) {
    pages_run(*this, [] {
        struct { uint8_t board; int16_t index; int32_t screen; } cases[] = {
            {0, RCD_X1, RCD_SCREEN_TRIP_RUN},       {0, RCD_X5, RCD_SCREEN_TRIP_RUN},
            {0, RCD_HALF_1S, RCD_SCREEN_NOTRIP_RUN}, {0, RCD_UF, RCD_SCREEN_NOTRIP_RUN},
            {1, RCD_B_X5, RCD_SCREEN_TRIP_RUN},     {1, RCD_B_HALF_1S, RCD_SCREEN_NOTRIP_RUN},
        };
        for (auto &c : cases) {
            healthy();
            p_state.rcdb_board = c.board;
            p_state.setup_values.rcd_multiplier = c.index;
            p_state.seq_state = seq::monitoring;
            pages_open(RCD_SCREEN_TRIP);
            voltages_arrive();
            key(KB_TEST);
            EXPECT_EQ(gui_state.screen, c.screen) << (int)c.board << " " << c.index;
        }
        // before any voltage was read TEST does nothing
        healthy();
        p_state.seq_state = seq::monitoring;
        // With no voltage block fresh, TEST is ignored.
        p_state.data_fresh = 0;
        pages_open(RCD_SCREEN_TRIP);
        key(KB_TEST);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_TRIP);
        // a refused pre-test: the error page, the screen stays
        voltages_arrive();
        // 20 V on L-PE and L-N is refused by the pre-test: a message is set, the return screen
        // stays 37, and no run screen opens.
        p_state.res_volt.vlpe_rms = p_state.res_volt.vln_rms = 20;
        key(KB_TEST);
        EXPECT_NE(p_state.error_msg, 0);
        EXPECT_EQ(p_ctx.return_screen, RCD_SCREEN_TRIP);
        EXPECT_NE(gui_state.screen, RCD_SCREEN_TRIP_RUN);
    });
}

// On 42 the mode is 2, or 7 for the board's x4 with rcd_b_on; on 101 it is 3. The proportion is
// the multiple (5 for the half-current steps, 0 for UF). The measuring time is 0.04 s on 42 and 1
// or 2 s on 101. The wait is the 30 s start wait for kinds 1 and 2, except with UF.
TEST_F(rcd_trip_screens_test, the_run_screens_set_up_prm_rcd_for_the_step) {
    pages_run(*this, [] {
        struct {
            uint8_t board, b_on;
            int16_t index, kind;
            int32_t screen;
            uint8_t mode, proportion;
            float time;
            uint8_t wait;
        } cases[] = {
            {0, 0, RCD_X1, 0, 42, 2, 1, 0.04f, 0},   {0, 0, RCD_X2, 0, 42, 2, 2, 0.04f, 0},
            {0, 0, RCD_X5, 1, 42, 2, 5, 0.04f, 30},  {1, 1, RCD_B_X4, 0, 42, 7, 4, 0.04f, 0},
            {1, 0, RCD_B_X5, 2, 42, 2, 5, 0.04f, 30}, {0, 0, RCD_HALF_1S, 1, 101, 3, 5, 1, 30},
            {0, 0, RCD_HALF_2S, 0, 101, 3, 5, 2, 0}, {0, 0, RCD_UF, 1, 101, 3, 0, 1, 0},
            {1, 0, RCD_B_HALF_2S, 0, 101, 3, 5, 2, 0}, {1, 0, RCD_B_UF, 0, 101, 3, 0, 1, 0},
        };
        for (auto &c : cases) {
            healthy();
            p_state.rcdb_board = c.board;
            p_state.setup_values.rcd_b_on = c.b_on;
            p_state.setup_values.rcd_multiplier = c.index;
            p_state.setup_values.rcd_kind = (uint16_t)c.kind;
            p_state.setup_values.rcd_start_wait = 30;
            p_state.setup_values.rcd_uf_check = 0.4f;
            p_state.UlCode = 2;
            p_state.seq_state = seq::monitoring;
            pages_open(c.screen);
            const prm_rcd &p = p_state.prm_rcd;
            std::string what = std::to_string(c.board) + " " + std::to_string(c.index);
            EXPECT_EQ(p.iv_mode, c.mode) << what;
            EXPECT_EQ(p.iv_currentproportion, c.proportion) << what;
            EXPECT_FLOAT_EQ(p.iv_timemesure, c.time) << what;
            EXPECT_EQ(p.iv_tempo_type_s, c.wait) << what;
            EXPECT_FLOAT_EQ(p.iv_loop_proportion, 0.4f);
            EXPECT_EQ(p.iv_voltagesecurity, 2);
            // The Ta row (widget 200) is shown only when the proportion is nonzero, so UF steps
            // hide it.
            EXPECT_EQ(pages_shown(200), c.proportion != 0) << "the Ta row of " << what;
            EXPECT_EQ(mgr_record.label, -1);
            // The 0xAA pattern marks the live result as not yet written by a measurement.
            EXPECT_EQ((uint32_t)live_result().error, 0xAAAAAAAAu);
            EXPECT_EQ(memcmp(mgr_record.parameters, &p, sizeof p), 0) << "prm_rcd as sent";
        }
    });
}

TEST_F(rcd_trip_screens_test, screen_42_judges_the_result_once_monitoring_resumed) {
    pages_run(*this, [] {
        healthy();
        p_state.rcdalarmOn = 3;
        p_state.rcdalarm0 = 0;
        p_state.rcdalarm1 = 0.3f;
        p_state.seq_state = seq::monitoring;
        pages_open(RCD_SCREEN_TRIP_RUN);
        EXPECT_FALSE(pages_shown(131));
        // the co-processor measured: tripped after 25 ms
        p_state.seq_state = seq::measuring;
        live_result() = res_rcd{};
        live_result().delay = 0.025f;
        live_result().warning = 2;
        p_state.data_fresh |= FRESH_RCD;
        gui_dispatch(&p_ctx, 0, GUI_EV_FD, 0);
        EXPECT_EQ(p_state.msr_done, 0);
        voltages_arrive();
        EXPECT_EQ(p_state.msr_done, 1);
        // On this screen the RCD_ROW_IA row carries the trip time, 25 ms.
        EXPECT_EQ(text(RCD_ROW_IA), "  25.0");
        // 25 ms lies within the 0–0.3 s limits of mode 3, giving marks 2 and 0.
        EXPECT_EQ(mgr_record.pass_mark[0], 2);
        EXPECT_EQ(mgr_record.pass_mark[1], 0);
        EXPECT_FLOAT_EQ(record_result().delay, 0.025f);
        EXPECT_TRUE(pages_shown(131));
        EXPECT_EQ(p_state.error_msg, 0);
        // the result views are reached by left and right
        key(KB_RIGHT);
        EXPECT_EQ(gui_state.screen, RCD_VIEW_VOLTAGES);
    });
}

// Soft key 4 before any result ends the measurement and copies the untouched 0xAA result into the
// record, with both marks left MARK_NOT_JUDGED.
TEST_F(rcd_trip_screens_test, the_memory_key_before_a_result_stores_an_unjudged_record) {
    pages_run(*this, [] {
        healthy();
        p_state.seq_state = seq::monitoring;
        pages_open(RCD_SCREEN_TRIP_RUN);
        p_state.seq_state = seq::monitor_started;
        key(KB_SOFT4);
        EXPECT_EQ(p_state.msr_done, 1);
        EXPECT_EQ((uint32_t)record_result().error, 0xAAAAAAAAu);
        EXPECT_EQ(mgr_record.pass_mark[0], MARK_NOT_JUDGED);
        EXPECT_EQ(mgr_record.pass_mark[1], MARK_NOT_JUDGED);
    });
}

TEST_F(rcd_trip_screens_test, a_delayed_kind_counts_its_wait_down_and_test_ends_it) {
    pages_run(*this, [] {
        healthy();
        p_state.setup_values.rcd_kind = RCD_KIND_S;
        p_state.setup_values.rcd_start_wait = 30;
        p_state.seq_state = seq::monitoring;
        pages_open(RCD_SCREEN_TRIP_RUN);
        EXPECT_EQ(p_state.prm_rcd.iv_tempo_type_s, 30);
        p_state.seq_state = seq::measuring;
        p_state.res_msrd.msr_status = 1;
        live_result() = res_rcd{};
        // The wait row shows 30 minus the elapsed seconds in "%3d s": elapsed 1 gives " 29 s",
        // elapsed 12 gives " 18 s".
        for (uint8_t elapsed : {1, 12}) {
            live_result().tempo_type_s = elapsed;
            p_state.data_fresh |= FRESH_RCD;
            gui_dispatch(&p_ctx, 0, GUI_EV_FD, 0);
            char want[8];
            snprintf(want, sizeof want, "%3d s", 30 - elapsed);
            EXPECT_EQ(text(RCD_ROW_WAIT), want);
        }
        // TEST during the wait zeroes the remaining wait but keeps run screen 42. Once no wait is
        // left, TEST returns to 37.
        key(KB_TEST);
        EXPECT_EQ(p_state.prm_rcd.iv_tempo_type_s, 0);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_TRIP_RUN);
        live_result().tempo_type_s = 0;
        key(KB_TEST);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_TRIP) << "a test without a wait is left";
    });
}

}  // namespace
}  // namespace korvex
