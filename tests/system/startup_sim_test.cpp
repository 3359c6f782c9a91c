// A fresh instrument in korvex-sim: the factory leaves a data volume in /dev/hd/hdd and a
// formatted /etc in the EEPROM, so both images' start-ups mount them ("/usr/etc/.mount"), with
// kofs on /kernel; korvex-boot makes no ttys2 node. A probe program stands in for initd and
// tells on the console what the start-up left (startup_probe_image.cpp).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "sim_test_util.h"

namespace {

struct startup_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
};

// The probe's lines, from its first one on.
std::vector<std::string> probe_lines(sim_console_conn &con) {
    std::vector<std::string> lines;
    for (std::string l = con.line(); !l.empty(); l = con.line()) {
        if (l.rfind("probe: ", 0) != 0)
            continue;
        lines.push_back(l);
        if (l.rfind("probe: ttys2", 0) == 0)
            break;
    }
    return lines;
}

// The probe's line of the data volume on /mnt as statvfs reports the built image: its block
// size and its blocks (the block bitmap's bits), from the volume's header.
std::string mnt_line() {
    std::string h = sim_file_read(sim_data_image());
    if (h.size() < 17 || h.compare(0, 7, "ufs 1.5") != 0)
        return "no data image " + sim_data_image();
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; i--)
            v = v << 8 | (uint8_t)h[at + i];
        return v;
    };
    return "probe: /mnt " + std::to_string(le(7, 2)) + " " + std::to_string(le(13, 4) * 8);
}

TEST_F(startup_sim, a_fresh_instrument_mounts_its_data_volume_and_etc_in_both_images) {
    sim.start({"--state", state, "--app", PROBE_APP, "--boot", PROBE_BOOT, "--off"});
    ASSERT_TRUE(sim.wait_said("factory: /dev/hd/hdd programmed with the data image")) << sim.said;
    ASSERT_TRUE(sim.wait_said("factory: /dev/hd/hde formatted for /etc")) << sim.said;
    std::string eeprom = sim_file_read(state + "/eeprom.bin");
    EXPECT_EQ(eeprom.substr(0, 7), "ufs 1.5");
    EXPECT_EQ(eeprom.substr(0x7FC0), std::string(64, '\xff')) << "the boot-mode word stays blank";
    sim_control_conn ctl(state);
    sim_console_conn con(state);

    ASSERT_EQ(ctl.ask("power on").rfind("ok on: korvex-app (prod_flag_word 0xFFFFFFFF)", 0), 0u)
        << sim.said;
    EXPECT_EQ(probe_lines(con), (std::vector<std::string>{
                                    "probe: korvex-app", mnt_line(),
                                    "probe: /etc 64 480", "probe: /kernel proc sem mqueue",
                                    "probe: ttys2 yes"}))
        << sim.said;
    EXPECT_EQ(ctl.ask("power off"), "ok off");

    ASSERT_EQ(ctl.ask("power on boot").rfind("ok on: korvex-boot", 0), 0u) << sim.said;
    EXPECT_EQ(probe_lines(con), (std::vector<std::string>{
                                    "probe: korvex-boot", mnt_line(),
                                    "probe: /etc 64 480", "probe: /kernel proc sem mqueue",
                                    "probe: ttys2 no"}))
        << sim.said;
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    EXPECT_EQ(sim.said.find("crashed"), std::string::npos) << sim.said;
}

// An etc image that reaches into the boot-mode word (the EEPROM's last 64 bytes) is not
// written at all: the EEPROM stays blank and the images start without /etc.
TEST_F(startup_sim, an_etc_image_too_large_leaves_the_eeprom_blank_and_the_start_goes_on_without_etc) {
    const std::string big = tmp.path + "/big.ufs";
    sim_file_write(big, std::string(32768, 'x'));
    sim.start({"--state", state, "--app", PROBE_APP, "--boot", PROBE_BOOT, "--etc", big,
               "--off"});
    ASSERT_TRUE(sim.wait_said("factory: /dev/hd/hde left blank: the etc image (" + big +
                              ") does not fit below the boot-mode word (32704 bytes)"))
        << sim.said;
    EXPECT_EQ(sim_file_read(state + "/eeprom.bin"), std::string(32768, '\xff'));
    sim_control_conn ctl(state);
    sim_console_conn con(state);
    ASSERT_EQ(ctl.ask("power on").rfind("ok on: korvex-app", 0), 0u) << sim.said;
    std::vector<std::string> lines = probe_lines(con);
    ASSERT_EQ(lines.size(), 5u) << sim.said;
    EXPECT_EQ(lines[1], mnt_line());
    EXPECT_EQ(lines[2], "probe: /etc 32 264") << "the RAM root's own directory";
    EXPECT_EQ(ctl.ask("power off"), "ok off");
}

// A sanitizer build's images outgrow the instrument's partitions (korvex-boot's 4 MiB). A
// normal build's korvex-sim leaves such a partition erased and refuses to start the image; a
// sanitizer build's seals the partition empty and starts the program.
TEST_F(startup_sim, an_image_larger_than_its_partition_runs_only_in_a_sanitizer_build_and_is_told) {
#if defined(__SANITIZE_ADDRESS__)
    const bool sanitizer = true;
#else
    const bool sanitizer = false;
#endif
    sim.start({"--state", state, "--app", PROBE_APP, "--boot", BIG_BOOT, "--off"});
    std::string told = sanitizer ? "factory: /dev/hd/hdb sealed empty for korvex-boot ("
                                 : "factory: /dev/hd/hdb left erased: korvex-boot (";
    ASSERT_TRUE(sim.wait_said(told + BIG_BOOT)) << sim.said;
    EXPECT_NE(sim.said.find(sanitizer ? "a sanitizer build's image does not fit the partition "
                                        "(4194292 bytes)"
                                      : "does not fit (4194292 bytes)"),
              std::string::npos)
        << sim.said;
    sim_control_conn ctl(state);
    std::string answer = ctl.ask("power on boot");
    if (sanitizer)
        EXPECT_EQ(answer, "ok on: korvex-boot (boot-mode keys held)") << sim.said;
    else
        EXPECT_EQ(answer, "error: korvex-boot not started: /dev/hd/hdb holds no sealed image "
                          "(no trailer) (boot-mode keys held)");
    ctl.ask("power off");
}

}  // namespace
