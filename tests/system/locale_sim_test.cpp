// The data image on a new instrument: korvex-sim programs the built korvex-data.ufs into the
// data partition of a fresh state folder, korvex-app mounts it on /mnt at start-up, and the
// console's ls lists the English message pictures of r/.
#include <gtest/gtest.h>
#include <string>
#include "sim_test_util.h"

namespace {

TEST(locale_sim, a_new_instrument_lists_the_message_pictures_of_its_english_folder) {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim.start({"--state", state});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    EXPECT_NE(sim.said.find("factory: /dev/hd/hdd programmed with the data image"),
              std::string::npos)
        << sim.said;
    sim_console_conn con(state);
    ASSERT_GE(con.fd, 0);
    ASSERT_TRUE(con.wait_for("mireth shell\r\n")) << con.transcript << sim.said;
    ASSERT_TRUE(con.wait_for("$ ")) << con.transcript << sim.said;
    std::string out;
    ASSERT_TRUE(con.command("ls /mnt/share/locale/l2/r", "$ ", &out)) << out << sim.said;
    for (const char *name : {"Ebx.bmp", "E60.bmp", "E46.bmp", "E62.bmp", "E13.bmp", "Esd.bmp",
                             "E88.bmp", "E89.bmp", "E92.bmp", "Eix.bmp"})
        EXPECT_NE(out.find(name), std::string::npos) << name << " in:\n" << out;
    EXPECT_NE(out.find("total 10"), std::string::npos) << out;
}

}  // namespace
