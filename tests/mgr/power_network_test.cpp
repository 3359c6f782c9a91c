// The power position's network page 57: it opens on the network of the acquisition block, OK
// takes the choice and returns to the main screen, the memory key leaves it unchanged.
#include "gui/gui_loop.h"
#include "gui/gui_screen.h"
#include "measure/power/power.h"
#include "pages_test_util.h"

namespace korvex {
namespace {

using power_network_test = pages_fixture;

void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }

TEST_F(power_network_test, the_network_page_takes_the_choice_with_ok_and_not_with_the_memory_key) {
    pages_run(*this, [] {
        p_state.rotary_code = 37;
        struct {
            uint8_t from;
            int32_t opens;
            uint8_t move, leave;
            uint8_t to;
        } cases[] = {{0, 0, KB_DOWN, KB_OK, 1}, {1, 1, KB_UP, KB_OK, 0}, {5, 1, 0, KB_OK, 1},
                     {0, 0, KB_DOWN, KB_SOFT4, 0}, {1, 1, KB_UP, KB_SOFT4, 1}};
        for (auto &c : cases) {
            p_state.prm_acq.iv_triphase = c.from;
            gui_switch_screen(&p_ctx, POWER_SCREEN_NETWORK);
            EXPECT_EQ(power_choice, c.opens) << (int)c.from;
            if (c.move)
                key(c.move);
            key(c.leave);
            EXPECT_EQ(p_state.prm_acq.iv_triphase, c.to) << (int)c.from << " key " << (int)c.leave;
            EXPECT_EQ(gui_state.screen, POWER_SCREEN_MAIN);
        }
    });
}

}  // namespace
}  // namespace korvex
