// The continuity position's choice pages and settings menu: the test current (4), the menu
// (6), repeat (7) and polarity (8): what each opens with, what OK takes and where each goes,
// and the polarity kept in the setup record at once.
#include <string>
#include "gui/gui_loop.h"
#include "gui/gui_screen.h"
#include "gui/gui_widget.h"
#include "measure/cont/cont.h"
#include "pages_test_util.h"
#include "storage/setup/setup.h"

namespace korvex {
namespace {

using cont_settings_test = pages_fixture;

// Each key reaches the page as a release event, the form in which the choice pages take the
// arrows, OK and soft keys.
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }
int32_t screen() { return gui_state.screen; }

// A key repeated n times (down: positive, up: negative).
void steps(int n) {
    // The sign of n picks the key and its size the count: -1 sends one KB_UP, 2 sends two KB_DOWN,
    // and 0 sends nothing.
    for (int i = 0; i < (n < 0 ? -n : n); i++)
        key(n < 0 ? KB_UP : KB_DOWN);
}

// The cases show the page's choice indexes 0, 1 and 2 standing for 0, 12 and 200 mA: 0 moved down
// twice lands on 200, and 200 moved up once lands on 12.
TEST_F(cont_settings_test, the_current_page_opens_on_the_mode_and_ok_takes_the_choice) {
    pages_run(*this, [] {
        p_state.rotary_code = 28;
        struct {
            uint16_t from;
            int32_t opens;
            int down;
            uint16_t to;
        } cases[] = {{0, 0, 0, 0}, {12, 1, 0, 12}, {200, 2, 0, 200},
                     {0, 0, 2, 200}, {200, 2, -1, 12}, {12, 1, -1, 0}};
        // Every case reopens the page, because OK leaves for the main screen and the choice is
        // read again from iv_curent on opening.
        for (auto &c : cases) {
            p_state.prm_cont.iv_curent = c.from;
            gui_switch_screen(&p_ctx, CONT_SCREEN_CURRENT);
            EXPECT_EQ(cont_choice, c.opens) << c.from;
            steps(c.down);
            key(KB_OK);
            EXPECT_EQ(p_state.prm_cont.iv_curent, c.to) << c.from << " " << c.down;
            EXPECT_EQ(screen(), CONT_SCREEN_MAIN);
        }
        // the memory key leaves it unchanged
        gui_switch_screen(&p_ctx, CONT_SCREEN_CURRENT);
        // The last case left iv_curent at 0, so one step down moves the choice to 12 mA, and soft
        // key 4 must drop that change.
        key(KB_DOWN);
        key(KB_SOFT4);
        EXPECT_EQ(p_state.prm_cont.iv_curent, 0);
        EXPECT_EQ(screen(), CONT_SCREEN_MAIN);
    });
}

// Here the order is reversed: repeat 2 opens on choice 0 and repeat 0 on choice 1, so 0 moved up
// once gives 2.
TEST_F(cont_settings_test, the_repeat_page_sets_both_blocks_and_returns_to_the_menu) {
    pages_run(*this, [] {
        p_state.rotary_code = 28;
        struct {
            uint16_t from;
            int32_t opens;
            int down;
            uint16_t to;
        } cases[] = {{0, 1, 0, 0}, {2, 0, 0, 2}, {0, 1, -1, 2}, {2, 0, 1, 0}};
        for (auto &c : cases) {
            p_state.prm_cont.iv_repeat = c.from;
            // 7 is a value neither choice writes, so the check below shows that OK set the
            // resistance block's repeat as well.
            p_state.prm_ohm.iv_repeat = 7;
            gui_switch_screen(&p_ctx, CONT_SCREEN_REPEAT);
            EXPECT_EQ(cont_choice, c.opens) << c.from;
            steps(c.down);
            key(KB_OK);
            EXPECT_EQ(p_state.prm_cont.iv_repeat, c.to) << c.from << " " << c.down;
            EXPECT_EQ(p_state.prm_ohm.iv_repeat, c.to) << "the resistance block too";
            EXPECT_EQ(screen(), CONT_SCREEN_MENU);
        }
    });
}

// The polarity choices follow 2, 1, 0 for indexes 0, 1, 2: stored 1 moved up once gives 2, and
// stored 2 moved down twice gives 0.
TEST_F(cont_settings_test, the_polarity_goes_into_the_setup_record_at_once) {
    pages_run(*this, [] {
        p_state.rotary_code = 28;
        // The polarity is only offered at 200 mA, as the menu test shows.
        p_state.prm_cont.iv_curent = 200;
        struct {
            uint8_t stored;
            int32_t opens;
            int down;
            uint8_t to;
        } cases[] = {{1, 1, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 0}, {1, 1, -1, 2}, {2, 0, 2, 0}};
        for (auto &c : cases) {
            p_state.prm_cont.iv_polar = c.stored;
            // Storing the case's value first means the page's starting choice can only come from
            // the setup record.
            setup_put_cont_polarity(&p_state);
            p_state.prm_cont.iv_polar = 9;  // the page takes the stored one
            gui_switch_screen(&p_ctx, CONT_SCREEN_POLARITY);
            EXPECT_EQ(cont_choice, c.opens) << (int)c.stored;
            steps(c.down);
            key(KB_OK);
            EXPECT_EQ(p_state.prm_cont.iv_polar, c.to) << (int)c.stored << " " << c.down;
            EXPECT_EQ(screen(), CONT_SCREEN_MENU);
            key(KB_SOFT4);  // leaving through the menu keeps it
            // Overwriting the field before reading it back means the check sees what OK wrote into
            // the setup record, not what is left in memory.
            p_state.prm_cont.iv_polar = 9;
            setup_get_cont_polarity(&p_state);
            EXPECT_EQ(p_state.prm_cont.iv_polar, c.to) << "stored";
        }
    });
}

// The polarity image index follows the polarity choices (2, 1, 0 for images 0, 1, 2). The enable
// value that lights the alarm key changes with the current: 1 at 200 and 12 mA, 2 at 0 mA.
TEST_F(cont_settings_test, the_menu_shows_the_settings_and_offers_the_polarity_only_at_200_ma) {
    pages_run(*this, [] {
        p_state.rotary_code = 28;
        struct {
            uint16_t current, repeat;
            uint8_t enable, polar;
            const gui_image *key1, *key2, *key3;
            int32_t soft2;  // where soft key 2 goes
        } cases[] = {
            {200, 2, 1, 2, &cont_key_repeat_on, &cont_key_polarity[0], &cont_key_alarm_on,
             CONT_SCREEN_POLARITY},
            {200, 0, 2, 1, &cont_key_repeat_off, &cont_key_polarity[1], &cont_key_alarm_off,
             CONT_SCREEN_POLARITY},
            {200, 0, 0, 0, &cont_key_repeat_off, &cont_key_polarity[2], &cont_key_alarm_off,
             CONT_SCREEN_POLARITY},
            {12, 2, 1, 2, &cont_key_repeat_on, &cont_key_blank, &cont_key_alarm_on, CONT_SCREEN_MENU},
            {0, 0, 2, 2, &cont_key_repeat_off, &cont_key_blank, &cont_key_alarm_on, CONT_SCREEN_MENU},
            {0, 0, 1, 2, &cont_key_repeat_off, &cont_key_blank, &cont_key_alarm_off, CONT_SCREEN_MENU},
        };
        for (auto &c : cases) {
            p_state.prm_cont.iv_curent = c.current;
            p_state.prm_cont.iv_repeat = c.repeat;
            p_state.limit_enable = c.enable;
            p_state.prm_cont.iv_polar = c.polar;
            // Storing the polarity keeps the setup record in step with the case, as the polarity
            // page would read it.
            setup_put_cont_polarity(&p_state);
            std::string what = std::to_string(c.current) + " mA, enable " + std::to_string(c.enable);
            gui_switch_screen(&p_ctx, CONT_SCREEN_MENU);
            EXPECT_EQ(pages_softkey_image(1), c.key1) << what;
            EXPECT_EQ(pages_softkey_image(2), c.key2) << what;
            EXPECT_EQ(pages_softkey_image(3), c.key3) << what;
            key(KB_SOFT2);
            EXPECT_EQ(screen(), c.soft2) << what;
            // The menu is reopened before each soft key, since soft keys 1, 3 and 4 leave it and
            // soft key 2 leaves it at 200 mA.
            gui_switch_screen(&p_ctx, CONT_SCREEN_MENU);
            key(KB_SOFT1);
            EXPECT_EQ(screen(), CONT_SCREEN_REPEAT);
            gui_switch_screen(&p_ctx, CONT_SCREEN_MENU);
            key(KB_SOFT3);
            EXPECT_EQ(screen(), CONT_SCREEN_LIMIT);
            gui_switch_screen(&p_ctx, CONT_SCREEN_MENU);
            key(KB_SOFT4);
            EXPECT_EQ(screen(), CONT_SCREEN_MAIN);
        }
    });
}

}  // namespace
}  // namespace korvex
