// The measurement manager through korvex-sim, as a user meets it: a new instrument shows its
// start screen (serial number and version on the start picture), identifies its co-processor
// into "/etc/.rcdb_pres", "/var/.idm16c" and "/var/.idarm7", and opens the main screen of the
// switch position; the switch selects the others; at OFF it switches itself off, or shows the
// charging screen while the charger is in and switches off when the charger is pulled.
#include <gtest/gtest.h>
#include <string>
#include "gui_probe.h"
#include "sim_screen.h"

namespace {

using korvex::gui_probe_find;
using korvex::gui_probe_text;

const std::string APP_PROMPT = "mireth#3$ ";
constexpr uint32_t WHITE = 0xFFFFFF, BLACK = 0x000000;

struct mgrd_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim_screen screen{tmp.path};

    // Screenshots until the text shows (anywhere); false at the bound.
    bool wait_text(sim_control_conn &ctl, const char *font, const char *text, uint32_t ink,
                   png_image *last = nullptr) {
        auto shown = [&](const png_image &p) {
            int x, y;
            return p.error.empty() && gui_probe_find(p, font, text, ink, &x, &y);
        };
        return screen.until(ctl, shown, SIM_WAIT_MS, last);
    }
};

// The console's shell after the start-up: an empty line first keeps the shell's notice of the
// start-up script's ended jobs out of the first answer.
void shell_ready(sim_console_conn &con, const std::string &said) {
    ASSERT_TRUE(con.wait_for("mireth shell\r\n")) << con.transcript << said;
    ASSERT_TRUE(con.wait_for(APP_PROMPT)) << con.transcript << said;
    std::string out;
    ASSERT_TRUE(con.command("", APP_PROMPT, &out));
}

TEST_F(mgrd_sim, a_new_instrument_shows_its_start_screen_identifies_and_opens_the_loop_screen) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    png_image start;
    ASSERT_TRUE(wait_text(ctl, "LiberationMono", " Sn:99999 ", WHITE, &start)) << sim.said;
    EXPECT_TRUE(gui_probe_text(start, "LiberationMono", " Sn:99999 ", 5, 190, WHITE))
        << korvex::gui_probe_why();
    EXPECT_TRUE(gui_probe_text(start, "LiberationMono", " Ver: 2.00.20 ", 140, 190, WHITE))
        << korvex::gui_probe_why();

    // the switch stands at the loop position on a new instrument
    EXPECT_TRUE(wait_text(ctl, "Arial", "L-PE", BLACK)) << "the loop screen\n" << sim.said;
    ASSERT_NO_FATAL_FAILURE(shell_ready(con, sim.said));
    std::string out;
    ASSERT_TRUE(con.command("od -x /etc/.rcdb_pres", APP_PROMPT, &out));
    EXPECT_NE(out.find("0000000 0000 0000"), std::string::npos) << "identified: no type-B board\n"
                                                                 << out;
    ASSERT_TRUE(con.command("ls -l -a /var", APP_PROMPT, &out));
    EXPECT_NE(out.find("     43 "), std::string::npos) << out;
    EXPECT_NE(out.find(".idm16c"), std::string::npos) << out;
    EXPECT_NE(out.find("     42 "), std::string::npos) << out;
    EXPECT_NE(out.find(".idarm7"), std::string::npos) << out;

    struct {
        const char *position;
        const char *font, *screen;
    } positions[] = {{"switch 10", "Arial", "31"},  // the phase rotation's U31
                     {"switch 6", "Arial", "L-N"},  // the line's voltage rows
                     {"switch 13", "Terminal", "Language"},  // the setup menu's icons
                     {"switch 5", "Arial", "L-PE"}};
    for (auto &p : positions) {
        ASSERT_EQ(ctl.ask(p.position), "ok");
        EXPECT_TRUE(wait_text(ctl, p.font, p.screen, BLACK)) << p.position;
    }

    // OFF without the charger: saved and switched off, no standby files
    ASSERT_EQ(ctl.ask("switch 1"), "ok");
    EXPECT_TRUE(sim.wait_said("off: korvex-app switched off")) << sim.said;
}

TEST_F(mgrd_sim, a_silent_co_processor_leaves_the_rcd_board_unknown) {
    sim.start({"--state", state, "--off"});
    ASSERT_TRUE(sim.wait_said("korvex-sim: state folder")) << sim.said;
    sim_file_write(state + "/scenario", "m16c.silent 1\n");
    sim_control_conn ctl(state);
    sim_console_conn con(state);
    ASSERT_EQ(ctl.ask("power on").rfind("ok", 0), 0u) << sim.said;
    ASSERT_NO_FATAL_FAILURE(shell_ready(con, sim.said));
    ASSERT_TRUE(wait_text(ctl, "Arial", "L-PE", BLACK)) << sim.said;
    std::string out;
    ASSERT_TRUE(con.command("od -x /etc/.rcdb_pres", APP_PROMPT, &out));
    EXPECT_NE(out.find("0000000 00ff 0000"), std::string::npos) << out;
    ASSERT_TRUE(con.command("ls -a /var", APP_PROMPT, &out));
    EXPECT_EQ(out.find(".idm16c"), std::string::npos) << out;
}

TEST_F(mgrd_sim, off_with_the_charger_shows_the_charging_screen_until_it_is_pulled) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    ASSERT_NO_FATAL_FAILURE(shell_ready(con, sim.said));
    ASSERT_TRUE(wait_text(ctl, "Arial", "L-PE", BLACK)) << sim.said;
    ASSERT_EQ(ctl.ask("supply on"), "ok");
    ASSERT_EQ(ctl.ask("battery 45"), "ok");
    ASSERT_EQ(ctl.ask("switch 1"), "ok");
    // the charging screen replaces the main screen, and the instrument stays on
    EXPECT_TRUE(screen.until(ctl, [](const png_image &p) {
        int x, y;
        return !gui_probe_find(p, "Arial", "L-PE", BLACK, &x, &y);
    }));
    EXPECT_EQ(ctl.ask("status").rfind("ok on:", 0), 0u) << sim.said;
    ASSERT_EQ(ctl.ask("supply off"), "ok");
    EXPECT_TRUE(sim.wait_said("off: korvex-app switched off")) << sim.said;
}

}  // namespace
