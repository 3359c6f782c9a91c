// The harmonics choice pages (60 voltage or current, 75 display, 76 THD reference) and the
// record view 110: what OK takes and the memory key leaves, where each page returns for a
// current result and for a stored record, and where each key of the view leads.
#include "gui/gui_loop.h"
#include "gui/gui_screen.h"
#include "measure/harm/harm.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"

namespace korvex {
namespace {

using harm_views_test = pages_fixture;

void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }

TEST_F(harm_views_test, the_choice_pages_take_their_choice_with_ok_and_return_by_the_record) {
    pages_run(*this, [] {
        p_state.rotary_code = 38;
        mgr_record.test_type = 21;  // a voltage harmonics record
        struct {
            int32_t page;
            int32_t mgr_state::*field;
            int32_t from;
            uint8_t move, leave;
            int32_t to;
            bool stored;
            int32_t back;
        } cases[] = {
            {60, &mgr_state::harm_kind, 0, KB_DOWN, KB_OK, 1, false, 59},
            {60, &mgr_state::harm_kind, 1, KB_UP, KB_SOFT4, 1, false, 59},
            {75, &mgr_state::harm_scale, 0, KB_DOWN, KB_OK, 1, false, 59},
            {75, &mgr_state::harm_scale, 1, KB_DOWN, KB_OK, 2, true, 110},
            {75, &mgr_state::harm_scale, 2, KB_UP, KB_SOFT4, 2, true, 110},
            {76, &mgr_state::harm_thd_ref, 0, KB_DOWN, KB_OK, 1, true, 110},
            {76, &mgr_state::harm_thd_ref, 1, KB_UP, KB_SOFT4, 1, false, 59},
            {76, &mgr_state::harm_thd_ref, 1, KB_UP, KB_OK, 0, false, 59},
        };
        for (auto &c : cases) {
            p_state.*c.field = c.from;
            mgr_record.label = c.stored ? 4 : 0;
            gui_switch_screen(&p_ctx, c.page);
            EXPECT_EQ(harm_choice, c.from) << c.page;
            key(c.move);
            key(c.leave);
            EXPECT_EQ(p_state.*c.field, c.to) << c.page << " from " << c.from << " key " << (int)c.leave;
            EXPECT_EQ(gui_state.screen, c.back) << c.page << (c.stored ? " stored" : " current");
        }
    });
}

TEST_F(harm_views_test, the_record_views_keys_lead_by_a_current_or_a_stored_record) {
    pages_run(*this, [] {
        p_state.rotary_code = 38;
        p_state.harm_scale = 1;  // bars: a stored record stays on the view
        mgr_record.test_type = 21;
        struct {
            bool stored;
            uint8_t key;
            int32_t want;
        } cases[] = {
            {false, KB_SOFT1, 60}, {false, KB_SOFT2, 75}, {false, KB_SOFT3, 76}, {false, KB_OK, 59},
            {true, KB_SOFT1, 110}, {true, KB_SOFT2, 75},  {true, KB_SOFT3, 76},  {true, KB_OK, 59},
            {true, KB_TEST, 59},
        };
        for (auto &c : cases) {
            mgr_record.label = c.stored ? 4 : 0;
            p_state.seq_state = seq::monitoring;
            gui_switch_screen(&p_ctx, HARM_SCREEN_VIEW);
            ASSERT_EQ(gui_state.screen, HARM_SCREEN_VIEW);
            key(c.key);
            EXPECT_EQ(gui_state.screen, c.want) << (c.stored ? "stored" : "current") << " key "
                                                << (int)c.key;
        }
    });
}

}  // namespace
}  // namespace korvex
