// The lead compensation of the loop position on a new instrument through korvex-sim. A 0.50
// ohm loop measured through leads of 0.20 (PE), 0.10 (N) and 0.20 (L) ohm reads 0.84 ohm while
// each lead is counted as 0.03 ohm; page 23 measures the shorted leads, OK keeps them, and the
// next test reads the loop alone. Values are read off screenshots with the text probe; the
// screenshots of page 23 before and after its measurement are left beside the test program.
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

// Soft key 2's picture with the compensation on carries a green mark; off, a red stroke.
bool leads_on(const png_image &p) {
    if (!p.error.empty())
        return false;
    for (int y = 60; y < 125; y++)
        for (int x = 0; x < 50; x++) {
            uint32_t c = p.pixel(x, y);
            if ((c >> 8 & 0xFF) > 150 && (c >> 16) < 100 && (c & 0xFF) < 100)
                return true;
        }
    return false;
}

TEST(loop_leads_sim, the_measured_leads_no_longer_count_in_the_next_loop_test) {
    instrument in;
    in.sim.start({"--state", in.state});
    ASSERT_TRUE(in.sim.wait_said("korvex-app starts")) << in.sim.said;
    sim_control_conn ctl(in.state);
    for (const char *set : {"set loop.z 0.5", "set leads.pe 0.2", "set leads.n 0.1",
                            "set leads.l 0.2", "switch 5"})
        ASSERT_EQ(ctl.ask(set), "ok") << set;
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", " 230.0"); }))
        << "the L-PE voltage on the loop screen\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", "  0.84"); }))
        << "Zs with the leads, less the 0.06 ohm sent\n" << in.sim.said;

    // The leads shorted at their tips: no voltage between them. Page 23 measures only with a
    // voltage block of the monitoring at hand that finds no voltage on the leads, and it draws
    // no voltage itself: OK back to the loop screen, which opens without values; its rows with
    // the terminals unavailable and no 230 V, which only its monitor draws, show both before
    // soft key 2 opens the page.
    for (const char *set : {"set mains.ulpe 0", "set mains.uln 0", "set mains.unpe 0"})
        ASSERT_EQ(ctl.ask(set), "ok") << set;
    ASSERT_EQ(ctl.ask("key ok press"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "ArialDigit32", "@@X@") && !shows(p, "ArialDigit32", " 230.0");
    })) << "the loop screen without voltage\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key soft2 press"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", " 0.030"); }))
        << "page 23 with the uncompensated leads\n" << in.sim.said;
    png_image before = in.screen.shot(ctl, "loop_leads_page_before.png");
    EXPECT_TRUE(shows(before, "ArialDigit32", " 0.030"));
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) {
        return shows(p, "ArialDigit32", " 0.200") && shows(p, "ArialDigit32", " 0.100");
    })) << "the measured PE, N and L leads\n" << in.sim.said;
    png_image after = in.screen.shot(ctl, "loop_leads_page_after.png");
    EXPECT_TRUE(shows(after, "ArialDigit32", " 0.100"));
    EXPECT_FALSE(shows(after, "ArialDigit32", " 0.030"));
    ASSERT_EQ(ctl.ask("key ok press"), "ok");
    EXPECT_TRUE(in.until(ctl, leads_on)) << "soft key 2 shows the compensation on\n" << in.sim.said;

    // Back on the supply: the loop alone.
    for (const char *set : {"set mains.ulpe 230", "set mains.uln 230", "set mains.unpe 0.3"})
        ASSERT_EQ(ctl.ask(set), "ok") << set;
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", " 230.0"); }))
        << "the supply back on the loop screen\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) { return shows(p, "ArialDigit32", "  0.50"); }))
        << "Zs without the leads\n" << in.sim.said;
}

}  // namespace
