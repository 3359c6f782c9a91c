// The Modbus slave through korvex-sim, as a PC's Modbus master meets it on the instrument's USB
// serial line: the start-up script has made the console the PC link, and the master's frames
// travel inside its packets through the test bridge (tests/pclink/modbus_bridge.py). The
// checks themselves are the master's (tests/pclink/modbus_master_test.py: raw frames, pymodbus
// as a serial ASCII client, the slave's own function 85); this test runs them on a fresh
// instrument and passes when all of them do.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include "sim_test_util.h"

namespace {

TEST(modbus_sim, a_modbus_ascii_master_reads_writes_and_claims_the_instrument_through_the_pc_link) {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim.start({"--state", state, "--console", "pclink"});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;

    std::string cmd = std::string(MODBUS_PYTHON3) + " " + MODBUS_MASTER_TEST + " " + state +
                      "/console " + std::to_string(MODEL_BASE) + " " + std::to_string(MODEL_RCDB) +
                      " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char line[512];
    while (fgets(line, sizeof line, p))
        out += line;
    int status = pclose(p);
    EXPECT_EQ(status, 0) << out << sim.said;
    EXPECT_NE(out.find("all passed\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
}

}  // namespace
