// The scenario through korvex-sim: a fresh instrument writes the default file into its state
// folder, set and get reach the running image (a bad key or value gets an error line and
// changes nothing), and a file edited while the instrument is off is what the next power-on
// measures.
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include "sim_test_util.h"

namespace {

std::string read_text(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct scenario_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
};

TEST_F(scenario_sim, set_and_get_round_trip_and_an_edited_file_is_used_at_the_next_power_on) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_control_conn ctl(state);
    EXPECT_EQ(ctl.ask("get loop.z"), "ok 0.45");
    EXPECT_EQ(ctl.ask("set loop.z 0.35"), "ok");
    EXPECT_EQ(ctl.ask("get loop.z"), "ok 0.35");
    EXPECT_EQ(ctl.ask("set loop.z soon"), "error: loop.z takes a number, not 'soon'");
    EXPECT_EQ(ctl.ask("set no.such 1"), "error: no key named 'no.such'");
    EXPECT_EQ(ctl.ask("get loop.z"), "ok 0.35") << "a refused value changes nothing";

    std::string file = read_text(state + "/scenario");
    EXPECT_NE(file.find("\nloop.z 0.45\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\nmains.uln 230\n"), std::string::npos) << file;

    EXPECT_EQ(ctl.ask("power off"), "ok off");
    ASSERT_TRUE(sim.wait_said("off: switched off")) << sim.said;
    std::string edited = file;
    edited.replace(edited.find("\nloop.z 0.45\n"), 13, "\nloop.z 0.9\n");
    edited += "no.such.key 3\n";
    std::ofstream(state + "/scenario") << edited;
    sim.said.clear();
    EXPECT_EQ(ctl.ask("power on").rfind("ok on: korvex-app", 0), 0u);
    EXPECT_EQ(ctl.ask("get loop.z"), "ok 0.9");
    EXPECT_EQ(ctl.ask("get mains.uln"), "ok 230");
    ASSERT_TRUE(sim.wait_said("scenario: line")) << sim.said;
    EXPECT_NE(sim.said.find("no key named 'no.such.key'"), std::string::npos) << sim.said;
    EXPECT_EQ(ctl.ask("power off"), "ok off");
}

}  // namespace
