// The line position's settings menu (33), network-voltage page (34) and limit page (35), driven
// by keys on the board with the displays: the limit texts and their clamps, what OK and soft
// key 4 keep, the device limit and its widget list, and where the pages return.
#include <cmath>
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "measure/line/drop_screens.h"
#include "measure/line/line_result.h"
#include "measure/line/line_screens.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_screens.h"
#include "measure/loop/pdt_table.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"
#include "pdt_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using line_pages_test = pages_fixture;

// Keys go to the current page as release events.
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }
void keys(std::initializer_list<uint8_t> kbs) {
    for (uint8_t kb : kbs)
        key(kb);
}
int32_t screen() { return gui_state.screen; }
// Bits 3 and 4 of limit_enable hold the line limit mode: 0 off, 1 impedance, 2 current, 3 device.
int line_mode() { return p_state.limit_enable >> 3 & 3; }

void base_layout() {
    // Undoes the device option and its widget list, which other tests install on page 35.
    p_state.device_option = 0;
    gui_set_widget_list(SCREEN_LINE_LIMITS, loop_limits_list, loop_limits_count);
}

// Page 35 with the line limit mode given and its slot holding value.
void open_limits(uint8_t mode, float value) {
    // Modes 1 to 3 each keep a slot in line_limits at mode - 1; mode 0 writes none. The ASSERT
    // below, inside a void helper, ends only this helper on failure.
    p_state.limit_enable = (uint8_t)(mode << 3);
    if (mode >= 1 && mode <= 3)
        p_state.setup_values.line_limits[mode - 1] = value;
    p_state.setup_values.line_limit_choice = mode;
    p_state.rotary_code = ROTARY_LINE;
    p_ctx.modal_mode = GUI_MODAL_NONE;
    ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_LIMITS), 0);
}

TEST_F(line_pages_test, limit_texts_keep_to_six_characters_whatever_the_setup_holds) {
    pages_run(*this, [] {
        base_layout();
        struct { uint8_t mode; float stored; const char *text; float value; int32_t unit; }
        // Impedance is capped at 400 ohm and current at 999.99 kA; negative and NaN open as 0.
        // 1500 A opens in kA as 001.50 with unit 1, while 999.99 A stays in A.
        cases[] = {
            {1, 400, "400.00", 400, 0},
            {1, 1e9f, "400.00", 400, 0},   // capped at 400 ohm
            {1, -5, "000.00", 0, 0},
            {1, NAN, "000.00", 0, 0},
            {1, 0.4f, "000.40", 0.4f, 0},
            {2, 1500, "001.50", 1500, 1},  // 1500 A in kA
            {2, 999.99f, "999.99", 999.99f, 0},
            {2, 1e9f, "999.99", 999990, 1},
            {2, -1, "000.00", 0, 0},
        };
        for (auto &c : cases) {
            open_limits(c.mode, c.stored);
            EXPECT_STREQ(limit_page_state.text, c.text) << c.stored;
            EXPECT_LE(strlen(limit_page_state.text), 6u);
            EXPECT_FLOAT_EQ(limit_page_state.value, c.value) << c.stored;
            EXPECT_EQ(limit_page_state.unit, c.unit) << c.stored;
            // Only opening mode 1 is checked to put its value in force.
            if (c.mode == 1) {
                EXPECT_FLOAT_EQ(p_state.line_alarm, c.value) << "opening mode 1 sets the limit";
            }
        }
    });
}

TEST_F(line_pages_test, the_impedance_limit_wraps_at_400_ohm_by_keys) {
    pages_run(*this, [] {
        base_layout();
        open_limits(1, 400);
        key(KB_RIGHT);  // from the mode list to the value
        ASSERT_EQ(gui_state.focused_id, PAGE_EDIT);
        struct { uint8_t kb; const char *text; float value; } steps[] = {
            {KB_UP, "000.00", 0},      // first digit 4 -> 5: past 400, to 0
            {KB_DOWN, "400.00", 400},  // first digit 0 -> 9: past 400, to 400
            {KB_RIGHT, "400.00", 400},
            {KB_DOWN, "399.00", 399},  // second digit 0 -> 9: past 400, to 399
            {KB_DOWN, "389.00", 389},
        };
        for (auto &s : steps) {
            key(s.kb);
            EXPECT_STREQ(limit_page_state.text, s.text) << (int)s.kb;
            EXPECT_FLOAT_EQ(p_state.line_alarm, s.value) << "the arrows set the active limit";
        }
        EXPECT_FLOAT_EQ(p_state.setup_values.line_limits[0], 400) << "the memory waits for OK";
        key(KB_OK);
        EXPECT_FLOAT_EQ(p_state.setup_values.line_limits[0], 389);
        EXPECT_EQ(p_state.setup_values.line_limit_choice, 1);
        EXPECT_EQ(screen(), SCREEN_LINE_SETTINGS);

        // The limit judges the next line test: 389.5 ohm fails.
        p_state.setup_values.bip_flag = 0;
        p_state.iUref = 0;
        line_fill_record(&p_ctx);
        res_loop r{};
        // 389.5 ohm lies half an ohm above the 389 ohm the keys stored, so the line fails.
        r.zln = r.rln = 389.5f;
        r.ik = 0.6f;
        memcpy(p_state.result, &r, sizeof r);
        line_judge(&p_ctx);
        EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_FAIL);
    });
}

TEST_F(line_pages_test, a_current_limit_edited_in_ka_becomes_amperes) {
    pages_run(*this, [] {
        base_layout();
        open_limits(2, 1500);
        // Mode 2 needs two moves right to reach the value field.
        keys({KB_RIGHT, KB_RIGHT});
        ASSERT_EQ(gui_state.focused_id, PAGE_EDIT);
        // The next two moves reach the 1 of 001.50 and down makes it 0: 0.5 kA, which the page
        // shows again in A as 500.00.
        keys({KB_RIGHT, KB_RIGHT, KB_DOWN});  // "001.50" -> "000.50" kA
        EXPECT_STREQ(limit_page_state.text, "500.00");
        EXPECT_EQ(limit_page_state.unit, 0);
        EXPECT_FLOAT_EQ(p_state.line_alarm, 500);
        key(KB_OK);
        EXPECT_FLOAT_EQ(p_state.setup_values.line_limits[1], 500) << "not 500 kA";
        EXPECT_EQ(p_state.setup_values.line_limit_choice, 2);
        EXPECT_EQ(line_mode(), 2);
    });
}

TEST_F(line_pages_test, soft_key_4_keeps_the_memory_but_a_mode_changed_by_the_list_is_live) {
    pages_run(*this, [] {
        base_layout();
        p_state.setup_values.line_limits[1] = 300;
        open_limits(1, 10);
        // The page opens with the mode list focused.
        ASSERT_EQ(gui_state.focused_id, PAGE_LIST);
        key(KB_DOWN);  // Z -> Ik
        EXPECT_EQ(limit_page_state.mode, 2);
        EXPECT_STREQ(limit_page_state.text, "300.00");
        EXPECT_EQ(line_mode(), 2) << "live at once";
        EXPECT_FLOAT_EQ(p_state.line_alarm, 300);
        // Soft key 4 leaves without storing: the choice and both slots keep their values, while
        // limit_enable keeps the mode 2 the list set.
        key(KB_SOFT4);
        EXPECT_EQ(screen(), SCREEN_LINE_SETTINGS);
        EXPECT_EQ(p_state.setup_values.line_limit_choice, 1) << "not recorded";
        EXPECT_FLOAT_EQ(p_state.setup_values.line_limits[0], 10);
        EXPECT_FLOAT_EQ(p_state.setup_values.line_limits[1], 300);
        EXPECT_EQ(line_mode(), 2);
    });
}

// Page 35 with the device option's list, as the rotary switch installs it.
void open_device_limits(int32_t time, int32_t kind, uint32_t rating) {
    // Mode 3 opens with 0 in its slot, so the value in force comes from the chosen device, not
    // from memory.
    pdt_choose_device(time, kind, rating);
    p_state.device_option = 1;
    uint32_t n;
    gui_widget *const *list = mgr_rcdb_list_35(&n);
    gui_set_widget_list(SCREEN_LINE_LIMITS, list, n);
    open_limits(3, 0);
}

TEST_F(line_pages_test, the_device_limit_is_the_chosen_devices_minimum_fault_current) {
    pages_run(*this, [] {
        struct { int32_t time, kind; uint32_t rating; const char *caption; const gui_image *key;
                 float current; } cases[] = {
            {2, 0, 16, " 107.0", &key_fuse_a, 107},      // 0.4 s gG 16 A
            {0, 3, 100, " 2000", &key_fuse_a, 2000},     // 0.1 s D 100 A
            {3, 0, 1000, " 9.50 ", &key_fuse_ka, 9500},  // 5 s gG 1000 A
        };
        for (auto &c : cases) {
            open_device_limits(c.time, c.kind, c.rating);
            // 107 A and 2000 A are captioned in A under key_fuse_a; 9500 A is shown as 9.50 under
            // key_fuse_ka.
            EXPECT_EQ(pages_caption(1), c.caption) << c.rating;
            EXPECT_EQ(pages_softkey_image(1), c.key) << c.rating;
            EXPECT_FLOAT_EQ(p_state.line_alarm, c.current);
        }
        // Soft key 1 opens the device choice, screen 136, and records mode 3 with the device's
        // 9500 A in its slot.
        p_state.setup_values.zidv_toggle = 0;
        key(KB_SOFT1);
        EXPECT_EQ(screen(), 136) << "the device choice";
        EXPECT_EQ(p_state.setup_values.line_limit_choice, 3);
        EXPECT_FLOAT_EQ(p_state.setup_values.line_limits[2], 9500);
        key(KB_SOFT4);
        EXPECT_EQ(screen(), SCREEN_LINE_LIMITS) << "and back";

        // Without the option a stored mode 3 is no device limit: soft key 1 stays blank.
        base_layout();
        // base_layout has removed the option, so mode 3 opened from memory gets a blank soft key 1
        // that leaves the page where it is.
        open_limits(3, 107);
        EXPECT_EQ(pages_softkey_image(1), &key_blank);
        key(KB_SOFT1);
        EXPECT_EQ(screen(), SCREEN_LINE_LIMITS);
    });
}

TEST_F(line_pages_test, the_switch_at_the_line_gives_page_35_the_device_list_with_the_option) {
    pages_run(*this, [] {
        uint32_t n;
        gui_widget *const *device_list = mgr_rcdb_list_35(&n);
        // Only the option together with the line position installs the device list on page 35.
        struct { uint8_t option, position; bool device_list; } cases[] = {
            {0, ROTARY_LINE, false}, {1, ROTARY_LOOP, false}, {1, ROTARY_LINE, true}};
        for (auto &c : cases) {
            base_layout();
            p_state.device_option = c.option;
            backlight_on = 1;
            // The rotary position arrives as a press event through mgr_event, the path that
            // installs page 35's list.
            mgr_event(&p_ctx, c.position, GUI_EV_PRESS, 0);
            EXPECT_EQ(gui_screens[SCREEN_LINE_LIMITS].widgets == device_list, c.device_list)
                << "option " << (int)c.option << " position " << (int)c.position;
        }
        // The standard list is restored for later tests.
        base_layout();
    });
}

TEST_F(line_pages_test, the_network_page_returns_to_the_settings_of_the_screens_shown) {
    pages_run(*this, [] {
        // The page returns to the drop settings only when drop_option and zidv_toggle are both 1.
        // Down moves the voltage choice from 0 to 1; OK keeps it in iUref, soft key 4 leaves iUref
        // at 0, and either way unom_edit_choice ends at -1.
        struct { uint8_t drop, toggle, kb; int32_t back; uint16_t iuref; } cases[] = {
            {0, 0, KB_OK, SCREEN_LINE_SETTINGS, 1},
            {0, 1, KB_SOFT4, SCREEN_LINE_SETTINGS, 0},
            {1, 1, KB_OK, SCREEN_DROP_SETTINGS, 1},
            {1, 1, KB_SOFT4, SCREEN_DROP_SETTINGS, 0},
            {1, 0, KB_OK, SCREEN_LINE_SETTINGS, 1},
        };
        for (auto &c : cases) {
            p_state.drop_option = c.drop;
            p_state.setup_values.zidv_toggle = c.toggle;
            p_state.iUref = 0;
            p_state.rotary_code = ROTARY_LINE;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_NETWORK), 0);
            EXPECT_EQ(unom_edit_choice, 0);
            keys({KB_DOWN, c.kb});
            EXPECT_EQ(screen(), c.back) << (int)c.drop << (int)c.toggle << " key " << (int)c.kb;
            EXPECT_EQ(p_state.iUref, c.iuref) << "OK keeps the choice, soft key 4 not";
            EXPECT_EQ(unom_edit_choice, -1);
        }
    });
}

TEST_F(line_pages_test, the_settings_menu_shows_the_limit_state_and_leads_to_each_page) {
    pages_run(*this, [] {
        // Smoothing 4 shows the smoothing-on key and 1 the off key; any mode but 0 shows the
        // alarm-on key. Soft keys 1 to 3 open the smoothing, network and limit pages, and soft key
        // 4 returns to the line main screen.
        struct { uint8_t mode; int16_t smoothing; uint8_t kb; int32_t want;
                 const gui_image *key1, *key3; } cases[] = {
            {0, 1, KB_SOFT1, SCREEN_LOOP_SMOOTHING, &key_smooth_off, &key_alarm_off},
            {1, 4, KB_SOFT2, SCREEN_LINE_NETWORK, &key_smooth_on, &key_alarm_on},
            {2, 1, KB_SOFT3, SCREEN_LINE_LIMITS, &key_smooth_off, &key_alarm_on},
            {0, 1, KB_SOFT4, SCREEN_LINE_MAIN, &key_smooth_off, &key_alarm_off},
        };
        base_layout();
        for (auto &c : cases) {
            p_state.limit_enable = (uint8_t)(c.mode << 3);
            p_state.prm_loop.iv_smoothvalue = c.smoothing;
            p_state.rotary_code = ROTARY_LINE;
            p_state.drop_option = 0;
            p_ctx.modal_mode = GUI_MODAL_NONE;
            ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LINE_SETTINGS), 0);
            EXPECT_EQ(pages_softkey_image(1), c.key1);
            EXPECT_EQ(pages_softkey_image(2), &drop_key_uref);
            EXPECT_EQ(pages_softkey_image(3), c.key3);
            EXPECT_EQ(pages_softkey_image(4), &mgr_key_exit);
            key(c.kb);
            EXPECT_EQ(screen(), c.want) << (int)c.kb;
        }
        // The smoothing page returns to the line settings at the line position.
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_SMOOTHING), 0);
        key(KB_SOFT4);
        EXPECT_EQ(screen(), SCREEN_LINE_SETTINGS);
    });
}

}  // namespace
}  // namespace korvex
