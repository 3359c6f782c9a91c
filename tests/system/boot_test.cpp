// The firmware images booting in korvex-sim from a fresh state folder, found where the build
// puts them (beside korvex-sim): korvex-app at power-on, korvex-boot after "power on boot".
// Each reaches its boot programs: the emulated CPU's thread trace (KORVEX_TRACE=threads) shows
// the main task of each program that "/usr/etc/.boot" starts, and the instrument stays on
// after they have ended.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <string>
#include "sim_test_util.h"

namespace {

const std::string INITD = "cpu: thread \"initd\" starts";
const std::string MEMD = "cpu: thread \"memd\" starts";

struct boot_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    void SetUp() override { setenv("KORVEX_TRACE", "threads", 1); }
    void TearDown() override { unsetenv("KORVEX_TRACE"); }
};

TEST_F(boot_sim, a_fresh_instrument_boots_korvex_app_to_its_boot_programs_and_korvex_boot_on_power_on_boot) {
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    ASSERT_TRUE(sim.wait_said(INITD)) << sim.said;
    ASSERT_TRUE(sim.wait_said(MEMD)) << sim.said;
    EXPECT_LT(sim.said.find(INITD), sim.said.find(MEMD)) << "initd is started first";
    struct stat st;
    EXPECT_EQ(stat((state + "/flash0.bin").c_str(), &st), 0) << "the state folder was made";

    sim_control_conn ctl(state);
    EXPECT_EQ(ctl.ask("status").rfind("ok on: korvex-app", 0), 0u) << sim.said;
    EXPECT_EQ(ctl.ask("battery 80"), "ok") << "the image still answers";
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    // Everything the image said reached the pipe before korvex-sim tells it is off.
    ASSERT_TRUE(sim.wait_said("off: switched off")) << sim.said;
    EXPECT_EQ(sim.said.find("crashed"), std::string::npos) << sim.said;

    sim.said.clear();
    EXPECT_EQ(ctl.ask("power on boot"), "ok on: korvex-boot (boot-mode keys held)");
    ASSERT_TRUE(sim.wait_said(INITD)) << sim.said;
    EXPECT_EQ(ctl.ask("status").rfind("ok on: korvex-boot", 0), 0u) << sim.said;
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    EXPECT_EQ(sim.said.find(MEMD), std::string::npos) << "korvex-boot starts initd alone";
    EXPECT_EQ(sim.said.find("crashed"), std::string::npos) << sim.said;
}

}  // namespace
