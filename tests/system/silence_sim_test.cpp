// A measurement whose co-processor falls silent as TEST starts, at the loop and at the line,
// through korvex-sim: the result page opens and waits, the co-processor is reset at the
// deadline and the position's main screen comes back within the time-out, however often the
// page sends its stop again; once the co-processor answers, monitoring shows the voltages and
// TEST measures. Screens are read off screenshots with the text probe, the co-processor's
// resets off korvex-sim's count of its starts.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <string>
#include "gui_probe.h"
#include "sim_screen.h"

namespace {

using korvex::gui_probe_find;

constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;
constexpr int WAIT_MS = 4 * SIM_WAIT_MS;  // a wait's bound (a loaded host slows the shots)
// The monitoring's allowance (14 s from its last data) and the reset's pause (2 s), with room
// for a loaded host; a measurement that never times out never gets there.
constexpr int TIMEOUT_S = 30;

bool shows(const png_image &p, const char *font, const char *text, uint32_t ink = BLACK) {
    int x, y;
    return p.error.empty() && gui_probe_find(p, font, text, ink, &x, &y);
}

bool at_230(const png_image &p) { return shows(p, "ArialDigit32", " 230.0"); }
bool no_values(const png_image &p) { return shows(p, "ArialDigit32", " ---.-"); }

// A position: its switch, its title, the impedance the installation gets, the name of its
// result page's first row and the values its test shows. Both main screens name an L-PE row;
// the title tells them apart (the switch starts at the loop).
struct position {
    int switch_pos;
    const char *title;  // Terminal, white
    const char *impedance;
    const char *result_row;  // Arial
    const char *values[2];   // ArialDigit32
};

const position LOOP = {5, "ZLOOP Zs", "set loop.z 0.5", "Zs", {"   460", "  0.50"}};
const position LINE = {6, "ZLINE Zi", "set line.r 0.8", "Zi", {" 287.5", " 0.800"}};

struct instrument {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim_screen screen{tmp.path};
    template <typename P> bool until(sim_control_conn &ctl, P pred, int ms = WAIT_MS) {
        return screen.until(ctl, pred, ms);
    }
};

// How often the measurement co-processor has started since the power-on; -1 when unreadable.
int m16c_starts(sim_control_conn &ctl) {
    int n = -1, r8c;
    std::string a = ctl.ask("starts");
    return sscanf(a.c_str(), "ok m16c %d r8c %d", &n, &r8c) == 2 ? n : -1;
}

void silent_as_test_starts(const position &at) {
    instrument in;
    in.sim.start({"--state", in.state});
    ASSERT_TRUE(in.sim.wait_said("korvex-app starts")) << in.sim.said;
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask(at.impedance), "ok");
    ASSERT_EQ(ctl.ask("switch " + std::to_string(at.switch_pos)), "ok");
    auto main_screen = [&](const png_image &p) {
        return shows(p, "Terminal", at.title, WHITE) && shows(p, "Arial", "L-PE") &&
               !shows(p, "Arial", at.result_row);
    };
    auto main_live = [&](const png_image &p) { return main_screen(p) && at_230(p); };
    auto main_blank = [&](const png_image &p) { return main_screen(p) && no_values(p); };
    auto waiting = [&](const png_image &p) { return shows(p, "Arial", at.result_row) && no_values(p); };
    auto measured = [&](const png_image &p) {
        return shows(p, "ArialDigit32", at.values[0]) && shows(p, "ArialDigit32", at.values[1]);
    };
    ASSERT_TRUE(in.until(ctl, main_live)) << "monitoring on the main screen\n" << in.sim.said;
    int starts = m16c_starts(ctl);
    ASSERT_GE(starts, 0);

    // TEST, and at once the co-processor takes and sends nothing more
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    ASSERT_EQ(ctl.ask("set m16c.silent 1"), "ok");
    auto silent_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(in.until(ctl, waiting)) << "the result page waits\n" << in.sim.said;
    ASSERT_TRUE(in.until(ctl, main_blank, 3 * TIMEOUT_S * 1000))
        << "the main screen back after the time-out\n" << in.sim.said;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - silent_at).count();
    EXPECT_LT(seconds, TIMEOUT_S) << "the main screen came back after " << seconds << " s";
    printf("the main screen came back %.1f s after the silence began\n", seconds);
    EXPECT_GT(m16c_starts(ctl), starts) << "the co-processor was reset";

    // answering again: monitoring (its 230 V: TEST is taken), then a test that measures
    ASSERT_EQ(ctl.ask("set m16c.silent 0"), "ok");
    ASSERT_TRUE(in.until(ctl, main_live)) << "monitoring again\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    EXPECT_TRUE(in.until(ctl, measured)) << "TEST measures again\n" << in.sim.said;
}

TEST(silence_sim, at_the_loop_a_co_processor_silent_from_test_on_is_reset_at_the_deadline) {
    silent_as_test_starts(LOOP);
}

TEST(silence_sim, at_the_line_a_co_processor_silent_from_test_on_is_reset_at_the_deadline) {
    silent_as_test_starts(LINE);
}

}  // namespace
