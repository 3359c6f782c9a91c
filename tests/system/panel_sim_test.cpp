// The panel and the board's reset through korvex-sim: a screenshot asked for on the control
// socket is a PNG of what the panel shows, with korvex-app as the build made it and with a test
// image that draws (probe_image.cpp); and a program's BOARD_RESET on /dev/board ends the
// power-on as a restart, after which korvex-sim starts the image again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include "png_read.h"
#include "sim_test_util.h"

namespace {

const std::string PROMPT = "probe> ";

struct panel_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;

    // korvex-sim with the probe as korvex-app; the console session once the probe prompts.
    void start_probe(std::unique_ptr<sim_console_conn> &con) {
        sim.start({"--state", state, "--app", PROBE_IMAGE, "--boot", SIM_TEST_BOOT});
        ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
        con.reset(new sim_console_conn(state));
        ASSERT_TRUE(con->wait_for(PROMPT)) << con->transcript << sim.said;
    }
    png_image screenshot(sim_control_conn &ctl, const std::string &name) {
        std::string file = tmp.path + "/" + name;
        std::string answer = ctl.ask("screenshot " + file);
        png_image img = png_read(sim_file_read(file));
        if (answer != "ok")
            img.error = "screenshot answered: " + answer;
        return img;
    }
};

size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

TEST_F(panel_sim, a_screenshot_while_korvex_app_runs_is_a_png_of_the_whole_panel) {
    setenv("KORVEX_TRACE", "threads", 1);   // inherited: says when the boot programs start
    sim.start({"--state", state});
    unsetenv("KORVEX_TRACE");
    ASSERT_TRUE(sim.wait_said("cpu: thread \"initd\" starts")) << sim.said;
    sim_control_conn ctl(state);
    png_image shot = screenshot(ctl, "app.png");
    EXPECT_EQ(shot.error, "");
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 240);
    EXPECT_EQ(shot.rgb.size(), 320u * 240 * 3);
    EXPECT_EQ(ctl.ask("status").rfind("ok on: korvex-app", 0), 0u) << "the image runs on";
}

TEST_F(panel_sim, a_screenshot_shows_what_a_program_drew_on_lcd0_through_its_palette) {
    std::unique_ptr<sim_console_conn> con;
    ASSERT_NO_FATAL_FAILURE(start_probe(con));
    std::string out;
    ASSERT_TRUE(con->command("draw", PROMPT, &out)) << out;
    ASSERT_EQ(out, "draw\r\ndrawn\r\n");
    sim_control_conn ctl(state);
    png_image shot = screenshot(ctl, "drawn.png");
    ASSERT_EQ(shot.error, "");
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    constexpr uint32_t RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF;
    struct { int x, y; uint32_t rgb; } points[] = {
        {0, 0, RED},      {159, 119, RED},  {160, 0, GREEN},  {319, 119, GREEN},
        {0, 120, BLUE},   {319, 239, BLUE}, {160, 120, BLUE}, {159, 0, RED}};
    for (auto &p : points)
        EXPECT_EQ(shot.pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
    std::map<uint32_t, int> colours;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++)
            colours[shot.pixel(x, y)]++;
    EXPECT_EQ(colours, (std::map<uint32_t, int>{{RED, 160 * 120}, {GREEN, 160 * 120},
                                                 {BLUE, 320 * 120}}));
}

// The paths of "screenshot FILE" and "film on PREFIX" are taken from the folder korvex-sim was
// started in, as --state is, and the pictures are deflated: a few KiB, not the 230 KB of the
// panel's pixels.
TEST_F(panel_sim, screenshot_and_film_write_small_pngs_in_the_folder_korvex_sim_started_in) {
    std::string user = tmp.path + "/user";
    ASSERT_EQ(mkdir(user.c_str(), 0777), 0);
    state = user + "/state";
    sim.dir = user;
    sim.start({"--state", "state", "--app", PROBE_IMAGE, "--boot", SIM_TEST_BOOT});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_console_conn con(state);
    ASSERT_TRUE(con.wait_for(PROMPT)) << con.transcript << sim.said;
    std::string out;
    ASSERT_TRUE(con.command("draw", PROMPT, &out)) << out;
    ASSERT_EQ(out, "draw\r\ndrawn\r\n");
    sim_control_conn ctl(state);
    ASSERT_EQ(ctl.ask("screenshot shot.png"), "ok");
    ASSERT_EQ(ctl.ask("film on clip"), "ok");
    ASSERT_EQ(ctl.ask("film off"), "ok film 1");
    for (const char *name : {"shot.png", "clip1.png"}) {
        std::string bytes = sim_file_read(user + "/" + name);
        png_image img = png_read(bytes);
        ASSERT_EQ(img.error, "") << name;
        EXPECT_EQ(img.width, 320) << name;
        EXPECT_EQ(img.pixel(0, 0), 0xFF0000u) << name;
        EXPECT_EQ(img.pixel(319, 239), 0x0000FFu) << name;
        EXPECT_LT(bytes.size(), 4096u) << name;
    }
}

TEST_F(panel_sim, board_reset_from_a_program_restarts_the_instrument_and_the_image_starts_again) {
    std::unique_ptr<sim_console_conn> con;
    ASSERT_NO_FATAL_FAILURE(start_probe(con));
    EXPECT_EQ(count_of(sim.said, "korvex-app starts"), 1u);
    ASSERT_TRUE(con->type("reset\r"));
    ASSERT_TRUE(sim.wait_said("korvex-app restarted")) << sim.said;
    sim.said.erase(0, sim.said.find("korvex-app restarted"));
    ASSERT_TRUE(sim.wait_said("korvex-app starts (prod_flag_word 0xFFFFFFFF)")) << sim.said;
    ASSERT_TRUE(con->wait_for("probe: up")) << "the image again:\n" << con->transcript;
    ASSERT_TRUE(con->wait_for(PROMPT));
    EXPECT_EQ(sim.said.find("crashed"), std::string::npos) << sim.said;
    sim_control_conn ctl(state);
    EXPECT_EQ(ctl.ask("status"), "ok on: korvex-app (prod_flag_word 0xFFFFFFFF)");
    std::string out;
    EXPECT_TRUE(con->command("hello", PROMPT, &out)) << "the new start takes commands: " << out;
}

}  // namespace
