// The insulation position: the stability rule, judging with the alarm output and tone, the
// errors of a running test, readings that are not numbers, the gauge and its marker, the
// stored readings, the pre-test of screen 11 and the threshold and test-voltage pages.
#include <cmath>
#include <cstring>
#include <limits>
#include "gui/gui_screen.h"
#include "measure/insul/insul.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using insul_test = pages_fixture;

// Sends kb to the current page as a release event; the TEST key, which acts on its press, is
// dispatched directly instead.
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }

// Puts a fresh insulation test in the measuring state: alarm switch, limit in force and bip flag
// as given, no warning or modal, alarm output and tone off, a newly filled record and no earlier
// readings, so no case sees the previous one's history. The elapsed time of 5 s lies past the two
// seconds in which error 2 is tolerated, so a case that wants the early window sets it afterwards.
void start(bool alarm, float limit, uint8_t bip = 0) {
    insul_set_alarm(&p_state, alarm);
    p_state.mg_alarm = limit;
    p_state.setup_values.bip_flag = bip;
    p_state.seq_state = seq::measuring;
    p_state.msr_warning = 0;
    p_ctx.modal_mode = GUI_MODAL_NONE;
    mgr_alarm_output(0);
    mgr_alarm_tone(&p_ctx, 0);
    insul_fill_record(&p_ctx);
    insul_reset_readings();
    insul_elapsed = 5;
}

// Hands insul_compute one measurement through p_state.result, which is copied into as raw bytes;
// vx is held at 500 so only rx and the error word vary between readings.
void reading(float ohms, int32_t error = 0) {
    res_mohm r{};
    r.rx = ohms;
    r.vx = 500;
    r.error = error;
    memcpy(p_state.result, &r, sizeof r);
    insul_compute(&p_ctx);
}

// The first pass-mark slot of the current record is where insul_compute leaves its verdict.
uint8_t mark() { return p_state.cur_record->pass_mark[0]; }

TEST_F(insul_test, a_reading_is_judged_only_when_stable) {
    pages_run(*this, [] {
        // After 100 and 110 Mohm, a third reading of 80, 121 or 125 Mohm is judged and one of 79
        // or 130 Mohm is not, so the cases bracket both edges of the stability window; with the
        // alarm off a judged reading is a pass.
        struct { float third; bool judged; } cases[] = {
            {121e6f, true}, {130e6f, false}, {80e6f, true}, {79e6f, false}, {125e6f, true}};
        for (auto &c : cases) {
            start(false, 0);
            reading(100e6f);
            EXPECT_EQ(mark(), MARK_NOT_JUDGED) << "the first reading is never judged";
            reading(110e6f);
            EXPECT_EQ(mark(), MARK_NOT_JUDGED) << "the second only when it reads 0";
            reading(c.third);
            EXPECT_EQ(mark(), c.judged ? MARK_PASS_2 : MARK_NOT_JUDGED) << c.third;
        }
        // Restarted so the zero case begins with no readings behind it.
        start(false, 0);
        reading(5000);  // below 10 kohm reads 0
        EXPECT_STREQ(insul_slots[0].text, "  0.00");
        EXPECT_STREQ(insul_slots[0].unit, "M~");
        // A reading shown as 0 followed by another 0 is enough, where nonzero readings need three.
        reading(0);
        EXPECT_EQ(mark(), MARK_PASS_2) << "a second reading of 0 is judged";
    });
}

TEST_F(insul_test, the_verdict_drives_the_alarm_output_and_the_tone_by_bip_flag) {
    pages_run(*this, [] {
        // A reading equal to the 1 Mohm limit passes and 0.99 Mohm fails. The bip flag decides
        // when the tone sounds: with 0 on a fail, with 1 on a pass. The output follows only the
        // verdict, and with the alarm off neither the output nor the tone comes on.
        struct {
            bool alarm;
            float reading;
            uint8_t bip;
            uint8_t mark;
            bool output;
            int tone;
        } cases[] = {
            {true, 0.99e6f, 0, MARK_FAIL_2, true, 1},
            {true, 0.99e6f, 1, MARK_FAIL_2, true, 0},
            {true, 1.0e6f, 0, MARK_PASS_2, false, 0},
            {true, 1.0e6f, 1, MARK_PASS_2, false, 1},
            {false, 0.5e6f, 0, MARK_PASS_2, false, 0},
            {false, 0.5e6f, 1, MARK_PASS_2, false, 0},
        };
        for (auto &c : cases) {
            start(c.alarm, 1e6f, c.bip);
            // Three equal readings, so the stability rule lets the third be judged.
            for (int i = 0; i < 3; i++)
                reading(c.reading);
            EXPECT_EQ(mark(), c.mark) << c.reading << " bip " << (int)c.bip;
            EXPECT_EQ(p_state.board_cmd == INDICATOR_ALARM_ON, c.output) << c.reading;
            EXPECT_EQ(alarm_tone_on, c.tone) << c.reading << " bip " << (int)c.bip;
        }
    });
}

TEST_F(insul_test, error_code_2_is_tolerated_for_the_first_two_seconds) {
    pages_run(*this, [] {
        // Error 2 stops the test at 2.5 s but not at 1.5 s; errors 1 and 8 stop it at once. Every
        // case leaves its code in msr_error, stopped or not.
        struct { float elapsed; int32_t error; bool stopped; } cases[] = {
            {1.5f, 2, false}, {2.5f, 2, true}, {1.5f, 1, true}, {1.5f, 8, true}};
        for (auto &c : cases) {
            // Leaves the screen the previous case ended on, so an error screen left by a stopped
            // case cannot pass for a new one.
            gui_switch_screen(&p_ctx, 0);
            start(false, 0);
            insul_elapsed = c.elapsed;
            reading(100e6f, c.error);
            EXPECT_EQ(gui_state.screen == GUI_SCREEN_ERROR, c.stopped) << c.elapsed << " " << c.error;
            EXPECT_EQ(p_state.seq_state != seq::measuring, c.stopped) << c.elapsed;
            EXPECT_EQ(p_state.msr_error, (uint32_t)c.error);
            if (c.stopped) {
                // A stopped test sets the main insulation screen as the one to return to.
                EXPECT_EQ(p_ctx.return_screen, INSUL_SCREEN_MAIN);
            } else {
                EXPECT_STREQ(insul_slots[2].text, "     2") << "the elapsed time is shown";
            }
        }
        // error_msg still holds what the last case, error 8, left there.
        EXPECT_EQ(p_state.error_msg, INSUL_MSG_NO_N) << "error bit 3 gives message 47";
    });
}

TEST_F(insul_test, a_reading_that_is_not_a_number_is_never_judged) {
    pages_run(*this, [] {
        // NaN and infinity take the same path: four of them, with the alarm on and a 1 Mohm limit,
        // give no verdict, no alarm output and a dashed value.
        for (float bad : {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
            start(true, 1e6f);
            for (int i = 0; i < 4; i++)
                reading(bad);
            EXPECT_EQ(mark(), MARK_NOT_JUDGED) << bad;
            EXPECT_NE(p_state.board_cmd, INDICATOR_ALARM_ON);
            EXPECT_STREQ(insul_slots[0].text, " ---.-");
            // The first two good readings still have the bad one among those compared; the third
            // good reading is the first judged, a pass at 2 Mohm against 1 Mohm.
            reading(2e6f);
            reading(2e6f);
            EXPECT_EQ(mark(), MARK_NOT_JUDGED) << "P2 still holds the bad reading";
            reading(2e6f);
            EXPECT_EQ(mark(), MARK_PASS_2) << "good readings are judged again";
        }
    });
}

TEST_F(insul_test, the_gauge_is_logarithmic_from_10_kohm_to_1_gohm) {
    pages_run(*this, [] {
        // The expected positions fit 196 pixels over the five decades from 1e4 to 1e9 ohm, 39.2
        // per decade with the fraction dropped: 5e5 ohm is 1.699 decades up, 66.6, so 66. Below
        // 1e4, zero, negative and NaN give 0; above 1e9 gives 196.
        struct { float ohms; int32_t position; } cases[] = {
            {1e4f, 0}, {1e5f, 39}, {1e6f, 78}, {1e7f, 117}, {1e8f, 156}, {1e9f, 196},
            {5e5f, 66}, {1e3f, 0}, {5e9f, 196}, {0, 0}, {-1e6f, 0},
            {std::numeric_limits<float>::quiet_NaN(), 0}};
        for (auto &c : cases)
            EXPECT_EQ(insul_gauge_position(c.ohms), c.position) << c.ohms;
        // The marker sits 73 pixels right of the gauge position: 500 kohm gives 66 and so x 139,
        // and 5e12 ohm stays clamped at 196.
        insul_place_marker(500e3f);
        EXPECT_EQ(insul_marker_x, 73 + 66);
        insul_place_marker(5e12f);
        EXPECT_EQ(insul_marker_x, 73 + 196);
    });
}

TEST_F(insul_test, the_record_view_shows_the_stored_duration_and_no_value_when_unjudged) {
    pages_run(*this, [] {
        // A stored record is viewed without measuring: the result block and pass mark are written
        // straight into cur_record and insul_record_compute reads them back; res1 holds the
        // duration shown in seconds.
        test_record *r = p_state.cur_record;
        res_mohm m{};
        m.rx = 250e6f;
        m.vx = 36;
        m.res1 = 12;
        memcpy(r->results, &m, sizeof m);
        r->pass_mark[0] = MARK_PASS_2;
        insul_record_compute(&p_ctx);
        EXPECT_STREQ(insul_slots[2].text, "    12");
        EXPECT_STREQ(insul_slots[2].unit, " s");
        EXPECT_STREQ(insul_slots[0].text, " 250.0");
        // Unjudged, both value slots fall back to dashes although rx still holds 250 Mohm.
        r->pass_mark[0] = MARK_NOT_JUDGED;
        insul_record_compute(&p_ctx);
        EXPECT_STREQ(insul_slots[0].text, " ---.-");
        EXPECT_STREQ(insul_slots[1].text, " ---.-");
    });
}

TEST_F(insul_test, test_on_screen_11_is_refused_above_10_volts) {
    pages_run(*this, [] {
        // 10.0 V between L and PE is still accepted and 10.5 V refused. At 0 V the warning word
        // decides: 0x4 lets the test reach the result screen, 0x404 is refused as a voltage and 0
        // gives INSUL_MSG_NO_N.
        struct { float lpe; int32_t warning; int32_t screen; int16_t message; } cases[] = {
            {10.0f, 0x4, INSUL_SCREEN_RESULT, 0},
            {10.5f, 0x4, GUI_SCREEN_ERROR, INSUL_MSG_VOLTAGE},
            {0.0f, 0x404, GUI_SCREEN_ERROR, INSUL_MSG_VOLTAGE},
            {0.0f, 0x0, GUI_SCREEN_ERROR, INSUL_MSG_NO_N},
        };
        for (auto &c : cases) {
            // Cleared whole so no value from an earlier case survives.
            p_state.res_volt = res_volt{};
            p_state.res_volt.vlpe_rms = c.lpe;
            p_state.res_volt.warning = c.warning;
            p_state.seq_state = seq::monitoring;
            gui_switch_screen(&p_ctx, INSUL_SCREEN_MAIN);
            // Set again after the switch, so the TEST press finds the monitoring state whatever
            // the switch left; data_fresh marks the voltages as newly arrived.
            p_state.seq_state = seq::monitoring;
            p_state.data_fresh = FRESH_VOLT_NEW;
            p_state.error_msg = 0;
            gui_dispatch(&p_ctx, KB_TEST, GUI_EV_PRESS, 0);
            EXPECT_EQ(gui_state.screen, c.screen) << c.lpe << " " << c.warning;
            EXPECT_EQ(p_state.error_msg, c.message) << c.lpe;
        }
    });
}

// The fixed labels "U" and "M~" beside the large value, and soft key 1's caption under the
// status bar, are drawn whole: nothing drawn later covers a pixel of them.
TEST_F(insul_test, the_main_screens_labels_and_caption_are_drawn_whole) {
    pages_run(*this, [] {
        // Test-voltage choice 1 is the one captioned 500 V on soft key 1.
        p_state.prm_mohm.iv_vtest = 1;
        p_state.seq_state = seq::monitoring;
        ASSERT_EQ(gui_switch_screen(&p_ctx, INSUL_SCREEN_MAIN), 0);
        gui_probe_picture shot = tk_shot();
        int x, y;
        EXPECT_TRUE(gui_probe_find(shot, "ArialUnit32", "M~", 0x000000, &x, &y));
        EXPECT_TRUE(gui_probe_find(shot, "Arial", "U", 0x000000, &x, &y));
        // Each find overwrites x and y; only the caption's y is checked, the two labels need only
        // be found.
        ASSERT_TRUE(gui_probe_find(shot, "Terminal", "500 V", 0x000000, &x, &y));
        EXPECT_GE(y, 3 + 17) << "below the status bar (y 3 to 19)";
    });
}

TEST_F(insul_test, the_threshold_page_edits_in_kohm_and_mohm) {
    pages_run(*this, [] {
        // 5 Mohm and 500 kohm open in kohm (unit 0), 25 Mohm and 2 Gohm in Mohm (unit 1), each as
        // four digits and one decimal.
        struct { float stored; const char *text; int unit; } opens[] = {
            {5e6f, "5000.0", 0}, {25e6f, "0025.0", 1}, {500e3f, "0500.0", 0}, {2e9f, "2000.0", 1}};
        // With the alarm on, the page reads its threshold from insul_alarms at the index iv_vtest,
        // here 1.
        p_state.prm_mohm.iv_vtest = 1;
        insul_set_alarm(&p_state, true);
        for (auto &c : opens) {
            p_state.setup_values.insul_alarms[1] = c.stored;
            gui_switch_screen(&p_ctx, INSUL_SCREEN_ALARM);
            EXPECT_STREQ(insul_limit_text, c.text) << c.stored;
            EXPECT_EQ(insul_unit_choice, c.unit) << c.stored;
        }
        // 2000.0 Mohm: up on the thousands digit passes 2000 Mohm and wraps to 0.
        gui_focus(gui_widget_index(101));
        key(KB_UP);
        EXPECT_STREQ(insul_limit_text, "0000.0");
        EXPECT_FLOAT_EQ(p_state.mg_alarm, 0);
        // 2000.0 Mohm: down on the units digit (2009.0) gives 1999.0 Mohm.
        gui_switch_screen(&p_ctx, INSUL_SCREEN_ALARM);
        gui_focus(gui_widget_index(101));
        // Three moves right go from the thousands digit to the units digit.
        key(KB_RIGHT);
        key(KB_RIGHT);
        key(KB_RIGHT);
        key(KB_DOWN);
        EXPECT_STREQ(insul_limit_text, "1999.0");
        EXPECT_FLOAT_EQ(p_state.mg_alarm, 1999e6f);
        EXPECT_FLOAT_EQ(p_state.setup_values.insul_alarms[1], 2e9f) << "only OK stores it";
        key(KB_OK);
        EXPECT_FLOAT_EQ(p_state.setup_values.insul_alarms[1], 1999e6f);

        // The index is a character of the dddd.d text: 4 is the point and 6 lies past the end, and
        // both give -1. The others give a value in ohm at or below 2000 Mohm; index 3 gives the
        // 1999 Mohm the keys reached above.
        struct { int32_t down; float want; } downs[] = {
            {0, 2000e6f}, {1, 1900e6f}, {2, 1990e6f}, {3, 1999e6f}, {4, -1}, {5, 1999.9e6f}, {6, -1}};
        for (auto &d : downs)
            EXPECT_FLOAT_EQ(insul_limit_down_value(d.down), d.want) << d.down;
    });
}

TEST_F(insul_test, the_unit_list_keeps_the_digits_and_ok_with_the_alarm_off_keeps_the_threshold) {
    pages_run(*this, [] {
        // Switching kohm to Mohm keeps the digits as typed, so 0500.0 becomes 500 Mohm; 3000.0
        // would pass the 2000 Mohm top and is held there, in the limit and in the text.
        struct { const char *text; float want; const char *shown; } cases[] = {
            {"0500.0", 500e6f, "0500.0"}, {"3000.0", 2e9f, "2000.0"}};
        p_state.prm_mohm.iv_vtest = 4;
        insul_set_alarm(&p_state, true);
        for (auto &c : cases) {
            // Reset each case so the page opens from the same 1 Mohm.
            p_state.setup_values.insul_alarms[4] = 1e6f;
            gui_switch_screen(&p_ctx, INSUL_SCREEN_ALARM);
            // The text is written straight into the page buffer, as if typed, before the unit
            // changes.
            strcpy(insul_limit_text, c.text);
            gui_focus(gui_widget_index(108));
            key(KB_DOWN);  // kohm to Mohm
            EXPECT_EQ(insul_unit_choice, 1);
            EXPECT_FLOAT_EQ(p_state.mg_alarm, c.want) << c.text;
            EXPECT_STREQ(insul_limit_text, c.shown);
        }
        // The alarm off: OK sets no threshold in force and keeps the stored one.
        p_state.setup_values.insul_alarms[4] = 3e6f;
        gui_switch_screen(&p_ctx, INSUL_SCREEN_ALARM);
        // Widget 107 is the alarm on/off list.
        gui_focus(gui_widget_index(107));
        key(KB_UP);  // the alarm choice from on to off
        ASSERT_EQ(insul_choice, 0);
        key(KB_OK);
        EXPECT_FALSE(insul_alarm_on(&p_state));
        EXPECT_FLOAT_EQ(p_state.mg_alarm, 0);
        EXPECT_FLOAT_EQ(p_state.setup_values.insul_alarms[4], 3e6f);
        // Page 13: 50 V with the alarm on takes the threshold of 50 V.
        insul_set_alarm(&p_state, true);
        p_state.setup_values.insul_alarms[4] = 7e6f;
        // Picking 50 V sets iv_vtest to 4, so slot 4 of insul_alarms, 7 Mohm, comes into force.
        p_state.prm_mohm.iv_vtest = 3;
        gui_switch_screen(&p_ctx, INSUL_SCREEN_VOLTAGE);
        key(KB_DOWN);  // 100 V to 50 V
        ASSERT_EQ(insul_choice, 4);
        key(KB_OK);
        EXPECT_EQ(p_state.prm_mohm.iv_vtest, 4);
        EXPECT_FLOAT_EQ(p_state.mg_alarm, 7e6f);
    });
}

}  // namespace
}  // namespace korvex
