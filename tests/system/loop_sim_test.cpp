// The loop position on a new instrument through korvex-sim: at 230 V with a 0.50 ohm resistive
// loop and the default 12 mA, TEST runs the low-current test and page 29 shows Ik, Zs, Rs and
// Ls; an earth rod then turns the main screen into the earth-by-loop one. A supply, frequency
// or earth rod that refuses the test shows the message of its reason. The values and messages
// are read off screenshots with the text probe.
#include <gtest/gtest.h>
#include <string>
#include "gui_probe.h"
#include "sim_screen.h"

namespace {

using korvex::gui_probe_find;

constexpr uint32_t BLACK = 0x000000;
constexpr int WAIT_MS = 4 * SIM_WAIT_MS;  // a wait's bound (a loaded host slows the shots)

struct instrument {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim_screen screen{tmp.path};
    template <typename P> bool until(sim_control_conn &ctl, P pred) {
        return screen.until(ctl, pred, WAIT_MS);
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

// TEST on a socket that refuses the test: the message of the reason appears over the main
// screen, and an arrow key takes the user back to it.
TEST(loop_sim, a_refused_test_shows_the_message_of_its_reason) {
    instrument in;
    in.sim.start({"--state", in.state});
    ASSERT_TRUE(in.sim.wait_said("korvex-app starts")) << in.sim.said;
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("switch 5"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", " 230.0"); }))
        << "the L-PE voltage on the loop screen\n" << in.sim.said;

    // 89.9 V at the socket (the voltage rows show it before TEST)
    ASSERT_EQ(ctl.ask("set mains.uln 89.9"), "ok");
    ASSERT_EQ(ctl.ask("set mains.ulpe 89.9"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", "  89.9"); }))
        << in.sim.said;
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "Arial", "Supply voltage too low") && shows(p, "Arial", "1011");
    })) << "message 58\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key left press"), "ok");

    // 10 Hz at 230 V: the first block back at 230 V carries the frequency set before it
    ASSERT_EQ(ctl.ask("set mains.freq 10"), "ok");
    ASSERT_EQ(ctl.ask("set mains.uln 230"), "ok");
    ASSERT_EQ(ctl.ask("set mains.ulpe 230"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "ArialDigit32", " 230.0") && !shows(p, "Arial", "Supply voltage too low");
    })) << "back on the loop screen at 230 V\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "Arial", "Network frequency too low") && shows(p, "Arial", "1030");
    })) << "message 41\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key left press"), "ok");

    // an earth rod whose probe reads 20000 ohm: screen 20 refuses the test with message 67
    ASSERT_EQ(ctl.ask("set mains.freq 50"), "ok");
    ASSERT_EQ(ctl.ask("set earth.rs 20000"), "ok");
    ASSERT_EQ(ctl.ask("set rod.u 12"), "ok");
    ASSERT_EQ(ctl.ask("set rod 1"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "ArialDigit32", "  12.0") && !shows(p, "Arial", "Network frequency");
    })) << "the rod's voltage on screen 20\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "Arial", "Earth rod resistance too") && shows(p, "Arial", "1039");
    })) << "message 67\n" << in.sim.said;
}

}  // namespace
