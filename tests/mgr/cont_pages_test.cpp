// The continuity position's pages: the thresholds clamped by the main screen, its rows redrawn
// whole as voltages change, the pre-test of TEST, the result page's keys, the threshold page's
// steps and the lead compensation.
#include <cstring>
#include "gui/gui_screen.h"
#include "measure/cont/cont.h"
#include "mgr/mgr_power.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using cont_pages_test = pages_fixture;

// Sends kb as a released key through gui_dispatch, so the focused page handles it as it would on
// the device.
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }

// Fills the voltage block with only an AC L-PE voltage and the given warning word, and flags it as
// new monitoring data.
void monitoring(float lpe, int32_t warning = 0x4) {
    res_volt &v = p_state.res_volt;
    v = res_volt{};
    v.vlpe_rms = lpe;
    v.vlpe_acdc = VOLT_CODE_AC;
    v.warning = warning;
    p_state.seq_state = seq::monitoring;
    p_state.data_fresh = FRESH_VOLT_NEW;
}

// Only the threshold of the current mode is clamped. At 200 mA the continuity limit of 100 becomes
// 40, and at 12 mA 500 becomes 400 while 100 is kept. At 0 mA, the resistance mode, 500000 becomes
// 400000 and the continuity value is left alone.
TEST_F(cont_pages_test, the_main_screen_clamps_the_threshold_of_its_mode) {
    pages_run(*this, [] {
        struct { uint16_t current; float cont, ohm, want_cont, want_ohm; } cases[] = {
            {200, 100, 500000, 40, 500000},
            {12, 100, 500000, 100, 500000},
            {12, 500, 1, 400, 1},
            {0, 100, 500000, 100, 400000},
        };
        for (auto &c : cases) {
            p_state.prm_cont.iv_curent = c.current;
            p_state.contalarm = c.cont;
            p_state.ohmalarm = c.ohm;
            gui_switch_screen(&p_ctx, CONT_SCREEN_MAIN);
            EXPECT_FLOAT_EQ(p_state.contalarm, c.want_cont) << c.current;
            EXPECT_FLOAT_EQ(p_state.ohmalarm, c.want_ohm) << c.current;
        }
    });
}

// 12.5 V is still accepted and 13.0 V is refused with CONT_MSG_VOLTAGE and the CONT_REFUSED word.
// Warning 0x804 gives CONT_MSG_PLUG with only 0x800 kept in msr_warning. Each refusal returns to
// the main screen.
TEST_F(cont_pages_test, test_is_refused_only_above_12_5_volts_and_with_warning_bit_11) {
    pages_run(*this, [] {
        struct { float lpe; int32_t warning; int32_t screen; int16_t message; uint32_t words; } cases[] = {
            {12.5f, 0x4, CONT_SCREEN_RESULT, 0, 0},
            {13.0f, 0x4, GUI_SCREEN_ERROR, CONT_MSG_VOLTAGE, CONT_REFUSED},
            {0.0f, 0x804, GUI_SCREEN_ERROR, CONT_MSG_PLUG, 0x800},
        };
        for (auto &c : cases) {
            p_state.prm_cont.iv_curent = 200;
            monitoring(c.lpe, c.warning);
            gui_switch_screen(&p_ctx, CONT_SCREEN_MAIN);
            p_state.seq_state = seq::monitoring;
            p_state.error_msg = 0;
            key(KB_TEST);
            EXPECT_EQ(gui_state.screen, c.screen) << c.lpe;
            EXPECT_EQ(p_state.error_msg, c.message) << c.lpe;
            if (c.screen == GUI_SCREEN_ERROR) {
                EXPECT_EQ(p_state.msr_warning, c.words);
                EXPECT_EQ(p_ctx.return_screen, CONT_SCREEN_MAIN);
            } else {
                EXPECT_EQ(p_state.cur_record->label, -1) << "the result page prepares a new record";
            }
        }
    });
}

// The value column of the main screen (slot A and the three rows, units excluded), as shown.
std::string value_column() {
    // Copies 125 pixels of three bytes each, from x = 100, for rows 28 to 199. Comparing the
    // strings therefore compares every shown pixel of that column.
    gui_probe_picture shot = tk_shot();
    std::string column;
    for (int y = 28; y < 200; y++)
        column.append((const char *)shot.rgb + (y * shot.width + 100) * 3, 125 * 3);
    return column;
}

// The terminal voltages a dead circuit or the supply gives, with or without the N lead.
void terminals(bool live, bool n_lead) {
    // The healthy supply stands for a live circuit and a zeroed block for a dead one. The warning
    // word is overwritten afterwards, so only VOLT_WARN_N decides whether the N lead is present.
    if (live)
        pages_healthy_supply(&p_state);
    else
        p_state.res_volt = res_volt{};
    p_state.res_volt.warning = n_lead ? 0 : (int32_t)VOLT_WARN_N;
}

// Voltages as they come while the leads are moved: every row shows what a freshly opened
// page shows for the same voltages, with nothing left of a longer text it replaced (the
// out-of-range text of a terminal without its lead is wider than a value).
TEST_F(cont_pages_test, the_rows_are_redrawn_whole_when_a_value_gets_shorter) {
    // The first loop opens the page afresh at each step and keeps the picture for each live and
    // N-lead pair; a pair seen twice keeps its later picture. The second loop opens the page once
    // and then only redraws it through cont_voltage_monitor. Each redraw must match the fresh
    // picture pixel for pixel.
    pages_run(*this, [] {
        p_state.prm_cont.iv_curent = 200;
        struct { bool live, n_lead; } steps[] = {
            {false, true}, {false, false}, {true, false}, {true, true}, {false, false},
            {false, true}};
        std::string shown[2][2];
        for (auto &c : steps) {
            terminals(c.live, c.n_lead);
            gui_switch_screen(&p_ctx, CONT_SCREEN_MAIN);
            shown[c.live][c.n_lead] = value_column();
        }
        EXPECT_NE(shown[1][0], shown[1][1]) << "the rows without the N lead differ";
        terminals(false, true);
        gui_switch_screen(&p_ctx, CONT_SCREEN_MAIN);
        for (auto &c : steps) {
            terminals(c.live, c.n_lead);
            cont_voltage_monitor(&p_ctx, 1);
            EXPECT_TRUE(value_column() == shown[c.live][c.n_lead])
                << "live " << c.live << ", N lead " << c.n_lead;
        }
    });
}

// KB_SOFT4 while measuring freezes the record unstored and unjudged, with CONT_MSG_NOT_JUDGED, and
// sets msr_done.
TEST_F(cont_pages_test, memory_key_during_a_test_freezes_an_unjudged_record_with_message_101) {
    pages_run(*this, [] {
        p_state.prm_cont.iv_curent = 200;
        monitoring(0);
        gui_switch_screen(&p_ctx, CONT_SCREEN_RESULT);
        p_state.seq_state = seq::measuring;
        key(KB_SOFT4);
        const test_record *r = p_state.cur_record;
        EXPECT_LE(r->label, 0) << "never marked stored";
        EXPECT_EQ(r->pass_mark[0], MARK_NOT_JUDGED);
        EXPECT_EQ(r->error_message, CONT_MSG_NOT_JUDGED);
        EXPECT_EQ(p_state.msr_done, 1);
    });
}

// These are the values after stepping a digit down past the maximum at each cursor position, with
// -1 where the cursor is not on a digit. At 12 mA the maximum is 400, and the results run 400,
// 390, 399, 399.9 and 399.99 as the cursor moves right. Position 3, the point of "400.0", gives
// -1. At 200 mA, position 2 is the point of "40.00".
TEST_F(cont_pages_test, the_threshold_page_steps_down_past_the_maximum_by_the_cursor) {
    pages_run(*this, [] {
        struct { uint16_t current; int kilo; int pos; float want; } cases[] = {
            {200, 0, 0, 40}, {200, 0, 1, 39}, {200, 0, 2, -1}, {200, 0, 3, 39.9f},
            {200, 0, 4, 39.99f}, {12, 0, 0, 400}, {12, 0, 1, 390}, {12, 0, 2, 399},
            {12, 0, 3, -1}, {12, 0, 4, 399.9f}, {12, 0, 5, 399.99f}, {0, 1, 0, 400000},
            {0, 1, 1, 390000}, {0, 1, 2, 399000}, {0, 1, 4, 399900}, {0, 1, 5, 399990},
            {0, 0, 0, 900}, {0, 0, 1, 990}, {0, 0, 2, 999}, {0, 0, 4, 999.9f},
            {0, 0, 5, 999.99f}, {0, 0, 6, -1},
        };
        for (auto &c : cases)
            EXPECT_FLOAT_EQ(cont_limit_down_value(c.current, c.kilo, c.pos), c.want)
                << c.current << " " << c.kilo << " " << c.pos;
    });
}

TEST_F(cont_pages_test, the_threshold_page_opens_clamped_and_wraps_on_its_digits) {
    pages_run(*this, [] {
        p_state.prm_cont.iv_curent = 200;
        p_state.contalarm = 55;
        p_state.limit_enable = 1;
        // Opening the page clamps the threshold it shows: 55 at 200 mA becomes 40 and is written
        // back.
        gui_switch_screen(&p_ctx, CONT_SCREEN_LIMIT);
        EXPECT_STREQ(cont_limit_text, "40.00");
        EXPECT_FLOAT_EQ(p_state.contalarm, 40);

        p_state.prm_cont.iv_curent = 0;
        p_state.ohmalarm = 2500;
        p_state.limit_enable = 2;
        p_state.contalarm = 7;
        // In resistance mode, 2500 ohm is shown as "002.5" with unit choice 1. The continuity
        // threshold and bit 0 of limit_enable are not touched.
        gui_switch_screen(&p_ctx, CONT_SCREEN_LIMIT);
        EXPECT_STREQ(cont_limit_text, "002.5");
        EXPECT_EQ(cont_unit_choice, 1);
        EXPECT_FLOAT_EQ(p_state.contalarm, 7) << "the continuity threshold is not touched";
        EXPECT_EQ(p_state.limit_enable & 1, 0);

        // 12 mA, the first digit of 000.0: down wraps it to 9, clamped to 400.0; up from 4
        // gives 500 and wraps to 000.0.
        p_state.prm_cont.iv_curent = 12;
        p_state.contalarm = 0;
        p_state.limit_enable = 1;
        gui_switch_screen(&p_ctx, CONT_SCREEN_LIMIT);
        // Widget 101 is the first digit, the one the comment above steps.
        gui_focus(gui_widget_index(101));
        EXPECT_STREQ(cont_limit_text, "000.0");
        key(KB_DOWN);
        EXPECT_STREQ(cont_limit_text, "400.0");
        EXPECT_FLOAT_EQ(p_state.contalarm, 400);
        key(KB_UP);
        EXPECT_STREQ(cont_limit_text, "000.0");
        EXPECT_FLOAT_EQ(p_state.contalarm, 0);
        key(KB_RIGHT);
        key(KB_DOWN);   // 090.0
        key(KB_LEFT);
        key(KB_DOWN);   // 990.0: above 400 at position 0
        EXPECT_STREQ(cont_limit_text, "400.0");
    });
}

// Without msr_done, OK leaves the lead page unchanged. A result is kept only when PE and L both
// stay below 2.5 ohm and the error word is 0. The compensation is then PE + L, for example 0.10 +
// 0.12 = 0.22, and the N value of 0.05 does not count. A refused result resets the compensation to
// 0.06 with both leads at 0.03. lead_enable starts at the opposite of the expected bit, so the
// change is seen.
TEST_F(cont_pages_test, ok_on_the_lead_page_stores_good_leads_and_resets_bad_ones) {
    pages_run(*this, [] {
        struct {
            float pe, l;
            int32_t error;
            bool stored;
            float comp;
        } cases[] = {
            {0.10f, 0.12f, 0, true, 0.22f},
            {2.4f, 2.4f, 0, true, 4.8f},
            {2.5f, 0.1f, 0, false, 0.06f},
            {0.1f, 2.5f, 0, false, 0.06f},
            {0.1f, 0.1f, 4, false, 0.06f},
        };
        for (auto &c : cases) {
            p_state.prm_cont.iv_curent = 200;
            p_state.lead_enable = c.stored ? 0 : 1;
            gui_switch_screen(&p_ctx, CONT_SCREEN_LEAD);
            key(KB_OK);
            EXPECT_EQ(gui_state.screen, CONT_SCREEN_LEAD) << "OK before a result does nothing";
            res_cont r{};
            r.rcomppe = c.pe;
            r.rcompn = 0.05f;
            r.rcompl = c.l;
            r.error = c.error;
            memcpy(p_state.result, &r, sizeof r);
            p_state.msr_done = 1;
            key(KB_OK);
            EXPECT_EQ(p_state.lead_enable & 1, c.stored ? 1 : 0) << c.pe << " " << c.l;
            EXPECT_FLOAT_EQ(p_state.prm_cont.iv_complead_cont, c.comp) << c.pe << " " << c.l;
            EXPECT_FLOAT_EQ(p_state.contcmp[0], c.stored ? c.pe : 0.03f);
            EXPECT_FLOAT_EQ(p_state.contcmp[2], c.stored ? c.l : 0.03f);
        }
    });
}

TEST_F(cont_pages_test, the_lead_check_refuses_voltage_and_a_missing_n) {
    pages_run(*this, [] {
        struct { float lpe; uint16_t acdc; int32_t warning; int want; } cases[] = {
            {12.5f, VOLT_CODE_AC, 0x4, 0}, {12.6f, VOLT_CODE_AC, 0x4, 1},
            {-13.0f, VOLT_CODE_DC, 0x4, 1}, {1.0f, VOLT_CODE_AC, 0xA, 2},
            {1.0f, VOLT_CODE_AC, 0x0, 3},
        };
        for (auto &c : cases) {
            res_volt &v = p_state.res_volt;
            v = res_volt{};
            // Both the rms and the mean field carry the voltage. The results are 0 for 12.5 V AC,
            // 1 for 12.6 V AC and for -13 V DC, 2 for warning 0xA and 3 for warning 0.
            v.vlpe_rms = v.vlpe_moy = c.lpe;
            v.vlpe_acdc = c.acdc;
            v.warning = c.warning;
            EXPECT_EQ(cont_lead_check(&p_state), c.want) << c.lpe << " " << c.warning;
        }
    });
}

}  // namespace
}  // namespace korvex
