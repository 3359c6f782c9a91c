// The three-pole earth position: the pre-test of TEST, the messages of the result's error and
// warning words, judging with the alarm output and one tone, readings below zero, readings
// that are not numbers, the record, and the lead-compensation and limit pages.
#include <cmath>
#include <cstring>
#include <limits>
#include "gui/gui_screen.h"
#include "measure/earth/earth.h"
#include "mgr/mgr_power.h"
#include "outside.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using earth_test = pages_fixture;

// Sends kb as a key release through the GUI dispatcher, as one press of that key would.
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }

// Sets up one judging case in measuring with no modal open; earth_fill_record runs last so the
// record takes the mode, limit and enable bit set above, which is how the record test reads back a
// limit of 150.
void prepare(uint8_t mode, bool alarm, float limit, uint8_t bip = 0) {
    p_state.prm_3p.iv_mode = mode;
    p_state.limit_enable = alarm ? EARTH_LIMIT_BIT : 0;
    p_state.alarm_3p = limit;
    p_state.setup_values.bip_flag = bip;
    p_state.seq_state = seq::measuring;
    p_ctx.modal_mode = GUI_MODAL_NONE;
    mgr_alarm_output(0);
    for (auto &slot : earth_slots)
        slot.row = 0;
    earth_fill_record(&p_ctx);
}

// Other fields, the error and warning words among them, stay zero unless a case sets them.
res_3p block(float re, float rs = 1000, float rh = 1200, float igln = 0.01f) {
    res_3p r{};
    r.re = re, r.rs = rs, r.rh = rh, r.igln = igln;
    return r;
}

// earth_compute reads the block from p_state.result, so it is copied there byte for byte first.
void compute(const res_3p &r) {
    memcpy(p_state.result, &r, sizeof r);
    earth_compute(0, &p_ctx);
}

// Marks the readings as new voltage data in monitoring, so the voltage monitor has a fresh set to
// read.
void voltages(float he, float se, int32_t warning) {
    res_volt &v = p_state.res_volt;
    v = res_volt{};
    v.vlpe_rms = he, v.vnpe_rms = se;
    v.vlpe_acdc = v.vnpe_acdc = VOLT_CODE_AC;
    v.warning = warning;
    p_state.seq_state = seq::monitoring;
    p_state.data_fresh = FRESH_VOLT_NEW;
}

// 25.0 V passes and 25.1 V is refused, so the bound is strictly above 25 V. Voltages are judged
// before the warning bits, and with several bits set the page decides which message shows: 0x6
// gives bit 1 on the main screen but bit 2 on the result page.
TEST_F(earth_test, the_pre_test_refuses_voltages_above_25_v_and_flagged_terminals) {
    pages_run(*this, [] {
        struct {
            int32_t screen;  // where TEST is released
            float he, se;
            int32_t warning;
            int16_t message;  // 0: page 19 opens
        } cases[] = {
            {EARTH_SCREEN_MAIN, 25.0f, 0, 0, 0},
            {EARTH_SCREEN_MAIN, 25.1f, 0, 0, EARTH_MSG_UHE},
            {EARTH_SCREEN_MAIN, 0, 25.1f, 0, EARTH_MSG_USE},
            {EARTH_SCREEN_MAIN, 30, 30, 0x4, EARTH_MSG_USE},  // voltages come first
            {EARTH_SCREEN_MAIN, 0, 0, 0x4, EARTH_MSG_BIT2},
            {EARTH_SCREEN_MAIN, 0, 0, 0x6, EARTH_MSG_BIT1},   // bits 1 and 2: 50 here
            {EARTH_SCREEN_RESULT, 0, 0, 0x6, EARTH_MSG_BIT2}, // and 48 on the result page
            {EARTH_SCREEN_MAIN, 0, 0, 0xE, EARTH_MSG_BIT3},
            {EARTH_SCREEN_RESULT, 0, 0, 0xA, EARTH_MSG_BIT3},
        };
        for (auto &c : cases) {
            voltages(c.he, c.se, c.warning);
            gui_switch_screen(&p_ctx, EARTH_SCREEN_MAIN);
            if (c.screen == EARTH_SCREEN_RESULT) {
                gui_switch_screen(&p_ctx, EARTH_SCREEN_RESULT);
                // The result page acts as if a result is held.
                earth_set_result_state(&p_state, EARTH_STORED_RESULT);
            }
            // Loaded again after the page switches, so the monitor runs on a set still marked
            // fresh.
            voltages(c.he, c.se, c.warning);
            earth_voltage_monitor(1, &p_ctx);
            // Cleared so the check below sees only the message TEST sets.
            p_state.error_msg = 0;
            key(KB_TEST);
            EXPECT_EQ(gui_state.screen, c.message ? GUI_SCREEN_ERROR : EARTH_SCREEN_RESULT)
                << c.he << " " << c.se << " " << c.warning;
            EXPECT_EQ(p_state.error_msg, c.message) << c.he << " " << c.se << " " << c.warning;
            if (c.message) {
                // A refused TEST returns to the main screen even when pressed on the result page.
                EXPECT_EQ(p_ctx.return_screen, EARTH_SCREEN_MAIN);
            }
        }
    });
}

// With a limit of 100, RE 100.0 passes and 100.1 fails. bip 0 sounds one tone on a fail, bip 1
// sounds it on a pass instead; with the alarm off, 500 passes silently whatever bip is.
TEST_F(earth_test, re_is_judged_against_the_limit_with_one_tone) {
    pages_run(*this, [] {
        struct { bool alarm; float re; uint8_t bip; uint8_t mark; int beeps; } cases[] = {
            {true, 100.0f, 0, MARK_PASS, 0},
            {true, 100.1f, 0, MARK_FAIL, 1},
            {true, 100.1f, 1, MARK_FAIL, 0},
            {true, 100.0f, 1, MARK_PASS, 1},
            {false, 500.0f, 0, MARK_PASS, 0},
            {false, 500.0f, 1, MARK_PASS, 0},
        };
        // Tones are counted per case as the rise of pages_tones since the case before.
        int before = pages_tones();
        for (auto &c : cases) {
            prepare(1, c.alarm, 100, c.bip);
            compute(block(c.re));
            EXPECT_EQ(p_state.cur_record->pass_mark[0], c.mark) << c.re;
            EXPECT_EQ(p_state.board_cmd == INDICATOR_ALARM_ON, c.mark == MARK_FAIL) << c.re;
            int after = pages_tones();
            EXPECT_EQ(after - before, c.beeps) << c.re << " bip " << (int)c.bip;
            before = after;
        }
    });
}

// Mode matters: error 0x2 gives 104 in mode 0 but 105 in mode 1. Error 0x8 and unknown bits such
// as 0x80 open the error page, with 0x8 kept in msr_error and 0x80 not. A warning's message is
// also stored in msr_error in mode 1, but not in mode 0.
TEST_F(earth_test, errors_and_warnings_of_the_block_give_their_messages) {
    pages_run(*this, [] {
        struct {
            uint8_t mode;
            int32_t error, warning;
            float re, rs, rh, igln;
            int16_t message;
            uint32_t word;
            bool error_page;
        } cases[] = {
            {1, 0x1, 0, 10, 1000, 1000, 0.01f, 105, 0, false},
            {0, 0x2, 0, 10, 1000, 1000, 0.01f, 104, 0, false},
            {1, 0x2, 0, 10, 1000, 1000, 0.01f, 105, 0, false},
            {1, 0x8, 0, 10, 1000, 1000, 0.01f, 0, 0x8, true},
            {1, 0x80, 0, 10, 1000, 1000, 0.01f, 0, 0, true},  // unknown bits: the error page
            {0, 0, 0x2, 10, 1000, 1000, 0.01f, 104, 0, false},
            {0, 0, 0x4, 10, 1000, 1000, 0.01f, 106, 0, false},
            {1, 0, 0x4, 10, 16000, 1000, 0.01f, 107, 107, false},
            {1, 0, 0x4, 10, 1000, 16000, 0.01f, 105, 105, false},
            {1, 0, 0x4, 10, 1000, 1000, 0.01f, 0, 0, false},
            {1, 0, 0x1, 10, 1000, 1000, 0.01f, 104, 104, false},
            {1, 0, 0, 3500, 1000, 1000, 0.0002f, 104, 104, false},
            {1, 0, 0, 3500, 1000, 1000, 0.0003f, 0, 0, false},
            {1, 0, 0, 4500, 1000, 1000, 0.0002f, 0, 0, false},
        };
        // Warning 0x4 in mode 1 goes by the probe resistances: RS 16000 gives 107, RH 16000 gives
        // 105, both at 1000 give none. With no bits at all, RE 3500 at igln 0.0002 still gives
        // 104, yet igln 0.0003 or RE 4500 gives none.
        for (auto &c : cases) {
            // Screen 0 is opened first, so an error page left by one case cannot pass the next
            // case's check.
            gui_switch_screen(&p_ctx, 0);
            prepare(c.mode, false, 0);
            res_3p r = block(c.re, c.rs, c.rh, c.igln);
            r.error = c.error;
            r.warning = c.warning;
            compute(r);
            EXPECT_EQ(p_state.error_msg, c.message) << std::hex << c.error << " " << c.warning;
            EXPECT_EQ(p_state.msr_error, c.word) << std::hex << c.error << " " << c.warning;
            EXPECT_EQ(gui_state.screen == GUI_SCREEN_ERROR, c.error_page) << std::hex << c.error;
        }
    });
}

// Readings step by 0.01 and up to 20 negative counts read as zero: RE -0.05 is 5 counts and shows
// 0.00, while -0.5 is 50 counts, shows -0.50, raises info 202 and leaves measuring. RS shows in
// kilo-ohms, so -100 ohm is 10 counts and reads 0.00; -1000 ohm raises 202 but keeps measuring.
TEST_F(earth_test, readings_below_zero_read_as_zero_within_20_counts) {
    pages_run(*this, [] {
        struct { float re, rs; const char *re_text; const char *rs_text; int16_t info; bool restart; } cases[] = {
            {-0.05f, 1000, "  0.00", "  1.00", 0, false},
            {-0.5f, 1000, " -0.50", "  1.00", 202, true},
            {10, -100, " 10.00", "  0.00", 0, false},   // RS within 20 counts of kilo-ohms
            {10, -1000, " 10.00", " -1.00", 202, false},
        };
        for (auto &c : cases) {
            prepare(1, false, 0);
            p_state.info_msg = 0;
            compute(block(c.re, c.rs));
            EXPECT_STREQ(earth_slots[0].text, c.re_text) << c.re;
            EXPECT_STREQ(earth_slots[1].text, c.rs_text) << c.rs;
            EXPECT_EQ(p_state.info_msg, c.info) << c.re << " " << c.rs;
            EXPECT_EQ(p_state.seq_state != seq::measuring, c.restart) << c.re;
        }
        prepare(1, false, 0);
        compute(block(-0.05f));
        // The clamped RE is zero in the result buffer too, not only on screen.
        res_3p r;
        memcpy(&r, p_state.result, sizeof r);
        EXPECT_EQ(r.re, 0.0f) << "stored as 0";
        // RS under 1 k ohm still shows in kilo-ohms: 500 ohm reads 0.50 with the unit k~.
        compute(block(10, 500));
        EXPECT_STREQ(earth_slots[1].text, "  0.50");
        EXPECT_STREQ(earth_slots[1].unit, "k~");
    });
}

// With the alarm on at a limit of 100, NaN and infinity stay not judged, raise no alarm and show
// dashes.
TEST_F(earth_test, a_reading_that_is_not_a_number_is_never_judged) {
    pages_run(*this, [] {
        for (float bad : {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
            prepare(1, true, 100);
            compute(block(bad));
            EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_NOT_JUDGED) << bad;
            EXPECT_NE(p_state.board_cmd, INDICATOR_ALARM_ON);
            EXPECT_STREQ(earth_slots[0].text, " ---.-");
        }
    });
}

TEST_F(earth_test, the_record_holds_type_4_the_limit_and_the_leads) {
    pages_run(*this, [] {
        // Set before prepare, which fills the record; error_msg 9 lets the test see that the fill
        // clears it.
        p_state.cmp_3p[0] = 0.4f;
        p_state.lead_enable = EARTH_LEAD_BIT;
        p_state.UlCode = 1;
        p_state.error_msg = 9;
        prepare(0, true, 150);
        // The record holds type 4, the limit and its enable, the lead bit and first lead value,
        // the UL code, no judgement yet and a byte copy of prm_3p.
        const test_record *r = p_state.cur_record;
        EXPECT_EQ(r->test_type, 4);
        EXPECT_FLOAT_EQ(r->limit, 150);
        EXPECT_EQ(r->limit_on, 1);
        EXPECT_EQ(r->lead_on, 1);
        EXPECT_FLOAT_EQ(r->lead_values[0], 0.4f);
        EXPECT_EQ(r->ul_code, 1);
        EXPECT_EQ(r->pass_mark[0], MARK_NOT_JUDGED);
        EXPECT_EQ(p_state.error_msg, 0) << "the fill clears the message words";
        EXPECT_EQ(memcmp(r->parameters, &p_state.prm_3p, sizeof(prm_3p)), 0);
    });
}

// The sum RPE + RL is stored only below 2.5 ohm: 1.2 + 1.2 = 2.4 and 0.1 + 0.1 = 0.2 are kept,
// while 1.3 + 1.3 = 2.6 is refused, which clears the lead bit, leaves iv_complead_re at 0.03 and
// keeps cmp_3p at 9.
TEST_F(earth_test, the_lead_page_stores_leads_below_2_5_ohm_together) {
    pages_run(*this, [] {
        struct { float pe, l; bool stored; } cases[] = {
            {1.2f, 1.2f, true}, {1.3f, 1.3f, false}, {0.1f, 0.1f, true}};
        for (auto &c : cases) {
            p_state.cmp_3p[0] = 9;
            gui_switch_screen(&p_ctx, EARTH_SCREEN_LEAD);
            key(KB_OK);
            EXPECT_EQ(gui_state.screen, EARTH_SCREEN_LEAD) << "OK before a result does nothing";
            res_cont r{};
            r.rcomppe = c.pe;
            r.rcompl = c.l;
            memcpy(p_state.result, &r, sizeof r);
            // OK acts only once a result is held, unlike the press above.
            earth_set_result_state(&p_state, EARTH_STORED_RESULT);
            key(KB_OK);
            EXPECT_EQ(gui_state.screen, EARTH_SCREEN_MAIN);
            EXPECT_EQ((p_state.lead_enable & EARTH_LEAD_BIT) != 0, c.stored) << c.pe;
            EXPECT_FLOAT_EQ(p_state.prm_3p.iv_complead_re, c.stored ? c.pe + c.l : 0.03f);
            EXPECT_FLOAT_EQ(p_state.cmp_3p[0], c.stored ? c.pe + c.l : 9.0f)
                << "a refused result keeps the stored leads";
        }
    });
}

// Below 10000 ohm the limit opens in ohms as 0025.0; from 10000 on, in kilo-ohms as 10.000.
// Changing the unit on widget 108 keeps the digits, so 0025.0 ohm becomes 25.000 k ohm, a limit of
// 25000.
TEST_F(earth_test, the_limit_page_shows_ohms_below_10_kohm_and_clamps_past_40_kohm) {
    pages_run(*this, [] {
        p_state.limit_enable = EARTH_LIMIT_BIT;
        struct { float limit; const char *text; int unit; } opens[] = {
            {9999.9f, "9999.9", 0}, {10000, "10.000", 1}, {25, "0025.0", 0}};
        for (auto &c : opens) {
            p_state.alarm_3p = c.limit;
            gui_switch_screen(&p_ctx, EARTH_SCREEN_LIMIT);
            EXPECT_STREQ(earth_limit_text, c.text) << c.limit;
            EXPECT_EQ(earth_unit_choice, c.unit);
        }
        // 0025.0 ohm to kilo-ohms and back: the digits keep their unit's meaning.
        gui_focus(gui_widget_index(108));
        key(KB_DOWN);
        EXPECT_STREQ(earth_limit_text, "25.000");
        EXPECT_FLOAT_EQ(p_state.alarm_3p, 25000);
        key(KB_UP);
        EXPECT_STREQ(earth_limit_text, "0025.0");
        EXPECT_FLOAT_EQ(p_state.alarm_3p, 25);
        // 05.000 kohm, the first digit down: 95 kohm is clamped to 40.000.
        p_state.alarm_3p = 10000;  // opens in kilo-ohms
        gui_switch_screen(&p_ctx, EARTH_SCREEN_LIMIT);
        strcpy(earth_limit_text, "05.000");
        gui_focus(gui_widget_index(101));
        key(KB_DOWN);
        EXPECT_STREQ(earth_limit_text, "40.000");
        EXPECT_FLOAT_EQ(p_state.alarm_3p, 40000);
        key(KB_UP);  // 50.000 wraps to 0
        EXPECT_STREQ(earth_limit_text, "00.000");
        struct { int digit; float want; } downs[] = {
            {0, -1}, {1, 40000}, {2, 39000}, {3, 39900}, {4, 39990}, {5, 39999}, {6, -1}};
        for (auto &d : downs)
            EXPECT_FLOAT_EQ(earth_limit_down_value(d.digit), d.want) << d.digit;
    });
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

// From focus on widget 107, two RIGHT presses reach the hundreds digit, where UP turns 0050.0 into
// 0150.0; one more RIGHT reaches the tens digit, and five DOWN presses take its 5 to 0, giving
// 0100.0 and a limit of 100.
TEST_F(earth_test, the_arrow_keys_reach_the_limit_digits_from_the_alarm_choice) {
    pages_run(*this, [] {
        p_state.limit_enable = EARTH_LIMIT_BIT;
        p_state.alarm_3p = 50;
        gui_switch_screen(&p_ctx, EARTH_SCREEN_LIMIT);
        ASSERT_STREQ(earth_limit_text, "0050.0");
        ASSERT_EQ(gui_focused_index(), gui_widget_index(107));
        for (uint8_t k : {KB_RIGHT, KB_RIGHT, KB_UP, KB_RIGHT, KB_DOWN, KB_DOWN, KB_DOWN, KB_DOWN,
                          KB_DOWN})
            key(k);
        EXPECT_STREQ(earth_limit_text, "0100.0");
        EXPECT_FLOAT_EQ(p_state.alarm_3p, 100);
        EXPECT_EQ(earth_choice, 1);
    });
}

}  // namespace
}  // namespace korvex
