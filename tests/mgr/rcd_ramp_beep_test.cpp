// The ramp's main screens beep on the terminal voltages while the voltage beep is on: with a
// plug picture's bit set when bipFlg asks for that, with both clear when it does not; the
// rod's screen 100 ms, the other half the message sound.
#include <vector>
#include "drivers/board/dev_board.h"
#include "drivers/device.h"
#include "measure/rcd/rcd_ramp_screens.h"
#include "pages_test_util.h"
#include "fs/vfs.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using rcd_ramp_beep_test = pages_fixture;

const device_desc *s_board;
device_desc s_noting;
std::vector<board_beep> g_beeps;

int noting_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    if (request == BOARD_BEEP && args && args[0])
        g_beeps.push_back(*(const board_beep *)args[0]);
    return s_board->ioctl(e, request, args);
}

TEST_F(rcd_ramp_beep_test, the_voltage_beep_follows_the_plug_bits_and_bipflg) {
    pages_run(*this, [] {
        s_board = device_table[DEV_BOARD];
        s_noting = *s_board;
        s_noting.ioctl = noting_ioctl;
        device_table[DEV_BOARD] = &s_noting;
        close(p_ctx.board_fd);  // a descriptor keeps the row it was opened with
        p_ctx.board_fd = open("/dev/board", OPEN_WRITE);
        p_ctx.click_hz = 3100;
        struct {
            uint8_t vbip_on, bip_flag;
            uint32_t warning;
            bool rod;
            int32_t ms;  // the beep's duration, 0 none
        } cases[] = {
            {1, 1, 0x0400, false, 750}, {1, 1, 0x0800, true, 100}, {1, 1, 0x0C00, false, 750},
            {1, 1, 0x0000, false, 0},   {1, 0, 0x0000, false, 750}, {1, 0, 0x0000, true, 100},
            {1, 0, 0x0400, true, 0},    {0, 1, 0x0400, false, 0},   {0, 0, 0x0000, true, 0},
            {2, 0, 0x0000, false, 0},
        };
        for (auto &c : cases) {
            p_state.setup_values.vbip_on = c.vbip_on;
            p_state.setup_values.bip_flag = c.bip_flag;
            p_state.res_volt = res_volt{};
            p_state.res_volt.warning = c.warning;
            p_state.res_volt.vpiq_noise_roddet = c.rod ? 1 : 0;  // no switch to the other set
            auto monitor = c.rod ? rcd_ramp_rod_monitor : rcd_ramp_monitor;
            monitor(1, &p_ctx);
            g_beeps.clear();
            monitor(0, &p_ctx);
            std::string what = "VbipOn " + std::to_string(c.vbip_on) + " bipFlg " +
                               std::to_string(c.bip_flag) + " warning " + std::to_string(c.warning) +
                               (c.rod ? " rod" : "");
            ASSERT_EQ(g_beeps.size(), c.ms ? 1u : 0u) << what;
            if (c.ms) {
                EXPECT_EQ(g_beeps[0].duration, c.ms) << what;
                EXPECT_EQ(g_beeps[0].frequency, 3100u) << what << ": the key click's";
                EXPECT_EQ(g_beeps[0].volume, 4u) << what;
            }
        }
        device_table[DEV_BOARD] = s_board;
    });
}

// The update that moves to the other screen set (a rod found on screen 83) still beeps.
TEST_F(rcd_ramp_beep_test, the_update_that_switches_the_screen_set_beeps_too) {
    pages_run(*this, [] {
        s_board = device_table[DEV_BOARD];
        s_noting = *s_board;
        s_noting.ioctl = noting_ioctl;
        device_table[DEV_BOARD] = &s_noting;
        close(p_ctx.board_fd);
        p_ctx.board_fd = open("/dev/board", OPEN_WRITE);
        p_state.setup_values.vbip_on = 1;
        p_state.setup_values.bip_flag = 0;
        p_state.res_volt = res_volt{};
        p_state.res_volt.vpiq_noise_roddet = 1;
        rcd_ramp_monitor(1, &p_ctx);
        g_beeps.clear();
        uint32_t opened = gui_open_count;
        for (int update = 1; update <= 3; update++) {
            rcd_ramp_monitor(0, &p_ctx);
            EXPECT_EQ(g_beeps.size(), (size_t)update) << "update " << update;
        }
        EXPECT_EQ(gui_open_count, opened + 1) << "the third update opens screen 44";
        device_table[DEV_BOARD] = s_board;
    });
}

}  // namespace
}  // namespace korvex
