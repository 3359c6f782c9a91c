// The RCD ramp test through korvex-sim, as a user runs it: the switch at the ramp position on a
// 230 V supply with a 30 mA RCD that trips at 0.7 IΔn after 25 ms; TEST runs the ramp and the
// measurement page shows Ia and Ta with the tick. With an earth rod the main screen moves to
// its twin and the test runs there.
#include <gtest/gtest.h>
#include <string>
#include "gui_probe.h"
#include "sim_screen.h"

namespace {

using korvex::gui_probe_find;

const std::string APP_PROMPT = "mireth#3$ ";
constexpr uint32_t BLACK = 0x000000;

// The console's shell after the start-up, which the manager's start has ended by then.
void shell_ready(sim_console_conn &con, const std::string &said) {
    ASSERT_TRUE(con.shell_ready(APP_PROMPT)) << con.transcript << said;
}

struct rcd_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim_screen screen{tmp.path};

    // Screenshots until every text shows (anywhere); false at the bound (twice the usual: a
    // ramp runs in the wall clock's time, under qemu and beside other tests).
    bool wait_texts(sim_control_conn &ctl, const char *font,
                    std::initializer_list<const char *> texts, png_image *last = nullptr) {
        auto all_shown = [&](const png_image &p) {
            bool all = p.error.empty();
            for (const char *t : texts) {
                int x, y;
                all = all && gui_probe_find(p, font, t, BLACK, &x, &y);
            }
            return all;
        };
        return screen.until(ctl, all_shown, 2 * SIM_WAIT_MS, last);
    }

    // The RCD that trips at 0.7 IΔn after 25 ms, and the main screen of the switch position
    // (7 the ramp, 8 the trip time) once it shows the terminal voltages' monitor and IΔn.
    void open_main_screen(sim_control_conn &ctl, const char *position) {
        ASSERT_EQ(ctl.ask("set rcd.trip 0.7"), "ok");
        ASSERT_EQ(ctl.ask("set rcd.ms 25"), "ok");
        ASSERT_EQ(ctl.ask(std::string("switch ") + position), "ok");
        ASSERT_TRUE(wait_texts(ctl, "LiberationMono", {"L-PE", "L-N", "N-PE"})) << sim.said;
        ASSERT_TRUE(wait_texts(ctl, "ArialDigit32", {"230.0"})) << sim.said;
        ASSERT_TRUE(wait_texts(ctl, "Terminal", {"30 mA"})) << "soft key 1: IΔn";
    }
};

// Whether the 32 x 32 judgement picture at (245, 148) holds green (the tick) and no red.
bool shows_tick(const png_image &p) {
    bool green = false;
    for (int y = 148; y < 180; y++)
        for (int x = 245; x < 277; x++) {
            uint32_t c = p.pixel(x, y);
            int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            if (g > 100 && r < 80 && b < 80)
                green = true;
        }
    return green;
}

TEST_F(rcd_sim, a_ramp_test_shows_the_trip_current_and_time_with_the_tick) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    ASSERT_NO_FATAL_FAILURE(shell_ready(con, sim.said));
    ASSERT_NO_FATAL_FAILURE(open_main_screen(ctl, "7"));  // the ramp

    ASSERT_EQ(ctl.ask("key test press"), "ok");
    png_image last;
    EXPECT_TRUE(wait_texts(ctl, "Arial", {"Ia", "Ta", "21.0", "25.0"}, &last)) << sim.said;
    EXPECT_TRUE(shows_tick(last));
}

TEST_F(rcd_sim, an_earth_rod_moves_the_test_to_the_rod_screens) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    ASSERT_NO_FATAL_FAILURE(shell_ready(con, sim.said));
    ASSERT_EQ(ctl.ask("set rod 1"), "ok");
    ASSERT_EQ(ctl.ask("switch 7"), "ok");
    // 83 opens first; from its third voltage update on the rod moves it to 44, whose L-N row
    // stands second
    int last_y = -1;
    bool on_44 = screen.until(ctl, [&](const png_image &p) {
        int x = -1, y = -1;
        bool found = p.error.empty() && gui_probe_find(p, "LiberationMono", "L-N", BLACK, &x, &y);
        last_y = y;
        return found && y < 110;  // 117 on 83
    }, 3 * SIM_WAIT_MS);
    ASSERT_TRUE(on_44) << "L-N at " << last_y << "\n" << sim.said;
    // its monitor restarted (the opening shows no values): TEST waits for a voltage block
    ASSERT_TRUE(wait_texts(ctl, "ArialDigit32", {"230.0"})) << sim.said;
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    png_image last;
    EXPECT_TRUE(wait_texts(ctl, "Arial", {"Ia", "Ta", "21.0", "25.0"}, &last)) << sim.said;
    EXPECT_TRUE(shows_tick(last));
}

TEST_F(rcd_sim, a_trip_time_test_shows_ta_with_the_tick_and_its_record_views) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    ASSERT_NO_FATAL_FAILURE(shell_ready(con, sim.said));
    ASSERT_NO_FATAL_FAILURE(open_main_screen(ctl, "8"));  // the trip time

    // x1 at 30 mA: the RCD trips (0.7 IΔn) after 25 ms, within 0 / 300 ms
    ASSERT_EQ(ctl.ask("key test press"), "ok");
    png_image last;
    EXPECT_TRUE(wait_texts(ctl, "Arial", {"25.0", "ms"}, &last)) << sim.said;
    EXPECT_TRUE(wait_texts(ctl, "LiberationMono", {"Ta"})) << sim.said;
    EXPECT_TRUE(shows_tick(last));
    // right: the record's voltages (88), then its result again (89)
    ASSERT_EQ(ctl.ask("key right press"), "ok");
    EXPECT_TRUE(wait_texts(ctl, "LiberationMono", {"L-PE", "L-N", "N-PE"})) << sim.said;
    ASSERT_EQ(ctl.ask("key right press"), "ok");
    EXPECT_TRUE(wait_texts(ctl, "LiberationMono", {"Ta"})) << sim.said;
    EXPECT_TRUE(wait_texts(ctl, "Arial", {"25.0", "ms"}, &last)) << sim.said;
    EXPECT_TRUE(shows_tick(last));
}

}  // namespace
