// The setup position through korvex-sim, as a user meets it: the setup menu, restore default
// (the identity records keep their bytes, every other file of /etc is gone, the factory setup
// is saved), the language page that installs its folder tree every time, and the date and
// time page on the LCD.
#include <gtest/gtest.h>
#include <chrono>
#include <string>
#include <thread>
#include "gui_probe.h"
#include "sim_screen.h"

namespace {

using korvex::gui_probe_find;

const std::string APP_PROMPT = "mireth#3$ ";
constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;

// Runs of blanks as one blank.
std::string collapsed(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c == '\t' ? ' ' : c;
    return out;
}

struct setup_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim_screen screen{tmp.path};

    // Screenshots until the text shows in the Terminal font, black or white (a selected entry
    // is drawn inverted); false at the bound.
    bool wait_text(sim_control_conn &ctl, const char *text) {
        return screen.until(ctl, [text](const png_image &p) {
            int x, y;
            return p.error.empty() && (gui_probe_find(p, "Terminal", text, BLACK, &x, &y) ||
                                       gui_probe_find(p, "Terminal", text, WHITE, &x, &y));
        });
    }

    // Keys pressed one after the other; soft key 1 first, which the menu ignores, lights the
    // backlight when it has gone out (that key does nothing else).
    void keys(sim_control_conn &ctl, std::initializer_list<const char *> names) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ASSERT_EQ(ctl.ask("key soft1 press"), "ok");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const char *k : names) {
            ASSERT_EQ(ctl.ask(std::string("key ") + k + " press"), "ok") << k;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

    void start(sim_console_conn &con) {
        ASSERT_TRUE(con.shell_ready(APP_PROMPT)) << con.transcript << sim.said;
    }

    std::string run(sim_console_conn &con, const std::string &line) {
        std::string out;
        EXPECT_TRUE(con.command(line, APP_PROMPT, &out)) << line << con.transcript;
        return out;
    }
};

TEST_F(setup_sim, restore_default_keeps_the_identity_records_and_saves_the_factory_setup) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    ASSERT_NO_FATAL_FAILURE(start(con));
    run(con, "echo 567 > /etc/.s_num");
    run(con, "echo calibrat > /etc/.cal");
    run(con, "echo 4321 > /etc/.sno");
    run(con, "echo 7 > /etc/.fabid");
    run(con, "echo junk > /etc/junk");
    // The records as the restore keeps them: the serial number's 4 bytes, the calibration's 8,
    // the PC link's identity files whole.
    const char *kept[] = {"/etc/.s_num", "/etc/.cal", "/etc/.sno", "/etc/.fabid"};
    std::string want[4] = {"\n0000000 3635 0a37\r\n0000004\r\n",
                           "\n0000000 6163 696c 7262 7461\r\n0000010\r\n", "", ""};
    for (int i = 2; i < 4; i++) {
        want[i] = run(con, std::string("od -x ") + kept[i]);
        want[i] = want[i].substr(want[i].find('\n'));
    }
    ASSERT_EQ(ctl.ask("switch 13"), "ok");
    ASSERT_TRUE(wait_text(ctl, "Default")) << "the setup menu";
    keys(ctl, {"down", "down", "ok"});  // the restore icon
    ASSERT_TRUE(wait_text(ctl, "Factory setup")) << "screen 70";
    keys(ctl, {"ok"});                  // only asks
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string ls = run(con, "ls -a /etc");
    EXPECT_NE(ls.find("junk"), std::string::npos) << "nothing done yet\n" << ls;
    keys(ctl, {"ok"});                  // restores
    ASSERT_TRUE(wait_text(ctl, "Default")) << "back in the menu";

    ls = run(con, "ls -a /etc");
    EXPECT_EQ(ls.find("junk"), std::string::npos) << ls;
    for (int i = 0; i < 4; i++) {
        std::string after = run(con, std::string("od -x ") + kept[i]);
        EXPECT_EQ(after.substr(after.find('\n')), want[i]) << kept[i];
    }
    // pcSpeed 4098 (0x1002) at bytes 11 and 12 of the record: its first line's 12th and 13th
    // bytes
    std::string dump = collapsed(run(con, "od -b /etc/.setup"));
    size_t line = dump.find("0000000 ");
    ASSERT_NE(line, std::string::npos) << dump;
    EXPECT_EQ(dump.substr(line + 8 + 11 * 4, 8), "002 020 ") << dump;
}

TEST_F(setup_sim, the_language_page_installs_the_folder_tree_every_time) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    ASSERT_NO_FATAL_FAILURE(start(con));
    ASSERT_EQ(ctl.ask("switch 13"), "ok");
    ASSERT_TRUE(wait_text(ctl, "Default")) << "the setup menu";
    for (int round = 0; round < 2; round++) {
        run(con, "echo stale > /etc/dflt_tree.rc");
        keys(ctl, {"down", "down", "right", "ok"});  // the language icon
        ASSERT_TRUE(wait_text(ctl, "English")) << "screen 66";
        keys(ctl, {"ok"});  // the same language again
        ASSERT_TRUE(wait_text(ctl, "Default")) << "back in the menu";
        std::string tree = run(con, "cat /etc/dflt_tree.rc");
        EXPECT_NE(tree.find("Root Site Room Object"), std::string::npos) << round << tree;
        keys(ctl, {"up", "up", "left"});  // back to the first icon
    }
}

TEST_F(setup_sim, the_date_and_time_page_shows_the_clock_fields) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    sim_control_conn ctl(state);
    ASSERT_NO_FATAL_FAILURE(start(con));
    ASSERT_EQ(ctl.ask("switch 13"), "ok");
    ASSERT_TRUE(wait_text(ctl, "Default")) << "the setup menu";
    keys(ctl, {"right", "ok"});  // date and time
    ASSERT_TRUE(wait_text(ctl, "YY.MM.DD")) << "screen 65";
    png_image p = screen.shot(ctl, SETUP_SCREEN65_PNG);  // kept beside the test for a person to see
    int x, y;
    EXPECT_TRUE(gui_probe_find(p, "Terminal", "hh:mm", BLACK, &x, &y));
    EXPECT_TRUE(gui_probe_find(p, "Terminal", "YYYY-MM-DD", BLACK, &x, &y)) << "the format list";
    keys(ctl, {"soft4"});
    EXPECT_TRUE(wait_text(ctl, "Default"));
}

}  // namespace
