// The setup menu (62) and its one-choice pages (25, 67, 68, 69) and the service readings (127),
// driven by keys through the toolkit's dispatch: the menu's focus moves and pages, each page's
// opening choice and what OK takes, the beep a key-beep choice sounds.
#include <cstring>
#include "mgr/mgr_r8c.h"
#include "outside.h"
#include "storage/setup/setup_screens.h"
#include "setup_screens_util.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

using setup_menu_test = setup_screens_fixture;

// The menu opened with the focus on icon index `index` (1-12).
void open_menu_at(int index) {
    // gui_set_initial_focus takes a zero-based index, so icon index 1 becomes 0; it is set before
    // the switch so the menu opens on that icon.
    gui_set_initial_focus((uint16_t)(index - 1));
    gui_switch_screen(&ms_ctx, 62);
    // These ASSERTs only end this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // the test when the menu did not open with the expected focus.
    ASSERT_EQ(gui_state.screen, 62);
    ASSERT_EQ(gui_focused_index(), index);
}

// Sends the same key `times` times; zero sends nothing, which the tables use to take the opening
// choice as it is.
void press(uint8_t kb, int times) {
    for (int i = 0; i < times; i++)
        ms_key(kb);
}

}  // namespace

TEST_F(setup_menu_test, the_arrows_move_the_focus_through_the_twelve_icons_wrapping_round) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        // The cases expect up and down to move by four with wrap (5 up to 1, 1 up to 9, 12 down to
        // 4), and left and right to move by one, wrapping between 1 and 12.
        struct {
            int from;
            uint8_t key;
            int to;
        } cases[] = {{1, KB_UP, 9},    {12, KB_DOWN, 4}, {5, KB_UP, 1},    {4, KB_UP, 12},
                     {9, KB_DOWN, 1},  {2, KB_DOWN, 6},  {1, KB_LEFT, 12}, {12, KB_RIGHT, 1},
                     {6, KB_RIGHT, 7}, {6, KB_LEFT, 5}};
        // Each case reopens the menu at its starting icon, so no case depends on where the
        // previous one left the focus.
        for (auto &c : cases) {
            ASSERT_NO_FATAL_FAILURE(open_menu_at(c.from));
            ms_key(c.key);
            // The key is printed as int because a uint8_t would stream as a character.
            EXPECT_EQ(gui_focused_index(), c.to) << "from " << c.from << " key " << (int)c.key;
        }
    });
}

TEST_F(setup_menu_test, ok_opens_the_page_of_the_focused_icon) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        // Only icons 8 and 12 write mem_mode_active, to 0 and 1; every other row expects it
        // untouched.
        struct {
            int index;
            int32_t screen;
            int mem_mode_after;  // -1: not changed
        } cases[] = {{1, 63, -1}, {2, 65, -1},  {3, 69, -1},  {4, 25, -1},
                     {5, 68, -1}, {6, 67, -1},  {7, 142, -1}, {8, 71, 0},
                     {9, 70, -1}, {10, 66, -1}, {11, 62, -1}, {12, 141, 1}};
        for (auto &c : cases) {
            // Reset to 7 before every case, a value no icon here writes, so a write of 0 or 1 is
            // seen and an earlier case's write does not carry over.
            mem_mode_active = 7;
            ASSERT_NO_FATAL_FAILURE(open_menu_at(c.index));
            ms_key(KB_OK);
            EXPECT_EQ(gui_state.screen, c.screen) << "icon index " << c.index;
            EXPECT_EQ(mem_mode_active, c.mem_mode_after < 0 ? 7 : c.mem_mode_after)
                << "icon index " << c.index;
            if (c.index == 11) {
                EXPECT_EQ(gui_focused_index(), 12) << "icon 160 only moves the focus on";
            }
        }
    });
}

TEST_F(setup_menu_test, the_memory_icon_in_tabular_mode_enters_the_object_screens) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        // With mem_mode 1, icon 7, which opens 142 in the table above, is expected to open 139;
        // label starts at 5 so its clearing to 0 can be seen.
        ms_state.setup_values.mem_mode = 1;
        ms_record.label = 5;
        ASSERT_NO_FATAL_FAILURE(open_menu_at(7));
        ms_key(KB_OK);
        EXPECT_EQ(gui_state.screen, 139);
        EXPECT_EQ(ms_record.label, 0);
    });
}

TEST_F(setup_menu_test, soft_key_3_opens_the_service_readings_only_from_the_last_icon) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        ASSERT_NO_FATAL_FAILURE(open_menu_at(1));
        ms_key(KB_SOFT3);
        EXPECT_EQ(gui_state.screen, 62);
        // Only from icon 12 does soft key 3 open 127, and OK there returns to the menu.
        ASSERT_NO_FATAL_FAILURE(open_menu_at(12));
        ms_key(KB_SOFT3);
        EXPECT_EQ(gui_state.screen, 127);
        ms_key(KB_OK);
        EXPECT_EQ(gui_state.screen, 62);
        EXPECT_EQ(gui_focused_index(), 12) << "back on the icon it came from";
    });
}

TEST_F(setup_menu_test, each_option_page_opens_at_the_stored_value_and_ok_takes_the_choice) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        // screen, stored value, opening entry, down presses, value taken, menu focus index
        struct {
            int32_t screen;
            int32_t stored, opens, downs, taken, focus;
        } cases[] = {
            {67, 1200, 0, 0, 300, 6},  {67, 600, 1, 1, 1800, 6}, {67, 1800, 2, 1, 0, 6},
            {67, 0, 3, 2, 600, 6},     {67, 300, 0, 3, 0, 6},    {68, 180, 1, 0, 120, 5},
            {68, 60, 0, 1, 120, 5},    {68, 300, 2, 1, 600, 5},  {68, 600, 3, 1, 60, 5},
            {68, 120, 1, 1, 300, 5},   {25, 0, 0, 1, 1, 4},      {25, 2, 2, 1, 0, 4},
            {25, 7, 1, 0, 1, 4},       {69, 0, 1, 0, 0, 3},      {69, 2, 0, 1, 0, 3},
            {69, 4, 0, 0, 4, 3}};
        // Worked from the rows: page 67 lists 300, 600, 1800 and 0 as entries 0 to 3, so a stored
        // 0 opens at 3 and two downs wrap through 0 to entry 1, taking 600; a stored 1200 not in
        // the list opens at entry 0. Page 69 has two entries: entry 1 takes 0, and entry 0 with 4
        // stored gives 4.
        for (auto &c : cases) {
            // Pages 67 and 68 write a setup_values field, so one pointer serves both the preset
            // and the read-back; 25 uses UlCode, and 69 is preset through ms_ctx.click_level but
            // read back from sound_level.
            int32_t *field = c.screen == 67   ? &ms_state.setup_values.autooff_delay
                             : c.screen == 68 ? &ms_state.setup_values.backlight_delay
                                              : nullptr;
            if (field)
                *field = c.stored;
            else if (c.screen == 25)
                ms_state.UlCode = (int16_t)c.stored;
            else
                ms_ctx.click_level = (uint32_t)c.stored;
            // The page is opened directly, not from the menu, yet OK is expected to return to 62
            // on that page's icon (67 on 6, 68 on 5, 25 on 4, 69 on 3), the same pairing the OK
            // table shows.
            gui_switch_screen(&ms_ctx, c.screen);
            EXPECT_EQ(setup_choice, c.opens) << "screen " << c.screen << " stored " << c.stored;
            press(KB_DOWN, c.downs);
            ms_key(KB_OK);
            int32_t taken = field               ? *field
                            : c.screen == 25    ? ms_state.UlCode
                                                : ms_state.setup_values.sound_level;
            EXPECT_EQ(taken, c.taken) << "screen " << c.screen << " stored " << c.stored;
            EXPECT_EQ(gui_state.screen, 62);
            EXPECT_EQ(gui_focused_index(), c.focus) << "screen " << c.screen;
        }
    });
}

TEST_F(setup_menu_test, soft_key_4_leaves_a_page_without_change) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        ms_state.setup_values.autooff_delay = 600;
        ms_state.setup_values.backlight_delay = 60;
        ms_state.UlCode = 1;
        ms_ctx.click_level = 2;
        for (int32_t screen : {67, 68, 25, 69}) {
            gui_switch_screen(&ms_ctx, screen);
            // One down before soft key 4 makes the shown choice differ from the stored one, so an
            // unchanged value shows soft key 4 took nothing.
            ms_key(KB_DOWN);
            ms_key(KB_SOFT4);
            EXPECT_EQ(gui_state.screen, 62) << screen;
        }
        EXPECT_EQ(ms_state.setup_values.autooff_delay, 600);
        EXPECT_EQ(ms_state.setup_values.backlight_delay, 60);
        EXPECT_EQ(ms_state.UlCode, 1);
        EXPECT_EQ(ms_ctx.click_level, 2u);
    });
}

TEST_F(setup_menu_test, five_minutes_after_never_starts_the_power_off_deadline_at_once) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        ms_state.setup_values.autooff_delay = 0;
        ms_state.autooff_deadline = 0;
        gui_switch_screen(&ms_ctx, 67);
        ms_key(KB_DOWN);  // never -> 5 min
        ms_key(KB_OK);
        EXPECT_EQ(ms_state.setup_values.autooff_delay, 300);
        // Moving from 0 to 300 sets the deadline at once to ss_now() plus the new delay.
        EXPECT_EQ(ms_state.autooff_deadline, ss_now() + 300);
        // never after 5 min leaves the pending deadline to the manager's next key
        uint32_t pending = ms_state.autooff_deadline;
        gui_switch_screen(&ms_ctx, 67);
        // Up from entry 0 (300) wraps to entry 3, which is 0, never.
        ms_key(KB_UP);
        ms_key(KB_OK);
        EXPECT_EQ(ms_state.setup_values.autooff_delay, 0);
        EXPECT_EQ(ms_state.autooff_deadline, pending);
    });
}

TEST_F(setup_menu_test, ul_65_v_goes_into_the_blocks_and_205_into_the_r8c_bound) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        ms_state.UlCode = 1;
        gui_switch_screen(&ms_ctx, 25);
        // UlCode 1 opens at entry 1 and one down gives 2; that one choice is then expected in four
        // places: the code itself in iv_voltagesecurity, 65 in the acquisition and loop limits,
        // and 205 in the R8C bound voltage.
        ms_key(KB_DOWN);
        ms_key(KB_OK);
        EXPECT_EQ(ms_state.UlCode, 2);
        EXPECT_EQ(ms_state.prm_rcd.iv_voltagesecurity, 2);
        EXPECT_EQ(ms_state.prm_acq.iv_voltage_limit, 65);
        EXPECT_EQ(ms_state.prm_loop.iv_25_50, 65);
        EXPECT_EQ(mgr_r8c_u16(&ms_state, R8C_BOUND_VOLTAGE), 205);
    });
}

TEST_F(setup_menu_test, stepping_the_key_beep_list_sounds_the_shown_entry_and_off_is_silent) {
    gui_run(*this, [] {
        ASSERT_NO_FATAL_FAILURE(ss_start());
        // A known click frequency lets the logged tone be matched to this page's beep.
        ms_ctx.click_hz = 2000;
        ms_ctx.click_ms = 50;
        ms_ctx.click_level = 0;
        ms_ctx.options = 0;  // no key click of its own
        gui_switch_screen(&ms_ctx, 69);
        // With click_level 0 the page opens at entry 1, off, so the first down shows on.
        ASSERT_EQ(setup_choice, 1);
        buzzer_tone tones[BUZZER_LOG_MAX];
        // The tone log is counted before the key so only tones from the step are compared.
        int before = buzzer_tones(tones, BUZZER_LOG_MAX);
        ms_key(KB_DOWN);  // "on" shown: a beep
        // Waits 200 ms, longer than the 50 ms click_ms, before reading the log again.
        usleep(200000);
        int after_on = buzzer_tones(tones, BUZZER_LOG_MAX);
        ASSERT_EQ(after_on, before + 1);
        // The newest tone is the last entry, at after_on - 1.
        EXPECT_EQ(tones[after_on - 1].hz, 2000u);
        ms_key(KB_DOWN);  // "off" shown: silent
        usleep(200000);
        // A count still equal to after_on shows that stepping to off logged no tone.
        EXPECT_EQ(buzzer_tones(tones, BUZZER_LOG_MAX), after_on);
    });
}

}  // namespace korvex
