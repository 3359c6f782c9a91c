// The continuity record views 84 and 85: where each key leads from a current result and from a
// stored record, the lead page refused in resistance mode, and TEST on a current record's
// view refused on a live circuit or a flagged terminal.
#include <cstring>
#include "gui/gui_loop.h"
#include "gui/gui_screen.h"
#include "measure/cont/cont.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"

namespace korvex {
namespace {

using cont_views_test = pages_fixture;

void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }

// The current record of a continuity test at a stored test current.
void record(bool stored, uint16_t current) {
    mgr_record.label = stored ? 6 : 0;
    mgr_record.test_type = current == CONT_MODE_OHM ? 2 : 1;
    memcpy((uint8_t *)&mgr_record + 339, &current, sizeof current);  // prm_cont.iv_curent
}

TEST_F(cont_views_test, the_views_keys_lead_by_a_current_or_a_stored_record) {
    pages_run(*this, [] {
        struct {
            int32_t view;
            bool stored;
            uint16_t current;
            uint8_t key;
            int32_t want;
        } cases[] = {
            {84, false, 200, KB_SOFT1, 4},   {84, false, 200, KB_SOFT2, 5},
            {84, false, 200, KB_SOFT3, 6},   {84, false, 0, KB_SOFT2, 84},
            {84, false, 200, KB_OK, 21},     {84, false, 200, KB_LEFT, 85},
            {84, false, 200, KB_RIGHT, 85},  {84, true, 200, KB_SOFT1, 84},
            {84, true, 200, KB_SOFT2, 84},   {84, true, 200, KB_SOFT3, 84},
            {84, true, 200, KB_OK, 21},      {84, true, 200, KB_TEST, 21},
            {85, false, 200, KB_SOFT1, 4},   {85, false, 12, KB_SOFT2, 5},
            {85, false, 200, KB_SOFT3, 6},   {85, false, 0, KB_SOFT2, 85},
            {85, false, 200, KB_RIGHT, 84},  {85, false, 200, KB_LEFT, 84},
            {85, true, 200, KB_SOFT1, 85},   {85, true, 200, KB_SOFT3, 85},
            {85, true, 200, KB_OK, 21},
        };
        p_state.rotary_code = 31;  // a record recalled at the loop position
        for (auto &c : cases) {
            record(c.stored, c.current);
            p_state.seq_state = seq::monitoring;
            gui_switch_screen(&p_ctx, c.view);
            ASSERT_EQ(gui_state.screen, c.view);
            key(c.key);
            EXPECT_EQ(gui_state.screen, c.want) << c.view << (c.stored ? " stored " : " current ")
                                                << c.current << " key " << (int)c.key;
        }
        // TEST pressed on 85 with a stored record: the main screen
        record(true, 200);
        gui_switch_screen(&p_ctx, CONT_SCREEN_VIEW_RESULT);
        gui_dispatch(&p_ctx, KB_TEST, GUI_EV_PRESS, 0);
        EXPECT_EQ(gui_state.screen, 21);
    });
}

TEST_F(cont_views_test, test_on_a_current_records_view_is_refused_on_voltage_or_a_flagged_terminal) {
    pages_run(*this, [] {
        p_state.rotary_code = 28;
        struct {
            int32_t view;
            float lpe;
            int32_t warning;
            int16_t message;  // 0: a new test on page 10
            uint32_t warning_word;
        } cases[] = {
            {84, 12.6f, 0x4, 44, 0x10000}, {84, 5.0f, 0x804, 45, 0x800}, {84, 12.5f, 0x4, 0, 0},
            {85, 40.0f, 0x4, 44, 0x10000}, {85, 1.0f, 0x804, 45, 0x800}, {85, 0.0f, 0x4, 0, 0},
        };
        for (auto &c : cases) {
            record(false, 200);
            gui_switch_screen(&p_ctx, c.view);
            res_volt &v = p_state.res_volt;
            v = res_volt{};
            v.vlpe_rms = c.lpe;
            v.vlpe_acdc = VOLT_CODE_AC;
            v.warning = c.warning;
            p_state.seq_state = seq::monitoring;
            p_state.data_fresh = FRESH_VOLT_NEW;
            p_state.error_msg = 0;
            p_state.msr_warning = 0;
            if (c.view == CONT_SCREEN_VIEW_MAIN)
                key(KB_TEST);
            else
                gui_dispatch(&p_ctx, KB_TEST, GUI_EV_PRESS, 0);
            EXPECT_EQ(gui_state.screen, c.message ? GUI_SCREEN_ERROR : CONT_SCREEN_RESULT)
                << c.view << " " << c.lpe << " V warning " << c.warning;
            EXPECT_EQ(p_state.error_msg, c.message) << c.view << " " << c.lpe;
            EXPECT_EQ(p_state.msr_warning, c.warning_word) << c.view << " " << c.lpe;
        }
    });
}

}  // namespace
}  // namespace korvex
