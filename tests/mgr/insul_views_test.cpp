// The insulation record views 98 and 99: where each key leads from a current result and from a
// stored record, and TEST on screen 98 refused while voltage is on the terminals.
#include <string>
#include "gui/gui_loop.h"
#include "gui/gui_screen.h"
#include "measure/insul/insul.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using insul_views_test = pages_fixture;

TEST_F(insul_views_test, the_views_keys_lead_by_a_current_or_a_stored_record) {
    pages_run(*this, [] {
        // TEST acts on its press, the other keys on their release.
        constexpr uint32_t PRESS = GUI_EV_PRESS, RELEASE = GUI_EV_RELEASE;
        // From a current result, soft keys 1 and 3 lead to screens 13 and 12, OK to 11, and the
        // arrows swap 98 and 99; from a stored record the soft keys stay put and OK or TEST leads
        // to 21.
        struct {
            int32_t view;
            bool stored;
            uint8_t key;
            uint32_t flags;
            int32_t want;
        } cases[] = {
            {98, false, KB_SOFT1, RELEASE, 13}, {98, false, KB_SOFT3, RELEASE, 12},
            {98, false, KB_OK, RELEASE, 11},    {98, false, KB_LEFT, RELEASE, 99},
            {98, false, KB_RIGHT, RELEASE, 99}, {98, true, KB_SOFT1, RELEASE, 98},
            {98, true, KB_SOFT3, RELEASE, 98},  {98, true, KB_OK, RELEASE, 21},
            {98, true, KB_TEST, PRESS, 21},     {99, false, KB_SOFT1, RELEASE, 13},
            {99, false, KB_SOFT3, RELEASE, 12}, {99, false, KB_OK, RELEASE, 11},
            {99, false, KB_RIGHT, RELEASE, 98}, {99, true, KB_SOFT1, RELEASE, 99},
            {99, true, KB_SOFT3, RELEASE, 99},  {99, true, KB_OK, RELEASE, 21},
            {99, true, KB_TEST, PRESS, 21},     {99, true, KB_RIGHT, RELEASE, 98},
        };
        p_state.rotary_code = 31;  // a record recalled at the loop position
        for (auto &c : cases) {
            // A nonzero label makes the views treat the record as stored, 0 as the current result.
            mgr_record.label = c.stored ? 5 : 0;
            p_state.seq_state = seq::monitoring;
            gui_switch_screen(&p_ctx, c.view);
            ASSERT_EQ(gui_state.screen, c.view);
            // Presses go in with 0 and releases with 3 as the last argument, as the other page
            // tests send them.
            gui_dispatch(&p_ctx, c.key, c.flags, c.flags == PRESS ? 0 : 3);
            EXPECT_EQ(gui_state.screen, c.want)
                << c.view << (c.stored ? " stored" : " current") << " key " << (int)c.key;
        }
    });
}

TEST_F(insul_views_test, test_on_the_main_view_is_refused_while_the_terminals_carry_voltage) {
    pages_run(*this, [] {
        p_state.rotary_code = 29;
        mgr_record.label = 0;
        p_state.seq_state = seq::monitoring;
        p_state.res_volt = res_volt{};
        // Warning bit 0x2000 is the only one set.
        p_state.res_volt.warning = 0x2000;
        gui_switch_screen(&p_ctx, INSUL_SCREEN_VIEW_MAIN);
        gui_dispatch(&p_ctx, KB_TEST, GUI_EV_PRESS, 0);
        // The refusal opens the error page with its own warning, 0x10000, rather than the incoming
        // 0x2000, and no error code.
        EXPECT_EQ(gui_state.screen, GUI_SCREEN_ERROR);
        EXPECT_EQ(p_state.msr_warning, 0x10000u);
        EXPECT_EQ(p_state.msr_error, 0u);
    });
}

}  // namespace
}  // namespace korvex
