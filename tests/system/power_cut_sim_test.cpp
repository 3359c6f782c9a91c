// A pulled battery at a chosen write, asked through korvex-sim's control socket: the real
// korvex-app writes a file on /etc from its console shell, the EEPROM write the cut was armed
// at ends the image as a power cut, and the next power-on finds /etc without that write and
// still usable.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "sim_test_util.h"

namespace {

const std::string APP_PROMPT = "mireth#3$ ";

TEST(power_cut_sim, a_cut_armed_at_an_eeprom_write_ends_korvex_app_at_that_write) {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_control_conn ctl(state);
    {
        sim_console_conn con(state);
        ASSERT_TRUE(con.wait_for(APP_PROMPT)) << con.transcript << sim.said;
        EXPECT_EQ(ctl.ask("power cut at eeprom-write x"),
                  "error: usage: power cut at eeprom-write|card-write N");
        EXPECT_EQ(ctl.ask("power cut at eeprom-write 2"), "ok");
        ASSERT_TRUE(con.type("echo written > /etc/cut\r"));
        ASSERT_TRUE(sim.wait_said("korvex-app lost its supply")) << sim.said;
    }
    EXPECT_EQ(ctl.ask("status"), "ok off: korvex-app lost its supply");
    ASSERT_EQ(ctl.ask("power on").rfind("ok on: korvex-app", 0), 0u) << sim.said;
    sim_console_conn con(state);
    ASSERT_TRUE(con.wait_for(APP_PROMPT)) << con.transcript << sim.said;
    std::string out;
    ASSERT_TRUE(con.command("cat /etc/cut", APP_PROMPT, &out)) << out;
    EXPECT_EQ(out.find("written"), out.rfind("written")) << "only the echo of the command: " << out;
    std::string before = ctl.ask("writes");
    ASSERT_TRUE(con.command("echo again > /etc/cut", APP_PROMPT, &out)) << out;
    unsigned e0 = 0, c0 = 0, e1 = 0, c1 = 0;
    ASSERT_EQ(sscanf(before.c_str(), "ok eeprom-write %u card-write %u", &e0, &c0), 2) << before;
    std::string after = ctl.ask("writes");
    ASSERT_EQ(sscanf(after.c_str(), "ok eeprom-write %u card-write %u", &e1, &c1), 2) << after;
    EXPECT_GT(e1, e0) << "the file's page writes are counted";
    EXPECT_EQ(c1, c0) << "and nothing was written to the card";
    ASSERT_TRUE(con.command("cat /etc/cut", APP_PROMPT, &out)) << out;
    EXPECT_NE(out.find("again\r\n"), std::string::npos) << out;
    EXPECT_EQ(ctl.ask("power off"), "ok off");
}

}  // namespace
