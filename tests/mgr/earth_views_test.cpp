// The three-pole earth's mode page (16) and record views (111, 112): the mode taken by OK and
// left alone by the memory key, and where each key of a view leads from a current result and
// from a stored record.
#include "gui/gui_loop.h"
#include "gui/gui_screen.h"
#include "measure/earth/earth.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"

namespace korvex {
namespace {

using earth_views_test = pages_fixture;

// Sends kb as a key release through the GUI dispatcher, as one press would.
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }

// OK takes the choice moved to with UP or DOWN, while SOFT4 leaves the mode as it was; both return
// to the main screen.
TEST_F(earth_views_test, the_mode_page_takes_the_choice_with_ok_and_not_with_the_memory_key) {
    pages_run(*this, [] {
        p_state.rotary_code = 30;
        struct {
            uint8_t from;
            uint8_t move, leave;
            uint8_t to;
        } cases[] = {{0, KB_DOWN, KB_OK, 1}, {1, KB_UP, KB_OK, 0}, {0, 0, KB_OK, 0},
                     {1, 0, KB_OK, 1},       {0, KB_DOWN, KB_SOFT4, 0}, {1, KB_UP, KB_SOFT4, 1}};
        for (auto &c : cases) {
            p_state.prm_3p.iv_mode = c.from;
            gui_switch_screen(&p_ctx, EARTH_SCREEN_MODE);
            EXPECT_EQ(earth_choice, c.from);
            if (c.move)
                key(c.move);
            key(c.leave);
            EXPECT_EQ(p_state.prm_3p.iv_mode, c.to) << (int)c.from << " key " << (int)c.leave;
            EXPECT_EQ(gui_state.screen, EARTH_SCREEN_MAIN);
        }
    });
}

// For a current result the soft keys open pages 16, 17 and 18, OK opens 21, and LEFT or RIGHT
// swaps views 111 and 112. For a stored record the soft keys keep the view, while OK and TEST open
// 21 and RIGHT still swaps.
TEST_F(earth_views_test, the_views_keys_lead_by_a_current_or_a_stored_record) {
    pages_run(*this, [] {
        struct {
            int32_t view;
            bool stored;
            uint8_t key;
            int32_t want;
        } cases[] = {
            {111, false, KB_SOFT1, 16}, {111, false, KB_SOFT2, 17}, {111, false, KB_SOFT3, 18},
            {111, false, KB_OK, 21},    {111, false, KB_LEFT, 112}, {111, false, KB_RIGHT, 112},
            {111, true, KB_SOFT1, 111}, {111, true, KB_SOFT2, 111}, {111, true, KB_SOFT3, 111},
            {111, true, KB_OK, 21},     {111, true, KB_TEST, 21},   {112, false, KB_SOFT1, 16},
            {112, false, KB_SOFT2, 17}, {112, false, KB_SOFT3, 18}, {112, false, KB_RIGHT, 111},
            {112, true, KB_SOFT1, 112}, {112, true, KB_SOFT2, 112}, {112, true, KB_SOFT3, 112},
            {112, true, KB_OK, 21},     {112, true, KB_TEST, 21},   {112, true, KB_RIGHT, 111},
        };
        p_state.rotary_code = 31;  // a record recalled at the loop position
        for (auto &c : cases) {
            // A non-zero label makes the record read as stored, 0 as a current result.
            mgr_record.label = c.stored ? 3 : 0;
            // Each case opens its view from monitoring.
            p_state.seq_state = seq::monitoring;
            gui_switch_screen(&p_ctx, c.view);
            ASSERT_EQ(gui_state.screen, c.view);
            key(c.key);
            EXPECT_EQ(gui_state.screen, c.want)
                << c.view << (c.stored ? " stored" : " current") << " key " << (int)c.key;
        }
    });
}

}  // namespace
}  // namespace korvex
