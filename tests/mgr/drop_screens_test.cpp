// The voltage-drop screens driven by keys on the board with the displays: the reference and
// the drop measured through screens 128, 129 and 130 with the co-processor's blocks handed in
// as the descriptor events bring them, the reference choice, the settings and limit pages,
// and the record views.
#include <cmath>
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "measure/line/drop_result.h"
#include "measure/line/drop_screens.h"
#include "measure/line/line_result.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_pretest.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/pdt_table.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "outside.h"
#include "pages_test_util.h"
#include "pdt_test_util.h"
#include "storage/setup/setup.h"
#include "fs/vfs.h"
#include "gui/gui_widget.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using drop_screens_test = pages_fixture;

void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }
void test_pressed() { gui_dispatch(&p_ctx, KB_TEST, GUI_EV_PRESS, 0); }
int32_t screen() { return gui_state.screen; }

// A caption with its blanks taken away ("" for a blank caption).
std::string trimmed(std::string c) {
    size_t a = c.find_first_not_of(' '), b = c.find_last_not_of(' ');
    return a == std::string::npos ? "" : c.substr(a, b - a + 1);
}

// A healthy 230 V, 50 Hz socket at the line position with the voltage-drop screens, monitoring
// with a fresh voltage block; the co-processor's blocks go to a file standing in for /dev/mem.
void line_position() {
    mgr_state *s = &p_state;
    pages_healthy_supply(s);
    s->data_fresh = FRESH_R8C | FRESH_VOLT_SHOWN;
    s->seq_state = seq::monitoring;
    s->res_msrd.msr_status = 1;
    s->mains_range = MAINS_220_230;
    s->rotary_code = ROTARY_LINE;
    s->drop_option = s->device_option = 1;
    s->setup_values.zidv_toggle = 1;
    s->setup_values.drop_zref_mode = ZREF_MEASURED;
    drop_zref = 0;
    s->mem_fd = open("/mnt/mem", OPEN_WRITE | OPEN_CREATE);
    ASSERT_GE(s->mem_fd, 0);
    p_ctx.working = 1u << s->mem_fd;
}

void fd_event() { gui_dispatch(&p_ctx, 0, GUI_EV_FD, 0); }

// The co-processor ends the measurement with the loop block of a line of z ohm (or an error),
// then monitoring brings the next voltage block, which puts the result into the record.
void measured(float z, int32_t error = 0) {
    res_loop r{};
    r.zln = r.rln = z;
    r.ik = 230 / z;
    r.error = error;
    memcpy(p_state.result, &r, sizeof r);
    p_state.seq_state = seq::measuring;
    p_state.res_msrd.msr_status = 0;
    p_state.data_fresh |= FRESH_LOOP;
    fd_event();
    p_state.res_msrd.msr_status = 1;
    p_state.data_fresh |= FRESH_VOLT_NEW;
    fd_event();
}

void drop_limit(bool on, float limit) {
    p_state.limit_enable2 = on ? 1u << 3 : 0;
    p_state.dropAlarm = limit;
}


// From the main screen: a reference of z measured on 129, then soft key 2 twice to keep it.
void store_reference(float z) {
    ASSERT_EQ(screen(), SCREEN_DROP_MAIN);
    while (p_state.setup_values.drop_zref_mode != ZREF_MEASURED)
        key(KB_SOFT2);
    key(KB_TEST);
    ASSERT_EQ(screen(), SCREEN_DROP_ZREF);
    measured(z);
    key(KB_SOFT2);
    key(KB_SOFT2);
    ASSERT_EQ(p_state.setup_values.drop_zref_mode, ZREF_STORED);
    key(KB_OK);
    ASSERT_EQ(screen(), SCREEN_DROP_MAIN);
}

TEST_F(drop_screens_test, a_drop_measured_by_hand_against_a_stored_reference) {
    pages_run(*this, [] {
        line_position();
        pdt_choose_device(2, 0, 16);  // 0.4 s, gG, 16 A
        p_state.setup_values.fuse_in -= 1;  // the rating below until page 136 chooses
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_MAIN), 0);

        // The device on page 136, reached from the settings page, which it returns to.
        key(KB_SOFT3);
        ASSERT_EQ(screen(), SCREEN_DROP_SETTINGS);
        key(KB_SOFT1);
        ASSERT_EQ(screen(), 136);
        key(KB_RIGHT);
        key(KB_RIGHT);  // the rating column
        key(KB_DOWN);
        key(KB_OK);
        ASSERT_EQ(screen(), SCREEN_DROP_SETTINGS);
        EXPECT_EQ(pages_caption(1), " 16 A");
        key(KB_SOFT4);
        ASSERT_EQ(screen(), SCREEN_DROP_MAIN);
        EXPECT_FLOAT_EQ(p_state.prm_loop.iv_in, 16.0f);

        // The reference at the origin: 0.40 ohm, kept by soft key 2 twice.
        key(KB_TEST);
        ASSERT_EQ(screen(), SCREEN_DROP_ZREF) << "no reference chosen: TEST measures one";
        EXPECT_EQ(pages_record_at<int32_t>(96), DROP_ZREF_TYPE);
        EXPECT_EQ(trimmed(pages_caption(2)), "") << "no reference yet";
        EXPECT_EQ(pages_softkey_image(2), &key_zref_off);
        measured(0.40f);
        EXPECT_EQ(pages_label(210), " 0.400");
        EXPECT_EQ(pages_label(213), "   575") << "Ik";
        EXPECT_EQ(p_state.msr_done, 1);
        EXPECT_FLOAT_EQ(pages_record_at<float>(388), 0.40f) << "the record keeps the loop block";
        EXPECT_EQ(pages_record_at<uint8_t>(614), MARK_PASS) << "a reference is never judged";
        EXPECT_TRUE(pages_shown(DROP_HINT_ZREF));
        key(KB_SOFT2);
        EXPECT_EQ(p_state.setup_values.drop_zref_mode, ZREF_ZERO);
        EXPECT_EQ(pages_caption(2), " 0.000");
        key(KB_SOFT2);
        EXPECT_EQ(p_state.setup_values.drop_zref_mode, ZREF_STORED);
        EXPECT_FLOAT_EQ(drop_zref, 0.40f);
        EXPECT_EQ(pages_caption(2), " 0.400");
        EXPECT_EQ(pages_softkey_image(2), &key_zref);
        EXPECT_TRUE(pages_shown(DROP_HINT_LEADS));
        EXPECT_FALSE(pages_shown(DROP_HINT_ZREF));

        // The line at the end: 0.90 ohm against a 3.00 % limit fails and beeps (bipFlg 0).
        drop_limit(true, 3.0f);
        p_state.setup_values.bip_flag = 0;
        int before = pages_tones();
        key(KB_TEST);
        ASSERT_EQ(screen(), SCREEN_DROP_RESULT) << "a reference chosen: TEST measures the drop";
        EXPECT_EQ(p_state.prm_loop.iv_dropout_meas, 1);
        EXPECT_EQ(pages_caption(1), "3.00%");
        measured(0.90f);
        EXPECT_EQ(pages_label(213), "  3.48 ");
        EXPECT_EQ(pages_label(210), " 0.400");
        EXPECT_EQ(pages_label(211), " 0.900");
        EXPECT_EQ(pages_label(212), " 16.00");
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), &icon_alarm);
        EXPECT_EQ(pages_record_at<uint8_t>(614), MARK_FAIL);
        EXPECT_EQ(pages_tones() - before, 1);
        EXPECT_EQ(pages_record_at<int32_t>(96), DROP_TYPE);
        const float want[] = {3.478261f, 0.40f, 0.90f, 16.0f, 230.0f};
        for (int i = 0; i < 5; i++)
            EXPECT_FLOAT_EQ(pages_record_at<float>(380 + 4 * i), want[i]) << "record offset " << 380 + 4 * i;
        EXPECT_TRUE(pages_shown(LOOP_WIDGET_ARROWS));

        // The limit off: the same drop passes without a tone.
        drop_limit(false, 3.0f);
        before = pages_tones();
        key(KB_TEST);
        ASSERT_EQ(screen(), SCREEN_DROP_RESULT);
        measured(0.90f);
        EXPECT_EQ(pages_label(213), "  3.48 ");
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), &icon_pass);
        EXPECT_EQ(pages_record_at<uint8_t>(614), MARK_PASS);
        EXPECT_EQ(pages_tones() - before, 0);
    });
}

TEST_F(drop_screens_test, a_line_below_its_reference_fails_by_the_magnitude_of_its_drop) {
    pages_run(*this, [] {
        line_position();
        pdt_choose_device(2, 0, 16);  // 0.4 s, gG, 16 A
        drop_limit(true, 3.0f);
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_MAIN), 0);
        store_reference(0.90f);
        EXPECT_FLOAT_EQ(drop_zref, 0.90f);
        key(KB_TEST);
        ASSERT_EQ(screen(), SCREEN_DROP_RESULT);
        measured(0.40f);
        EXPECT_EQ(pages_label(213), "  -3.48 ");
        EXPECT_EQ(pages_label(210), " 0.900");
        EXPECT_EQ(pages_label(211), " 0.400");
        EXPECT_EQ(pages_record_at<uint8_t>(614), MARK_FAIL);
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), &icon_alarm);
    });
}

TEST_F(drop_screens_test, a_reference_with_an_error_is_never_kept) {
    pages_run(*this, [] {
        line_position();
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_MAIN), 0);
        store_reference(0.40f);
        key(KB_SOFT2);  // 2 -> 0: measure a new one
        key(KB_TEST);
        ASSERT_EQ(screen(), SCREEN_DROP_ZREF);
        measured(0.75f, 1 << 3);
        EXPECT_EQ(p_state.error_msg, 128);
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), &icon_no_result);
        key(KB_SOFT2);
        key(KB_SOFT2);
        EXPECT_NE(drop_zref, 0.75f) << "the erroneous reading never becomes the reference";
    });
}

TEST_F(drop_screens_test, soft_key_2_of_the_main_screen_cycles_the_reference_choice) {
    pages_run(*this, [] {
        line_position();
        struct {
            float stored;
            uint8_t modes[3];
            const char *captions[3];
        } cases[] = {
            {0.40f, {1, 2, 0}, {"0.000", "0.400", ""}},
            {0.0f, {1, 0, 1}, {"0.000", "", "0.000"}},
        };
        for (auto &c : cases) {
            drop_zref = c.stored;
            p_state.setup_values.drop_zref_mode = ZREF_MEASURED;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_MAIN), 0);
            EXPECT_EQ(pages_softkey_image(2), &key_zref_off);
            for (int i = 0; i < 3; i++) {
                key(KB_SOFT2);
                EXPECT_EQ(p_state.setup_values.drop_zref_mode, c.modes[i]) << c.stored << " " << i;
                EXPECT_EQ(trimmed(pages_caption(2)), c.captions[i]) << c.stored << " " << i;
                EXPECT_EQ(pages_softkey_image(2), c.modes[i] ? &key_zref : &key_zref_off);
            }
        }
        // Soft key 1 goes back to the line screen for good.
        key(KB_SOFT1);
        EXPECT_EQ(screen(), SCREEN_LINE_MAIN);
        EXPECT_EQ(p_state.setup_values.zidv_toggle, 0);
    });
}

TEST_F(drop_screens_test, test_on_the_main_screen_needs_fresh_voltages_and_a_passed_pre_test) {
    pages_run(*this, [] {
        line_position();
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_MAIN), 0);
        p_state.data_fresh = FRESH_R8C;  // no voltage block since monitoring started
        key(KB_TEST);
        EXPECT_EQ(screen(), GUI_SCREEN_ERROR);
        EXPECT_EQ(p_ctx.return_screen, SCREEN_DROP_MAIN);

        line_position();
        p_state.res_volt.warning = VOLT_WARN_PE;  // two-wire on the press, the test still runs
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_MAIN), 0);
        p_state.setup_values.drop_zref_mode = ZREF_ZERO;
        test_pressed();
        key(KB_TEST);
        EXPECT_EQ(screen(), SCREEN_DROP_RESULT);
    });
}

TEST_F(drop_screens_test, the_limit_page_steps_a_quarter_percent_and_wraps_at_40) {
    pages_run(*this, [] {
        line_position();
        struct {
            float limit;
            const char *text, *key;
        } openings[] = {
            {5.5f, "05.50", "5.50%"}, {40.0f, "40.00", "40.00%"}, {0.0f, "00.00", "0.00%"},
            // limits no validation checked
            {1e9f, "40.00", "40.00%"}, {-3.0f, "00.00", "0.00%"}, {NAN, "00.00", "0.00%"},
        };
        for (auto &c : openings) {
            drop_limit(true, c.limit);
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_LIMIT), 0);
            EXPECT_STREQ(drop_limit_state.text, c.text) << c.limit;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_MAIN), 0);
            EXPECT_EQ(pages_caption(1), c.key) << "bounded on soft key 1 too";
        }

        // Up and down on the value, from no limit chosen.
        drop_limit(false, 39.75f);
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_SETTINGS), 0);
        EXPECT_EQ(pages_softkey_image(3), &key_alarm_off);
        key(KB_SOFT3);
        ASSERT_EQ(screen(), SCREEN_DROP_LIMIT);
        EXPECT_FALSE(pages_shown(PAGE_EDIT));
        key(KB_DOWN);  // the list: the limit, and on to its value
        EXPECT_EQ(drop_limit_state.choice, 1);
        EXPECT_TRUE(pages_shown(PAGE_EDIT));
        EXPECT_TRUE(pages_shown(DROP_LIMIT_SIGN));
        const char *steps[] = {"40.00", "00.00", "00.25"};
        for (const char *want : steps) {
            key(KB_UP);
            EXPECT_STREQ(drop_limit_state.text, want);
        }
        const char *downs[] = {"00.00", "40.00", "39.75"};
        for (const char *want : downs) {
            key(KB_DOWN);
            EXPECT_STREQ(drop_limit_state.text, want);
        }
        key(KB_SOFT4);
        ASSERT_EQ(screen(), SCREEN_DROP_SETTINGS);
        EXPECT_FALSE(drop_limit_on(&p_state)) << "soft key 4 keeps nothing";

        key(KB_SOFT3);
        key(KB_DOWN);
        key(KB_DOWN);
        EXPECT_STREQ(drop_limit_state.text, "39.50");
        key(KB_OK);
        ASSERT_EQ(screen(), SCREEN_DROP_SETTINGS);
        EXPECT_TRUE(drop_limit_on(&p_state));
        EXPECT_FLOAT_EQ(p_state.dropAlarm, 39.5f);
        EXPECT_EQ(pages_softkey_image(3), &key_alarm_on);
    });
}

TEST_F(drop_screens_test, the_settings_page_shows_the_devices_rating) {
    pages_run(*this, [] {
        line_position();
        struct {
            uint32_t rating;
            const char *caption;
        } cases[] = {{6, " 6A "}, {16, " 16 A"}, {125, "125 A"}, {1000, "1000A"}};
        for (auto &c : cases) {
            bool found = false;
            for (int32_t list = 0; list < PDT_TIMES * PDT_KINDS && !found; list++) {
                const pdt_list &l = pdt_list_of(list / PDT_KINDS, list % PDT_KINDS);
                for (uint32_t i = 0; i < l.count && !found; i++) {
                    if (l.rows[i].rating != c.rating)
                        continue;
                    p_state.setup_values.fuse_delay = list / PDT_KINDS;
                    p_state.setup_values.fuse_type = list % PDT_KINDS;
                    p_state.setup_values.fuse_in = (int32_t)i;
                    found = true;
                }
            }
            ASSERT_TRUE(found) << c.rating;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_SETTINGS), 0);
            EXPECT_EQ(pages_caption(1), c.caption);
            EXPECT_EQ(pages_softkey_image(1), &key_fuse_in);
        }
        key(KB_SOFT2);
        EXPECT_EQ(screen(), 34) << "the network voltage";
    });
}

// A record as the results memory loads it: stored (label 5).
void stored_record(int32_t type, const float (&values)[5], uint8_t mark, int16_t message = 0) {
    test_record *r = p_state.cur_record;
    memset(r, 0, sizeof *r);
    r->test_type = type;
    r->label = 5;
    r->pass_mark[0] = mark;
    r->error_message = message;
    memcpy(r->results, values, sizeof values);
}

TEST_F(drop_screens_test, the_record_views_show_the_stored_drop_and_load_its_reference) {
    pages_run(*this, [] {
        line_position();
        drop_zref = 0.1f;
        struct {
            float values[5];
            uint8_t mark;
            int16_t message;
            const char *dv, *zref;
            const gui_image *verdict;
            float reference;
        } cases[] = {
            {{3.478261f, 0.4f, 0.9f, 16, 230}, MARK_FAIL, 0, "  3.48 ", " 0.400", &icon_alarm, 0.4f},
            {{-0.0005f, 0.5f, 0.5f, 16, 230}, MARK_PASS, 0, "  0.00 ", " 0.500", &icon_pass, 0.5f},
            // Un 0: not computed, never judged
            {{0, 0.4f, 0.9f, 16, 0}, MARK_NOT_JUDGED, 0, " --.--", " 0.400", &icon_no_result, 0.4f},
            // measured with an error: no values, and its reference is not taken
            {{0, 0.7f, 0.9f, 16, 230}, MARK_NOT_JUDGED, 128, " --.--", " ---.--", &icon_no_result, 0.4f},
        };
        for (auto &c : cases) {
            stored_record(DROP_TYPE, c.values, c.mark, c.message);
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_VIEW_RESULT), 0);
            EXPECT_EQ(pages_label(213), c.dv) << c.values[0];
            if (!c.message) {
                EXPECT_EQ(pages_label(210), c.zref);
            }
            EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), c.verdict) << c.values[0];
            EXPECT_FLOAT_EQ(drop_zref, c.reference) << c.values[0];
        }

        // A reference record: its Zline becomes the reference; left and right lead through 133.
        const float zref_block[5] = {575, 0, 0.45f, 0.45f, 0};
        stored_record(DROP_ZREF_TYPE, zref_block, MARK_PASS);
        p_state.setup_values.drop_zref_mode = ZREF_ZERO;
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_VIEW_ZREF), 0);
        EXPECT_FLOAT_EQ(drop_zref, 0.45f);
        EXPECT_EQ(pages_label(210), " 0.450");
        EXPECT_EQ(pages_caption(2), " 0.450");
        key(KB_RIGHT);
        ASSERT_EQ(screen(), SCREEN_DROP_VIEW_VOLTAGES);
        key(KB_LEFT);
        EXPECT_EQ(screen(), SCREEN_DROP_VIEW_ZREF) << "a reference record's view";
        const float drop_block[5] = {1, 0.4f, 0.5f, 16, 230};
        stored_record(DROP_TYPE, drop_block, MARK_PASS);
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_VIEW_VOLTAGES), 0);
        key(KB_RIGHT);
        EXPECT_EQ(screen(), SCREEN_DROP_VIEW_RESULT);
        key(KB_TEST);
        EXPECT_EQ(screen(), SCREEN_DROP_MAIN) << "TEST on a stored record: the main screen";
    });
}

// The large row's name (203, "I" of the reference pages, "dV" of the drop pages) is a fixed
// text of the lists that the measurement pages share with their record views: a view names
// its three small rows and leaves it alone, so the page opened after it still shows it.
TEST_F(drop_screens_test, the_large_rows_name_stays_after_a_record_view) {
    pages_run(*this, [] {
        line_position();
        const float zref_block[5] = {575, 0, 0.45f, 0.45f, 0};
        const float drop_block[5] = {1, 0.4f, 0.5f, 16, 230};
        struct {
            int32_t type;
            const float (&values)[5];
            int32_t view, page;
            const char *name, *row0;
        } cases[] = {
            {DROP_ZREF_TYPE, zref_block, SCREEN_DROP_VIEW_ZREF, SCREEN_DROP_ZREF, "I", "Zref"},
            {DROP_TYPE, drop_block, SCREEN_DROP_VIEW_RESULT, SCREEN_DROP_RESULT, "dV", "Zref"},
        };
        for (auto &c : cases) {
            stored_record(c.type, c.values, MARK_PASS);
            ASSERT_EQ(gui_switch_screen(&p_ctx, c.view), 0);
            EXPECT_EQ(pages_label(203), c.name) << "view " << c.view;
            EXPECT_EQ(pages_label(200), c.row0) << "view " << c.view;
            ASSERT_EQ(gui_switch_screen(&p_ctx, c.page), 0);
            EXPECT_EQ(pages_label(203), c.name) << "page " << c.page << " after view " << c.view;
            ASSERT_EQ(gui_switch_screen(&p_ctx, c.view), 0);
            EXPECT_EQ(pages_label(203), c.name) << "view " << c.view << " again";
        }
    });
}

TEST_F(drop_screens_test, test_on_a_live_drop_view_measures_by_the_reference_choice) {
    pages_run(*this, [] {
        line_position();
        struct {
            uint8_t mode;
            int32_t next;
        } cases[] = {{ZREF_MEASURED, SCREEN_DROP_ZREF}, {ZREF_ZERO, SCREEN_DROP_RESULT},
                     {ZREF_STORED, SCREEN_DROP_RESULT}};
        const float drop_block[5] = {1, 0.4f, 0.5f, 16, 230};
        for (auto &c : cases) {
            stored_record(DROP_TYPE, drop_block, MARK_PASS);
            p_state.cur_record->label = -1;  // just measured, not stored
            p_state.setup_values.drop_zref_mode = c.mode;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_DROP_VIEW_RESULT), 0);
            p_state.seq_state = seq::monitoring;  // the next voltage block has come
            p_state.res_msrd.msr_status = 1;
            p_state.data_fresh |= FRESH_VOLT_SHOWN;
            key(KB_TEST);
            EXPECT_EQ(screen(), c.next) << (int)c.mode;
        }
    });
}

}  // namespace
}  // namespace korvex
