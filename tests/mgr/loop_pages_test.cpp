// The loop position's settings pages (22, 24, 26, 74), its lead compensation page (23) and its
// limit pages (27, 79), driven by keys on the board with the displays.
#include <cmath>
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_pretest.h"
#include "measure/loop/loop_result.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/pdt_table.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_start.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "outside.h"
#include "pages_test_util.h"
#include "pdt_test_util.h"
#include "storage/setup/setup.h"
#include "storage/setup/setup_internal.h"

namespace korvex {
namespace {

using loop_pages_test = pages_fixture;

// Every simulated key goes through the same dispatcher a board key would, as a release event, so
// each page's handlers see exactly what a real press would give them.
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }
// Keys are sent one after another, so a page switch caused by an earlier key changes where the
// later keys land.
void keys(std::initializer_list<uint8_t> kbs) {
    for (uint8_t kb : kbs)
        key(kb);
}
// Reads the screen id the dispatcher last switched to, which is how each case checks where a key
// led.
int32_t screen() { return gui_state.screen; }

// A healthy 230 V, 50 Hz socket, monitoring with a fresh voltage block.
void healthy(mgr_state *s) {
    pages_healthy_supply(s);
    // Both freshness flags are needed: with FRESH_R8C alone, TEST on the lead page neither asks
    // for a measurement nor leaves monitoring.
    s->data_fresh = FRESH_R8C | FRESH_VOLT_SHOWN;
    s->UlCode = 1;
    // Starting in monitoring lets the cases tell a requested measurement apart, since the
    // sequencer leaves this state only when TEST is accepted.
    s->seq_state = seq::monitoring;
    s->mains_range = MAINS_220_230;
}

// ---- settings

TEST_F(loop_pages_test, the_test_current_page_chooses_trip_and_the_loop_screen_then_runs_the_high_current_test) {
    // The lambda has no captures, so it works only on the shared p_state and p_ctx that pages_run
    // prepares.
    pages_run(*this, [] {
        healthy(&p_state);
        p_state.prm_loop.iv_current = 15;  // no choice of the list
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_MAIN), 0);
        key(KB_SOFT1);
        ASSERT_EQ(screen(), SCREEN_LOOP_CURRENT);
        // Choice numbers traced through this case: a stored 15 opens on 2 (12 mA), one DOWN
        // reaches TRIP, and reopening with 0 stored lands on 3, so TRIP is choice 3.
        EXPECT_EQ(loop_page_choice, 2) << "a stored 15 opens on 12 mA";
        keys({KB_DOWN, KB_OK});
        // Storing TRIP also sets iv_function to 1, which later picks the loop limits page and the
        // high-current screen on TEST.
        EXPECT_EQ(p_state.prm_loop.iv_current, 0) << "TRIP";
        ASSERT_EQ(screen(), SCREEN_LOOP_MAIN);
        EXPECT_EQ(pages_caption(LOOP_KEY_CURRENT), " -x-");
        EXPECT_EQ(pages_softkey_image(LOOP_KEY_CURRENT), &key_high_current);
        EXPECT_EQ(p_state.prm_loop.iv_function, 1);
        key(KB_TEST);
        EXPECT_EQ(screen(), SCREEN_LOOP_HIGH) << "TEST runs the high-current page";

        // Back to 6 mA: the low-current test.
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_CURRENT), 0);
        EXPECT_EQ(loop_page_choice, 3);
        // From TRIP's choice 3, one DOWN and OK stores 6 mA.
        keys({KB_DOWN, KB_OK});
        EXPECT_EQ(p_state.prm_loop.iv_current, 6);
        EXPECT_EQ(pages_caption(LOOP_KEY_CURRENT), " 6 mA");
        // The caption stands whole below the status bar (y 3 to 19).
        ASSERT_EQ(screen(), SCREEN_LOOP_MAIN);
        int x, y;
        // The caption is searched for in the screenshot by font, text and black ink, and the probe
        // returns where it was found.
        ASSERT_TRUE(gui_probe_find(tk_shot(), "Terminal", " 6 mA", 0x000000, &x, &y));
        // The status bar ends at y 19, so a found y of 3 + 17 = 20 or more means the caption
        // starts below it.
        EXPECT_GE(y, 3 + 17);
    });
}

TEST_F(loop_pages_test, soft_key_4_leaves_the_small_pages_without_storing) {
    pages_run(*this, [] {
        healthy(&p_state);
        // Position 31 makes the smoothing and network pages return to the loop settings page; 32
        // sends the smoothing page to the line settings page instead.
        p_state.rotary_code = 31;
        struct { int32_t page, back; } cases[] = {
            {SCREEN_LOOP_CURRENT, SCREEN_LOOP_MAIN},
            {SCREEN_LOOP_SMOOTHING, SCREEN_LOOP_SETTINGS},
            {SCREEN_LOOP_NETWORK, SCREEN_LOOP_SETTINGS},
        };
        for (auto &c : cases) {
            // The stored values are set again for each case, so a case that wrongly stored
            // something would not hide a failure in the next one.
            p_state.prm_loop.iv_current = 9;
            p_state.prm_loop.iv_smoothvalue = 1;
            p_state.iUref = 1;
            ASSERT_EQ(gui_switch_screen(&p_ctx, c.page), 0);
            // DOWN first moves the choice away from the stored one, so returning unchanged values
            // proves SOFT4 discarded the move rather than stored the same value.
            keys({KB_DOWN, KB_SOFT4});
            EXPECT_EQ(screen(), c.back) << c.page;
            EXPECT_EQ(p_state.prm_loop.iv_current, 9) << c.page;
            EXPECT_EQ(p_state.prm_loop.iv_smoothvalue, 1) << c.page;
            EXPECT_EQ(p_state.iUref, 1) << c.page;
            // A value of -1 means no network choice is still pending, so a later OK on another
            // page cannot store a leftover one.
            EXPECT_EQ(unom_edit_choice, -1) << "no choice left in edit after " << c.page;
        }
    });
}

TEST_F(loop_pages_test, smoothing_on_sends_4_and_returns_to_the_positions_settings_page) {
    pages_run(*this, [] {
        // Each case gives the rotary position, the stored value, the number of DOWNs before OK,
        // the value expected after and the page expected next. For example, 1 with one DOWN stores
        // 4, and 4 with one DOWN stores 1.
        struct { int32_t rotary; int16_t before; int presses; int16_t after; int32_t back; } cases[] = {
            {31, 1, 1, 4, SCREEN_LOOP_SETTINGS},
            {31, 4, 1, 1, SCREEN_LOOP_SETTINGS},
            {31, 7, 0, 4, SCREEN_LOOP_SETTINGS},  // anything from 2 up reads as on
            {32, 1, 1, 4, SCREEN_LINE_SETTINGS},  // opened from the line position
        };
        for (auto &c : cases) {
            p_state.rotary_code = c.rotary;
            p_state.prm_loop.iv_smoothvalue = c.before;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_SMOOTHING), 0);
            // With two entries, each DOWN flips between off and on, so zero presses keeps the
            // choice that the stored value opened on.
            for (int i = 0; i < c.presses; i++)
                key(KB_DOWN);
            key(KB_OK);
            EXPECT_EQ(p_state.prm_loop.iv_smoothvalue, c.after) << c.before;
            EXPECT_EQ(screen(), c.back) << c.rotary;
        }
    });
}

// Page 28's stopwatch (period 50 ticks at 50 Hz, step 1 + tick / 100): 2 steps for a quick
// test, 6 smoothed, so at tick 225 (step 3) only the smoothed test still turns it.
TEST_F(loop_pages_test, smoothing_lengthens_the_high_current_tests_progress) {
    pages_run(*this, [] {
        // Every tick here is 25 past a multiple of 50, the middle of a period. Tick 75 is step 1
        // and 225 is step 3, past a quick test's 2 steps but within the smoothed test's 6. Tick
        // 525 is step 6, the last smoothed step, and 625 is step 7, which draws nothing.
        struct { int16_t smooth; uint32_t tick; bool shown; } cases[] = {
            {1, 75, true}, {1, 225, false}, {4, 225, true}, {4, 525, true}, {4, 625, false}};
        for (auto &c : cases) {
            healthy(&p_state);
            p_state.prm_loop.iv_smoothvalue = c.smooth;
            p_state.prm_loop.iv_current = 0;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_HIGH), 0);
            // The measuring state is set after the switch, because the stopwatch draws only while
            // measuring, as the monitoring case of the step rule shows.
            p_state.seq_state = seq::measuring;
            // Clearing the icon first means a non-null holder afterwards was drawn by this one
            // tick.
            gui_set_icon(LOOP_WIDGET_VERDICT, nullptr, "");
            gui_dispatch(&p_ctx, 0, GUI_EV_TICK, c.tick);
            const gui_icon *w =
                (const gui_icon *)pages_widget(LOOP_WIDGET_VERDICT, gui_widget_type::icon);
            ASSERT_NE(w, nullptr);
            // A non-null holder is the image the tick put on the widget.
            EXPECT_EQ(*w->holder != nullptr, c.shown) << c.smooth << " at " << c.tick;
        }
    });
}

// The lead page's stopwatch: quick measurements turn it every 30 ticks (14 steps), smoothed
// ones every 50 (28 steps); a 60 Hz supply shortens the period.
TEST_F(loop_pages_test, smoothing_lengthens_the_lead_measurements_progress) {
    pages_run(*this, [] {
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_LEADS), 0);
        p_state.seq_state = seq::measuring;
        struct { int16_t smooth; float hz; uint32_t first_tick; } cases[] = {
            {1, 50, 15}, {4, 50, 25}, {1, 60, 12}, {4, 0, 25}};  // 60 Hz: period 25
        for (auto &c : cases) {
            p_state.prm_loop.iv_smoothvalue = c.smooth;
            p_state.res_volt.freq = c.hz;
            uint32_t first = 0;
            // Ticks are sent one at a time from 1 and the scan stops at the first drawn picture;
            // first stays 0 if nothing is drawn within 199 ticks.
            for (uint32_t t = 1; t < 200 && !first; t++) {
                // The icon is cleared before each tick so that only a picture drawn at that exact
                // tick is counted.
                gui_set_icon(LEAD_PROGRESS, nullptr, "");
                gui_dispatch(&p_ctx, 0, GUI_EV_TICK, t);
                const gui_icon *w =
                    (const gui_icon *)pages_widget(LEAD_PROGRESS, gui_widget_type::icon);
                if (*w->holder)
                    first = t;
            }
            EXPECT_EQ(first, c.first_tick) << c.smooth << " at " << c.hz << " Hz";
        }
    });
}

// Period 30 with 14 steps: a picture at the middle of each period, step j = count / 60 + 1
// (0 in the first period, at most 20), dial by j modulo 3, nothing past the last step.
TEST_F(loop_pages_test, the_stopwatch_steps_stop_after_their_count) {
    pages_run(*this, [] {
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_LEADS), 0);
        const gui_icon *w =
            (const gui_icon *)pages_widget(LEAD_PROGRESS, gui_widget_type::icon);
        ASSERT_NE(w, nullptr);
        struct { seq state; uint32_t count; int32_t steps; bool shown; } cases[] = {
            {seq::measuring, 15, 14, true},   {seq::measuring, 16, 14, false},
            {seq::measuring, 45, 14, true},   {seq::measuring, 825, 14, true},
            {seq::measuring, 855, 14, false}, {seq::measuring, 1245, 28, true},
            {seq::monitoring, 15, 14, false}, {seq::measuring, 15, 0, true},
        };
        for (auto &c : cases) {
            p_state.seq_state = c.state;
            gui_set_icon(LEAD_PROGRESS, nullptr, "");
            // The progress routine is called directly, with count, period and step count as
            // arguments, without going through ticks.
            loop_lead_progress(&p_state, c.count, 30, c.steps);
            EXPECT_EQ(*w->holder != nullptr, c.shown) << c.count << " of " << c.steps;
        }
        p_state.seq_state = seq::measuring;
        const gui_image *dial[4];
        // 75 / 60 + 1 = 2, 135 gives 3 and 195 gives 4. With step 0 in the first period, the dials
        // are chosen by j modulo 3 as 0, 2, 0 and 1.
        uint32_t counts[4] = {15, 75, 135, 195};  // steps 0, 2, 3, 4
        for (int i = 0; i < 4; i++) {
            loop_lead_progress(&p_state, counts[i], 30, 14);
            dial[i] = *w->holder;
        }
        EXPECT_NE(dial[0], dial[1]);
        EXPECT_EQ(dial[0], dial[2]) << "steps 0 and 3 show the same dial";
        EXPECT_NE(dial[2], dial[3]);
        EXPECT_NE(dial[1], dial[3]);
    });
}

TEST_F(loop_pages_test, the_network_voltage_choice_scales_the_next_ik_to_the_nominal_voltage) {
    pages_run(*this, [] {
        healthy(&p_state);
        // The measured voltage is 220 V, so an ik of 460 below can only come from the nominal
        // voltage, not from this reading.
        p_state.res_volt.vln_rms = 220;
        p_state.iUref = 0;
        p_state.prm_loop.iv_function = 1;
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_SETTINGS), 0);
        key(KB_SOFT2);
        ASSERT_EQ(screen(), SCREEN_LOOP_NETWORK);
        // With iUref 0 the network page opens on choice 0; two DOWNs and OK store choice 2.
        EXPECT_EQ(unom_edit_choice, 0);
        keys({KB_DOWN, KB_DOWN, KB_OK});
        EXPECT_EQ(p_state.iUref, 2);
        EXPECT_EQ(screen(), SCREEN_LOOP_SETTINGS);
        // The record is filled before compute, which reads the raw result buffer and writes its
        // judgement back into it.
        loop_high_fill_record(&p_ctx);
        res_loop r{};
        r.zlpe = r.rlpe = 0.5f;
        // The result as measured: 220 V over 0.5 ohm gives 440 A, which compute must turn into
        // 460.
        r.ik = 220 / 0.5f;
        memcpy(p_state.result, &r, sizeof r);
        loop_high_compute(&p_ctx);
        // The buffer is copied back out, because compute writes into p_state.result and not into
        // the local r.
        memcpy(&r, p_state.result, sizeof r);
        EXPECT_FLOAT_EQ(r.ik, 460) << "230 V over 0.5 ohm";
    });
}

TEST_F(loop_pages_test, the_settings_menu_leads_to_each_page_and_shows_the_limit_state) {
    pages_run(*this, [] {
        struct { int16_t function; uint8_t limits, limits2; uint8_t kb; int32_t want;
                 // Loop limit mode sits in bits 5 and 6 of limit_enable. Earth mode has its low
                 // bit at bit 7 and its high bit at bit 0 of limit_enable2. Functions 0 and 1 open
                 // the loop limits page, and 3, 4 and 5 open the earth limits page, each showing
                 // the alarm-on key only when its own mode is set.
                 const gui_image *key3; } cases[] = {
            {1, 1 << 5, 0, KB_SOFT3, SCREEN_LOOP_LIMITS, &key_alarm_on},
            {0, 0, 0, KB_SOFT3, SCREEN_LOOP_LIMITS, &key_alarm_off},
            {3, 1 << 7, 0, KB_SOFT3, SCREEN_EARTH_LIMITS, &key_alarm_on},
            {4, 1 << 5, 0, KB_SOFT3, SCREEN_EARTH_LIMITS, &key_alarm_off},  // the earth mode counts
            {5, 0, 1, KB_SOFT3, SCREEN_EARTH_LIMITS, &key_alarm_off},      // 5 is judged as a loop
            {1, 0, 0, KB_SOFT1, SCREEN_LOOP_SMOOTHING, &key_alarm_off},
            {1, 0, 0, KB_SOFT4, SCREEN_LOOP_MAIN, &key_alarm_off},
            {3, 0, 0, KB_SOFT4, SCREEN_EARTH_MAIN, &key_alarm_off},
        };
        for (auto &c : cases) {
            p_state.prm_loop.iv_function = c.function;
            p_state.limit_enable = c.limits;
            p_state.limit_enable2 = c.limits2;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_SETTINGS), 0);
            // Only the page that function 5 leads to is checked, not its key image.
            if (c.function != 5) {
                EXPECT_EQ(pages_softkey_image(LOOP_KEY_SETTINGS), c.key3) << c.function;
            }
            key(c.kb);
            EXPECT_EQ(screen(), c.want) << c.function << " key " << (int)c.kb;
        }
    });
}

// ---- lead compensation

// Page 23 after a lead measurement that found pe, n, l with the co-processor's words.
void measured(float pe, float n, float l, int32_t error = 0, int32_t warning = 0) {
    // The result buffer is raw bytes, so the lead readings are copied in as a res_cont.
    res_cont r{};
    r.rcomppe = pe, r.rcompn = n, r.rcompl = l;
    r.error = error, r.warning = warning;
    memcpy(p_state.result, &r, sizeof r);
    // A set msr_done is what lets OK accept the readings; without it OK keeps the page open.
    p_state.msr_done = 1;
}

TEST_F(loop_pages_test, ok_keeps_plausible_leads_and_switches_the_compensation_off_for_others) {
    pages_run(*this, [] {
        // The leads are kept only without an error or warning word and with every value finite and
        // below 2.5 in magnitude. For example, 2.4, 0.1, 2.4 is kept, while 2.5 on any single
        // lead, -2.6 or NaN switches the compensation off.
        struct { float pe, n, l; int32_t error, warning; bool kept; } cases[] = {
            {1.0f, 1.0f, 3.0f, 0, 0, false},   // L too high
            {2.4f, 0.1f, 2.4f, 0, 0, true},    // each below 2.5, PE + L 4.8
            {2.49f, 0.1f, 2.6f, 0, 0, false},
            {2.5f, 0.1f, 0.1f, 0, 0, false},   // 2.5 is not below 2.5
            {0.1f, 2.5f, 0.1f, 0, 0, false},
            {0.1f, 0.1f, 2.5f, 0, 0, false},
            {0.2f, 2.4f, 0.2f, 0, 0, true},    // N is not in the sum
            {0.2f, 0.1f, 0.2f, 1, 0, false},   // the co-processor's error
            {0.2f, 0.1f, 0.2f, 0, 4, false},   // or warning
            {-2.6f, 0.1f, 0.2f, 0, 0, false},  // magnitudes
            {NAN, 0.1f, 0.2f, 0, 0, false},
        };
        for (auto &c : cases) {
            p_state.rotary_code = 31;
            // Bits 3 and 4 (0x18) are the compensation bits this page sets or clears; bit 0 is set
            // too, to show the page leaves it alone.
            p_state.lead_enable = 1 << 4 | 1 << 3 | 1;
            // Values distinct from every case's readings show whether OK overwrote the stored
            // leads or left them.
            const float before[3] = {0.11f, 0.12f, 0.13f};
            memcpy(p_state.loopcmp, before, sizeof before);
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_LEADS), 0);
            measured(c.pe, c.n, c.l, c.error, c.warning);
            key(KB_OK);
            EXPECT_EQ(screen(), SCREEN_LOOP_MAIN) << c.pe;
            // Both compensation bits are set or both are cleared, never one alone.
            EXPECT_EQ((p_state.lead_enable & 0x18) != 0, c.kept) << c.pe << " " << c.n << " " << c.l;
            EXPECT_EQ(p_state.lead_enable & 0x18, c.kept ? 0x18 : 0) << "both bits together";
            EXPECT_EQ(p_state.lead_enable & 1, 1) << "the continuity bit is not the page's";
            EXPECT_FLOAT_EQ(p_state.loopcmp[0], c.kept ? c.pe : before[0]);
            EXPECT_FLOAT_EQ(p_state.loopcmp[1], c.kept ? c.n : before[1]);
            EXPECT_FLOAT_EQ(p_state.loopcmp[2], c.kept ? c.l : before[2]);
        }
    });
}

TEST_F(loop_pages_test, opening_with_the_compensation_off_counts_each_lead_as_0_03_ohm) {
    pages_run(*this, [] {
        struct { uint8_t enable; float want; const char *shown; } cases[] = {
            {0, 0.03f, " 0.030"}, {1 << 3, 0.03f, " 0.030"}, {1 << 4, 0.2f, " 0.200"}};
        for (auto &c : cases) {
            p_state.lead_enable = c.enable;
            for (float &v : p_state.loopcmp)
                v = 0.2f;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_LEADS), 0);
            for (int i = 0; i < 3; i++) {
                EXPECT_FLOAT_EQ(p_state.loopcmp[i], c.want) << (int)c.enable;
                EXPECT_EQ(pages_label(LEAD_VALUE_FIRST + i), c.shown) << (int)c.enable;
            }
            // Opening the page clears any earlier measurement, so OK right after opening has
            // nothing to accept.
            EXPECT_EQ(p_state.msr_done, 0);
            key(KB_OK);
            EXPECT_EQ(screen(), SCREEN_LOOP_LEADS) << "OK needs a measurement";
        }
    });
}

TEST_F(loop_pages_test, a_voltage_on_the_leads_refuses_the_measurement_with_its_message) {
    pages_run(*this, [] {
        struct { float lpe_mean, lpe_rms, npe_mean, npe_rms; uint16_t lpe_code, npe_code;
                 int16_t message; } cases[] = {
            {-13, 0.5f, 0, 0, VOLT_CODE_DC, VOLT_CODE_AC, 44},   // DC: the mean's magnitude
            {0, 13, 0, 0, VOLT_CODE_AC, VOLT_CODE_AC, 44},
            {0, 0, 0, 13, VOLT_CODE_AC, VOLT_CODE_AC, 45},
            {0, 0, 13, 0.2f, VOLT_CODE_AC, VOLT_CODE_DC, 45},
            {0, 12.5f, 0, 12.5f, VOLT_CODE_AC, VOLT_CODE_AC, 0},  // up to 12.5 V allowed
            {-20, 0, 0, 0, VOLT_CODE_AC, VOLT_CODE_AC, 0},        // an AC reading's mean is not used
        };
        for (auto &c : cases) {
            healthy(&p_state);
            p_state.res_volt.vlpe_moy = c.lpe_mean, p_state.res_volt.vlpe_rms = c.lpe_rms;
            p_state.res_volt.vnpe_moy = c.npe_mean, p_state.res_volt.vnpe_rms = c.npe_rms;
            p_state.res_volt.vlpe_acdc = c.lpe_code, p_state.res_volt.vnpe_acdc = c.npe_code;
            // Pending flag and message are reset for each case, so a result left by the last case
            // cannot pass as this one's.
            p_state.lead_comp_pending = 0;
            p_state.error_msg = 0;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_LEADS), 0);
            key(KB_TEST);
            EXPECT_EQ(p_state.error_msg, c.message) << c.lpe_rms << " " << c.npe_rms;
            // A refusal asks for no measurement, leaves the sequencer monitoring and shows the
            // message as an overlay; OK then closes it and stays on the lead page.
            if (c.message) {
                EXPECT_EQ(p_state.lead_comp_pending, 0u) << "no measurement";
                EXPECT_EQ(p_state.seq_state, seq::monitoring);
                EXPECT_EQ(p_ctx.modal_mode, GUI_MODAL_OVERLAY);
                key(KB_OK);
                EXPECT_EQ(p_state.error_msg, 0) << "OK closes the message";
                EXPECT_EQ(p_ctx.modal_mode, GUI_MODAL_NONE);
                EXPECT_EQ(screen(), SCREEN_LOOP_LEADS);
            } else {
                EXPECT_EQ(p_state.lead_comp_pending, 1u);
                EXPECT_NE(p_state.seq_state, seq::monitoring) << "the measurement was asked for";
            }
        }
    });
}

TEST_F(loop_pages_test, test_without_voltage_data_does_nothing) {
    pages_run(*this, [] {
        healthy(&p_state);
        // FRESH_VOLT_SHOWN is dropped, so there is no voltage block to judge the leads by.
        p_state.data_fresh = FRESH_R8C;
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_LEADS), 0);
        key(KB_TEST);
        EXPECT_EQ(p_state.lead_comp_pending, 0u);
        EXPECT_EQ(p_state.seq_state, seq::monitoring);
    });
}

// ---- limits

// Page 27 with the loop limit mode, slot and test current given.
void open_limits(uint8_t mode, float slot_value, int16_t current) {
    // The mode is shifted into bits 5 and 6; a cast keeps it within one byte.
    p_state.limit_enable = (uint8_t)(mode << 5);
    // Modes 1 to 3 own slots 0 to 2, and mode 0 writes no slot.
    if (mode >= 1 && mode <= 3)
        p_state.setup_values.loop_limits[mode - 1] = slot_value;
    p_state.prm_loop.iv_current = current;
    // A current of 0 is TRIP, paired with function 1 as storing TRIP does on the current page.
    p_state.prm_loop.iv_function = current == 0 ? 1 : 0;
    ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_LIMITS), 0);
}

TEST_F(loop_pages_test, the_impedance_limit_wraps_at_its_maximum_by_keys) {
    pages_run(*this, [] {
        open_limits(1, 400, 0);
        // With TRIP the impedance maximum is 400, and the cursor starts on the first digit.
        EXPECT_STREQ(limit_page_state.text, "400.00");
        key(KB_RIGHT);  // from the mode list to the value
        ASSERT_EQ(gui_state.focused_id, PAGE_EDIT);
        struct { uint8_t kb; const char *text; float value; } steps[] = {
            {KB_UP, "000.00", 0},      // first digit 4 -> 5: past 400, to 0
            {KB_DOWN, "400.00", 400},  // first digit 0 -> 9: past 400, to the maximum
            {KB_RIGHT, "400.00", 400},
            {KB_DOWN, "399.00", 399},  // second digit 0 -> 9: past 400, to 399
            {KB_DOWN, "389.00", 389},
            {KB_UP, "399.00", 399},
            {KB_UP, "309.00", 309},    // 9 -> 0
        };
        for (auto &s : steps) {
            key(s.kb);
            EXPECT_STREQ(limit_page_state.text, s.text) << (int)s.kb;
            // The active limit follows every arrow at once, while the stored slot changes only on
            // OK.
            EXPECT_FLOAT_EQ(p_state.loop_alarm, s.value) << "the arrows set the active limit";
        }
        EXPECT_EQ(p_state.setup_values.loop_limits[0], 400) << "the memory waits for OK";
        key(KB_OK);
        EXPECT_EQ(p_state.setup_values.loop_limits[0], 309);
        // OK also records mode 1 as the loop's limit choice and returns to the settings page.
        EXPECT_EQ(p_state.setup_values.loop_limit_choice, 1);
        EXPECT_EQ(screen(), SCREEN_LOOP_SETTINGS);
    });
}

TEST_F(loop_pages_test, limit_texts_keep_to_six_characters_whatever_the_setup_holds) {
    pages_run(*this, [] {
        struct { uint8_t mode; float stored; int16_t current; const char *text; float value;
                 int32_t unit; } cases[] = {
            {1, 4000, 12, "4000.0", 4000, 0},      // a low test current allows 4000 ohm
            {1, 1e9f, 12, "4000.0", 4000, 0},
            {1, 1e9f, 0, "400.00", 400, 0},
            {1, -5, 0, "000.00", 0, 0},
            {1, NAN, 0, "000.00", 0, 0},
            {1, 0.4f, 0, "000.40", 0.4f, 0},
            {1, 12.34f, 6, "0012.3", 12.34f, 0},
            {2, 1e9f, 0, "999.99", 999990, 1},
            {2, 1500, 0, "001.50", 1500, 1},       // 1500 A as kA
            {2, 999.999f, 0, "001.00", 999.999f, 1},  // would round to 1000.00 A
            {2, 250, 12, "250.00", 250, 0},
            {2, -1, 12, "000.00", 0, 0},
        };
        for (auto &c : cases) {
            open_limits(c.mode, c.stored, c.current);
            EXPECT_STREQ(limit_page_state.text, c.text) << c.stored;
            // Each case, however large or odd the stored value, yields at most six characters.
            EXPECT_LE(strlen(limit_page_state.text), 6u);
            EXPECT_FLOAT_EQ(limit_page_state.value, c.value) << c.stored;
            if (c.mode == 2) {
                EXPECT_EQ(limit_page_state.unit, c.unit) << c.stored;
            }
            if (c.mode == 1) {
                // Opening the page in mode 1 loads the shown value into the active limit at once,
                // before any key.
                EXPECT_FLOAT_EQ(p_state.loop_alarm, c.value) << "opening mode 1 sets the limit";
            }
        }
    });
}

TEST_F(loop_pages_test, the_current_limit_in_ka_is_stored_in_amperes) {
    pages_run(*this, [] {
        open_limits(2, 2500, 0);
        EXPECT_STREQ(limit_page_state.text, "002.50");
        // Unit 1 is kA: 2500 A is shown divided by 1000, and OK multiplies it back, storing 2500
        // in slot 1 with mode 2 in bits 5 and 6.
        EXPECT_EQ(limit_page_state.unit, 1);
        key(KB_OK);
        EXPECT_FLOAT_EQ(p_state.setup_values.loop_limits[1], 2500);
        EXPECT_FLOAT_EQ(p_state.loop_alarm, 2500);
        EXPECT_EQ(p_state.limit_enable >> 5 & 3, 2);

        // Switching the unit back to A by its radio list keeps the text's number in A.
        open_limits(2, 2500, 0);
        // One RIGHT reaches the unit list, where DOWN picks A; the text is kept as typed, so OK
        // then stores 2.5 A.
        keys({KB_RIGHT, KB_DOWN});
        EXPECT_EQ(limit_page_state.unit, 0);
        EXPECT_STREQ(limit_page_state.text, "002.50");
        key(KB_OK);
        EXPECT_FLOAT_EQ(p_state.setup_values.loop_limits[1], 2.5f);

        // A value typed down below 1000 A under kA is shown, and kept, in A.
        open_limits(2, 1500, 0);
        // A second RIGHT moves on from the unit list to the value, as the focus check confirms.
        keys({KB_RIGHT, KB_RIGHT});
        ASSERT_EQ(gui_state.focused_id, PAGE_EDIT);
        // Two more RIGHTs put the cursor on the third digit, and DOWN turns its 1 to 0. That
        // leaves 0.50 kA, which is 500 A, below 1000 A, so the page switches to A and shows
        // "500.00".
        keys({KB_RIGHT, KB_RIGHT, KB_DOWN});  // "001.50" -> "000.50" kA
        EXPECT_STREQ(limit_page_state.text, "500.00");
        EXPECT_EQ(limit_page_state.unit, 0);
        key(KB_OK);
        EXPECT_FLOAT_EQ(p_state.setup_values.loop_limits[1], 500) << "not 500 kA";
    });
}

TEST_F(loop_pages_test, an_impedance_limit_typed_here_fails_the_next_test_above_it) {
    pages_run(*this, [] {
        open_limits(1, 0, 0);
        // The four RIGHTs reach the first digit after the point, and four UPs turn its 0 into 4,
        // giving 0.40 ohm.
        keys({KB_RIGHT, KB_RIGHT, KB_RIGHT, KB_RIGHT});  // the cursor past the point
        keys({KB_UP, KB_UP, KB_UP, KB_UP});
        ASSERT_STREQ(limit_page_state.text, "000.40");
        key(KB_OK);
        EXPECT_FLOAT_EQ(p_state.setup_values.loop_limits[0], 0.4f);
        p_state.setup_values.bip_flag = 0;
        // With iUref 0 the ik is left as measured, and the judgement compares zlpe 0.5 against the
        // 0.4 limit.
        p_state.res_volt.vln_rms = 230;
        p_state.iUref = 0;
        // The alarm output is set to 0 first, so the indicator command checked later comes from
        // this judgement.
        mgr_alarm_output(0);
        // Tones are counted before the measurement so that only beeps caused by this judgement are
        // counted.
        int before = pages_tones();
        loop_high_fill_record(&p_ctx);
        res_loop r{};
        r.zlpe = r.rlpe = 0.5f;
        r.ik = 460;
        memcpy(p_state.result, &r, sizeof r);
        loop_high_compute(&p_ctx);
        EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_FAIL);
        EXPECT_EQ(p_state.board_cmd, INDICATOR_ALARM_ON);
        EXPECT_EQ(pages_tones() - before, 1) << "one beep";
    });
}

// Page 27 with the device option's list, as the rotary switch installs it.
void open_device_limits(int32_t time, int32_t kind, uint32_t rating) {
    pdt_choose_device(time, kind, rating);
    p_state.device_option = 1;
    // The widget list for page 27 is shared screen state, so each user of the device list must put
    // loop_limits_list back before the next case.
    gui_set_widget_list(SCREEN_LOOP_LIMITS, mgr_rcdb_list_27, MGR_RCDB_27_COUNT);
    // Mode 3 reads the chosen device; its slot value of 0 is not what the page shows.
    open_limits(3, 0, 0);
}

TEST_F(loop_pages_test, the_device_mode_shows_the_minimum_fault_current_on_soft_key_1) {
    pages_run(*this, [] {
        struct { int32_t time, kind; uint32_t rating; const char *caption; const gui_image *key;
                 float current; } cases[] = {
            {2, 0, 16, " 107.0", &key_fuse_a, 107},    // 0.4 s gG 16 A
            {0, 3, 100, " 2000", &key_fuse_a, 2000},   // 0.1 s D 100 A
            {3, 0, 1000, " 9.50 ", &key_fuse_ka, 9500},  // 5 s gG 1000 A
        };
        for (auto &c : cases) {
            open_device_limits(c.time, c.kind, c.rating);
            EXPECT_EQ(pages_caption(LOOP_KEY_CURRENT), c.caption) << c.rating;
            EXPECT_EQ(pages_softkey_image(LOOP_KEY_CURRENT), c.key) << c.rating;
            // The active limit in device mode is the device's minimum fault current.
            EXPECT_FLOAT_EQ(p_state.loop_alarm, c.current);
            EXPECT_FLOAT_EQ(pdt_min_current(&p_state), c.current);
        }
        key(KB_SOFT1);
        EXPECT_EQ(screen(), 136) << "the device choice";
        // After soft key 1, the choice is mode 3 and slot 2 holds the last device's 9500 A.
        EXPECT_EQ(p_state.setup_values.loop_limit_choice, 3);
        EXPECT_FLOAT_EQ(p_state.setup_values.loop_limits[2], 9500);
        key(KB_SOFT4);
        EXPECT_EQ(screen(), SCREEN_LOOP_LIMITS) << "and back";
        gui_set_widget_list(SCREEN_LOOP_LIMITS, loop_limits_list, loop_limits_count);
    });
}

TEST_F(loop_pages_test, the_switch_at_the_loop_gives_page_27_the_device_list_with_the_option) {
    pages_run(*this, [] {
        struct { uint8_t option, position; bool device_list; } cases[] = {
            {0, 31, false}, {1, 32, false}, {1, 31, true}};
        for (auto &c : cases) {
            // The loop list is restored before each event, so only the event itself can install
            // the device list.
            gui_set_widget_list(SCREEN_LOOP_LIMITS, loop_limits_list, loop_limits_count);
            p_state.device_option = c.option;
            backlight_on = 1;
            // The switch position goes to the manager's event handler as a press. The device list
            // appears only with the option set and the switch at 31.
            mgr_event(&p_ctx, c.position, GUI_EV_PRESS, 0);
            EXPECT_EQ(gui_screens[SCREEN_LOOP_LIMITS].widgets == mgr_rcdb_list_27, c.device_list)
                << "option " << (int)c.option << " position " << (int)c.position;
        }
        gui_set_widget_list(SCREEN_LOOP_LIMITS, loop_limits_list, loop_limits_count);
    });
}

TEST_F(loop_pages_test, an_earth_limit_leaves_the_loop_limit_as_it_was_also_after_a_restart) {
    pages_run(*this, [] {
        p_state.setup_values.loop_limits[0] = 1.5f;
        p_state.setup_values.loop_limit_choice = 1;
        p_state.loop_alarm = 1.5f;
        // Loop mode 1 with a 1.5 ohm limit is set, so the case can check that choosing an earth
        // limit leaves it alone.
        p_state.limit_enable = 1 << 5;
        // The earth threshold is kept apart from the loop slots and shows as "005.00" once mode 1
        // is picked.
        p_state.loopZAseuil = 5.0f;
        p_state.prm_loop.iv_current = 0;
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_EARTH_LIMITS), 0);
        EXPECT_EQ(limit_page_state.mode, 0);
        // DOWN moves the earth mode list from 0 to 1.
        keys({KB_DOWN});  // mode 1, resistance
        EXPECT_EQ(limit_page_state.mode, 1);
        EXPECT_STREQ(limit_page_state.text, "005.00");
        key(KB_OK);
        EXPECT_EQ(earth_limit_mode(&p_state), 1);
        EXPECT_FLOAT_EQ(p_state.loopZAseuil, 5.0f);
        EXPECT_EQ(loop_limit_mode(&p_state), 1) << "the loop's mode";
        EXPECT_FLOAT_EQ(p_state.loop_alarm, 1.5f);
        EXPECT_EQ(p_state.setup_values.loop_limit_choice, 1);
        EXPECT_FLOAT_EQ(p_state.setup_values.loop_limits[0], 1.5f);
        // Slot 1 stays at 0 from the fixture, so the earth page wrote into no loop slot.
        EXPECT_FLOAT_EQ(p_state.setup_values.loop_limits[1], 0) << "no loop slot written";

        // The restart: the setup image packed, the state rebuilt from it.
        setup_pack_measure(&p_state);
        setup_pack_general(&setup_live, &p_state.setup_values);
        // Flags and limits are cleared, so every value checked after unpacking came from the
        // packed image.
        p_state.limit_enable = p_state.limit_enable2 = 0;
        p_state.loop_alarm = p_state.loopZAseuil = 0;
        setup_unpack_general(&p_state.setup_values);
        setup_unpack_measure(&p_state, 0);
        EXPECT_EQ(loop_limit_mode(&p_state), 1);
        EXPECT_FLOAT_EQ(p_state.loop_alarm, 1.5f) << "the loop is judged against its own limit";
        EXPECT_EQ(earth_limit_mode(&p_state), 1);
        EXPECT_FLOAT_EQ(p_state.loopZAseuil, 5.0f);
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_LIMITS), 0);
        EXPECT_EQ(limit_page_state.mode, 1);
        EXPECT_STREQ(limit_page_state.text, "001.50");
    });
}

TEST_F(loop_pages_test, the_earth_page_scales_only_a_current_by_its_unit) {
    pages_run(*this, [] {
        struct { uint8_t mode; float stored; const char *text; float kept; } cases[] = {
            {1, 20, "020.00", 20},
            {2, 2000, "002.00", 2000},
            {2, 50, "050.00", 50},
        };
        for (auto &c : cases) {
            // The earth mode is split: its low bit goes into bit 7 of limit_enable and its high
            // bit into bit 0 of limit_enable2.
            p_state.limit_enable = (uint8_t)((c.mode & 1) << 7);
            p_state.limit_enable2 = (uint8_t)(c.mode >> 1);
            p_state.loopZAseuil = c.stored;
            p_state.prm_loop.iv_current = 0;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_EARTH_LIMITS), 0);
            EXPECT_STREQ(limit_page_state.text, c.text) << c.stored;
            key(KB_OK);
            EXPECT_FLOAT_EQ(p_state.loopZAseuil, c.kept) << c.stored;
            EXPECT_EQ(earth_limit_mode(&p_state), c.mode);
        }
    });
}

}  // namespace
}  // namespace korvex
