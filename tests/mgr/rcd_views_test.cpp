// The ramp test's measurement page while a delayed RCD's waiting time runs, and its record
// views: the waiting time, Ia, Ta and UF of a record, the keys between the views and back to
// the test, and the impedance pages' Ik at the nominal or the measured voltage.
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_ramp_screens.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using rcd_views_test = pages_fixture;

constexpr int32_t VOLTAGE_VIEW = 105, RESULT_VIEW = 106, IMPEDANCE = 87, ROD_VOLTAGE_VIEW = 93,
                  ROD_RESULT_VIEW = 94, ROD_IMPEDANCE = 50;
constexpr int32_t ROTARY_LOOP = 31, ROTARY_RAMP = 33;

void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }
std::string text(int row) { return rcd_ramp_rows[row].text; }
std::string unit(int row) { return rcd_ramp_rows[row].unit; }
res_rcd &live_result() { return *reinterpret_cast<res_rcd *>(p_state.result); }

// The current record as a ramp left it: 30 mA, tripped at 21 mA after 25 ms.
struct ramp_record {
    prm_rcd p{};
    res_rcd r{};
    ramp_record() {
        p.iv_ratedcurrent = 0.03f;
        r.currentgenerated = 0.021f;
        r.delay = 0.025f;
    }
    void store(int16_t label, int16_t message = 0) {
        test_record &rec = mgr_record;
        rec.test_type = RCD_RAMP_RECORD;
        memcpy(rec.parameters, &p, sizeof p);
        memcpy(rec.results, &r, sizeof r);
        rec.label = label;
        rec.error_message = message;
        rec.error_word = rec.warning_word = 0;
    }
};

TEST_F(rcd_views_test, a_delayed_rcd_counts_its_wait_down_and_test_ends_it) {
    pages_run(*this, [] {
        p_state.setup_values.rcd_kind = RCD_KIND_S;
        p_state.setup_values.rcd_start_wait = 30;
        p_state.prm_rcd.iv_ratedcurrent = 0.03f;
        p_state.seq_state = seq::monitoring;
        pages_open(RCD_SCREEN_RUN);
        EXPECT_EQ(p_state.prm_rcd.iv_tempo_type_s, 30) << "the wait of a kind S";
        EXPECT_EQ(mgr_record.label, -1);
        // the co-processor measures: the wait's seconds arrive with Ia still 0
        p_state.seq_state = seq::measuring;
        p_state.res_msrd.msr_status = 1;
        memset(p_state.result, 0, sizeof p_state.result);
        struct { uint8_t elapsed; float ia; const char *shown; } blocks[] = {
            {1, 0, " 29 s"}, {2, 0, " 28 s"}, {12, 0, " 18 s"}, {13, 0.02f, " 18 s"}};
        for (auto &b : blocks) {
            live_result().tempo_type_s = b.elapsed;
            live_result().currentgenerated = b.ia;
            p_state.data_fresh |= FRESH_RCD;
            gui_dispatch(&p_ctx, 0, GUI_EV_FD, 0);
            EXPECT_EQ(text(RCD_ROW_WAIT), b.shown) << (int)b.elapsed;
            EXPECT_FALSE(p_state.data_fresh & FRESH_RCD);
        }
        // TEST ends the wait: prm_rcd with a wait of 0, and the page stays
        key(KB_TEST);
        EXPECT_EQ(p_state.prm_rcd.iv_tempo_type_s, 0);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_RUN);
        // without a wait running TEST aborts the test: the main screen
        live_result().tempo_type_s = 0;
        key(KB_TEST);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_RAMP);
        p_state.res_msrd.msr_status = 0;
    });
}

TEST_F(rcd_views_test, the_result_view_shows_the_records_values_and_wait) {
    pages_run(*this, [] {
        struct {
            float delay, loop;
            uint8_t wait, elapsed;
            int16_t message;
            const char *ia, *ta, *ta_unit, *uf, *waited;
        } cases[] = {
            {0.025f, 0, 30, 12, 0, "  21.0", "  25.0", "ms", " ---.-", " 18 s"},
            {0.025f, 0, 30, 0, 0, "  21.0", "  25.0", "ms", " ---.-", "     "},
            {-0.5f, 0, 0, 0, 0, "  21.0", "  10.0", "ms", " ---.-", "     "},   // 0.01 s
            {0.025f, 0.4f, 0, 0, 0, "  21.0", "  25.0", "ms", "  12.0", "     "},
            {0.025f, 0.4f, 0, 0, 118, " ---.-", " ---.-", "s", " ---.-", "     "},
        };
        for (auto &c : cases) {
            ramp_record rec;
            rec.r.delay = c.delay;
            rec.r.uf = 12.0f;
            rec.p.iv_loop_proportion = c.loop;
            rec.p.iv_tempo_type_s = c.wait;
            rec.r.tempo_type_s = c.elapsed;
            rec.store(7, c.message);
            pages_open(RESULT_VIEW);
            EXPECT_EQ(text(RCD_ROW_IA), c.ia) << c.delay << " " << c.message;
            EXPECT_EQ(text(RCD_ROW_TA), c.ta) << c.delay;
            EXPECT_EQ(unit(RCD_ROW_TA).back(), c.ta_unit[strlen(c.ta_unit) - 1]);
            EXPECT_EQ(text(RCD_ROW_UF), c.uf) << c.loop << " " << c.message;
            EXPECT_EQ(text(RCD_ROW_WAIT), c.waited) << (int)c.elapsed;
        }
    });
}

TEST_F(rcd_views_test, the_views_keys_go_between_views_and_back_to_the_test) {
    pages_run(*this, [] {
        ramp_record rec;
        p_state.rotary_code = ROTARY_LOOP;  // a stored record goes to the position's main screen
        struct { int16_t label; uint8_t dbg; int32_t from; uint8_t kb; int32_t to; } cases[] = {
            {0, 0, VOLTAGE_VIEW, KB_RIGHT, RESULT_VIEW},
            {0, 1, VOLTAGE_VIEW, KB_RIGHT, IMPEDANCE},
            {0, 0, VOLTAGE_VIEW, KB_LEFT, RESULT_VIEW},
            {0, 0, RESULT_VIEW, KB_RIGHT, VOLTAGE_VIEW},
            {0, 0, IMPEDANCE, KB_LEFT, VOLTAGE_VIEW},
            {0, 1, ROD_VOLTAGE_VIEW, KB_RIGHT, ROD_IMPEDANCE},
            {0, 0, ROD_VOLTAGE_VIEW, KB_RIGHT, ROD_RESULT_VIEW},
            {0, 0, RESULT_VIEW, KB_OK, RCD_SCREEN_RAMP},
            {0, 0, ROD_RESULT_VIEW, KB_OK, RCD_SCREEN_RAMP_ROD},
            {5, 0, RESULT_VIEW, KB_OK, 21},
            {5, 0, VOLTAGE_VIEW, KB_TEST, 21},
            {0, 0, RESULT_VIEW, KB_TEST, RCD_SCREEN_RAMP},   // no voltage block yet
            {0, 0, VOLTAGE_VIEW, KB_SOFT1, 45},
            {5, 0, VOLTAGE_VIEW, KB_SOFT1, VOLTAGE_VIEW},   // a stored record: nothing
            {5, 0, IMPEDANCE, KB_SOFT1 + 1, 46},
        };
        for (auto &c : cases) {
            rec.store(c.label);
            p_state.setup_values.debug = c.dbg;
            p_state.seq_state = seq::idle;
            pages_open(c.from);
            key(c.kb);
            EXPECT_EQ(gui_state.screen, c.to)
                << c.from << " key " << (int)c.kb << " label " << c.label;
        }
        p_state.setup_values.debug = 0;
        // TEST on a live record with a voltage block starts the next test on the run page
        p_state.rotary_code = ROTARY_RAMP;
        rec.store(0);
        p_state.res_volt.vln_rms = p_state.res_volt.vlpe_rms = 230;
        p_state.res_volt.freq = 50;
        p_state.prm_rcd.iv_ratedcurrent = 0.03f;
        pages_open(RESULT_VIEW);
        p_state.seq_state = seq::monitoring;
        p_state.data_fresh |= FRESH_VOLT_SHOWN;
        key(KB_TEST);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_RUN);
        p_state.rotary_code = ROTARY_LOOP;
    });
}

TEST_F(rcd_views_test, the_impedance_pages_give_ik_at_the_nominal_or_measured_voltage) {
    pages_run(*this, [] {
        struct {
            int32_t screen;
            uint16_t uref;
            int32_t warning;
            float loop;
            const char *ik;
        } cases[] = {
            {IMPEDANCE, 2, 0, 0.3f, "460"},      // 230 V / 0.5 ohm
            {IMPEDANCE, 0, 0, 0.3f, "400"},      // L-PE 200 V
            {IMPEDANCE, 0, 1, 0.3f, "300"},      // L and N reversed: N-PE 150 V
            {ROD_IMPEDANCE, 0, 0, 0.3f, "110"},  // L-N 220 V / Za 2 ohm
            {IMPEDANCE, 2, 0, 0, " ---.-"},      // no fraction: no values
        };
        p_state.mains_range = 1;
        for (auto &c : cases) {
            ramp_record rec;
            rec.r.zlpe = 0.5f;
            rec.r.rlpe = 0.4f;
            rec.r.za = 2.0f;
            rec.r.ra = 1.5f;
            rec.p.iv_loop_proportion = c.loop;
            mgr_record.voltages.vlpe_rms = 200;
            mgr_record.voltages.vnpe_rms = 150;
            mgr_record.voltages.vln_rms = 220;
            mgr_record.voltages.warning = c.warning;
            rec.store(0);
            p_state.iUref = c.uref;
            pages_open(c.screen);
            EXPECT_NE(text(0).find(c.ik), std::string::npos)
                << c.screen << " uref " << c.uref << ": '" << text(0) << "'";
            if (c.loop == 0) {
                EXPECT_EQ(text(1), " ---.-");
            }
        }
        p_state.iUref = 0;
        mgr_record.voltages = res_volt{};
    });
}

}  // namespace
}  // namespace korvex
