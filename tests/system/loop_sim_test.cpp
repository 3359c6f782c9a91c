// The loop position on a new instrument through korvex-sim: at 230 V with a 0.50 ohm resistive
// loop and the default 12 mA, TEST runs the low-current test and page 29 shows Ik, Zs, Rs and
// Ls; an earth rod then turns the main screen into the earth-by-loop one. The values are read
// off screenshots with the text probe.
#include <gtest/gtest.h>
#include <string>
#include "gui_probe.h"
#include "png_read.h"
#include "sim_test_util.h"

namespace {

using korvex::gui_probe_find;

constexpr uint32_t BLACK = 0x000000;
constexpr int SHOTS = 300;  // screenshots a wait takes at most

struct instrument {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    int shots = 0;

    png_image shot(sim_control_conn &ctl) {
        std::string file = tmp.path + "/shot" + std::to_string(shots++ % 2) + ".png";
        EXPECT_EQ(ctl.ask("screenshot " + file), "ok");
        return png_read(sim_file_read(file));
    }
    template <typename P> bool until(sim_control_conn &ctl, P pred) {
        for (int i = 0; i < SHOTS; i++)
            if (pred(shot(ctl)))
                return true;
        return false;
    }
};

bool shows(const png_image &p, const char *font, const char *text) {
    int x, y;
    return p.error.empty() && gui_probe_find(p, font, text, BLACK, &x, &y);
}

TEST(loop_sim, a_low_current_test_of_a_half_ohm_loop_shows_460_amperes) {
    instrument in;
    in.sim.start({"--state", in.state});
    ASSERT_TRUE(in.sim.wait_said("korvex-app starts")) << in.sim.said;
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("set loop.z 0.5"), "ok");
    ASSERT_EQ(ctl.ask("switch 5"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", " 230.0"); }))
        << "the L-PE voltage on the loop screen\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "ArialDigit32", "   460") && shows(p, "ArialDigit32", "  0.50") &&
               shows(p, "ArialDigit32", "   0.0");
    })) << "Ik, Zs and Rs, Ls on page 29\n" << in.sim.said;

    // An earth rod at 12 V: OK back to screen 21, which turns into 20 with the rod's row.
    ASSERT_EQ(ctl.ask("set rod.u 12"), "ok");
    ASSERT_EQ(ctl.ask("set rod 1"), "ok");
    ASSERT_EQ(ctl.ask("key ok press"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", "  12.0"); }))
        << "the rod's voltage on screen 20\n" << in.sim.said;
}

}  // namespace
