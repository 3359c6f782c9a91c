// The storage parts through korvex-sim, as a user meets them: a new state folder is programmed
// as at the factory; the loader starts an image only while its partition holds it sealed and
// whole, and says why not otherwise; the card in the slot is the kind --card names; and what
// the firmware wrote to /etc (the EEPROM) and to the card survives a restart and a power cut
// that comes after the write returned.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include "board_link.h"
#include "sim_test_util.h"

namespace {

struct storage_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    void start(std::vector<std::string> extra) {
        std::vector<std::string> args{"--state", state, "--app", STORAGE_IMAGE, "--boot",
                                      SIM_TEST_BOOT};
        args.insert(args.end(), extra.begin(), extra.end());
        sim.start(args);
    }
    static std::string bytes_at(const std::string &path, off_t at, size_t n) {
        std::string b(n, '\0');
        int fd = open(path.c_str(), O_RDONLY);
        ssize_t got = fd < 0 ? -1 : pread(fd, &b[0], n, at);
        if (fd >= 0)
            close(fd);
        b.resize(got < 0 ? 0 : (size_t)got);
        return b;
    }
    // The next console line that begins with "probe: ".
    static std::string probe(sim_console_conn &con) {
        for (;;) {
            std::string l = con.line();
            if (l.empty() || l.rfind("probe: ", 0) == 0)
                return l;
        }
    }
};

TEST_F(storage_sim, files_on_etc_and_the_card_survive_restarts_and_power_cuts) {
    // no factory /etc: a state folder whose EEPROM is blank, on which the probe makes the
    // volume itself
    ASSERT_EQ(mkdir(state.c_str(), 0755), 0);
    sim_file_write(state + "/" + STATE_EEPROM, std::string(32768, '\xff'));
    ASSERT_NO_FATAL_FAILURE(start({"--off", "--card", "sdsc"}));
    ASSERT_TRUE(sim.wait_said("factory: /dev/hd/hdc programmed with korvex-app")) << sim.said;
    ASSERT_TRUE(sim.wait_said("factory: /dev/hd/hdd programmed with the data image")) << sim.said;
    ASSERT_TRUE(sim.wait_said("the card slot holds: sdsc")) << sim.said;
    EXPECT_EQ(sim_file_read(state + "/" + STATE_EEPROM), std::string(32768, '\xff'))
        << "a blank EEPROM";
    sim_control_conn ctl(state);
    sim_console_conn con(state);

    ASSERT_EQ(ctl.ask("power on").rfind("ok on: korvex-app", 0), 0u) << sim.said;
    EXPECT_EQ(probe(con), "probe: etc formatted") << sim.said;
    EXPECT_EQ(probe(con), "probe: etc 1");
    EXPECT_EQ(probe(con), "probe: card 1 1") << "a standard-capacity card";
    EXPECT_EQ(ctl.ask("power cut"), "ok off");

    ASSERT_EQ(ctl.ask("power on").rfind("ok on: korvex-app", 0), 0u) << sim.said;
    EXPECT_EQ(probe(con), "probe: etc mounted at boot") << "by the start-up's mount file";
    EXPECT_EQ(probe(con), "probe: etc 2");
    EXPECT_EQ(probe(con), "probe: card 1 2");
    EXPECT_EQ(ctl.ask("power off"), "ok off");

    ASSERT_EQ(ctl.ask("power on").rfind("ok on: korvex-app", 0), 0u) << sim.said;
    EXPECT_EQ(probe(con), "probe: etc mounted at boot");
    EXPECT_EQ(probe(con), "probe: etc 3");
    EXPECT_EQ(probe(con), "probe: card 1 3");
    EXPECT_EQ(ctl.ask("power cut"), "ok off");
    EXPECT_EQ(sim.said.find("crashed"), std::string::npos) << sim.said;
}

TEST_F(storage_sim, the_loader_starts_an_image_only_while_its_partition_holds_it_whole) {
    ASSERT_NO_FATAL_FAILURE(start({"--off"}));
    ASSERT_TRUE(sim.wait_said("factory: /dev/hd/hdc programmed with korvex-app")) << sim.said;
    sim_control_conn ctl(state);
    // hdc lies 0x500000 into the first chip, its trailer in its last 12 bytes; the chip file
    // holds every byte inverted, so zeros there are erased flash.
    const std::string flash0 = state + "/" + STATE_FLASH0;
    const off_t image_byte = 0x500000 + 100, trailer = 0x500000 + (27 << 20) - 12;
    std::string kept = bytes_at(flash0, image_byte, 1);
    sim_file_write(flash0, std::string(1, (char)(kept[0] ^ 0x01)), image_byte);
    EXPECT_EQ(ctl.ask("power on").rfind("error: korvex-app not started: the image in /dev/hd/hdc "
                                        "is damaged", 0), 0u) << sim.said;
    EXPECT_EQ(ctl.ask("status").rfind("ok off: korvex-app not started", 0), 0u);
    EXPECT_EQ(ctl.ask("power on boot").rfind("ok on: korvex-boot", 0), 0u)
        << "the boot firmware in hdb is whole: the way to a new application";
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    sim_file_write(flash0, kept, image_byte);
    EXPECT_EQ(ctl.ask("power on").rfind("ok on: korvex-app", 0), 0u) << sim.said;
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    sim_file_write(flash0, std::string(12, '\0'), trailer);
    // Unsealed, the partition's bytes are no whole program file either (the loadable bytes
    // lack the section headers that the updater's file carries).
    EXPECT_EQ(ctl.ask("power on"), "error: korvex-app not started: /dev/hd/hdc holds no sealed "
                                   "image (no trailer); the program in /dev/hd/hdc is truncated "
                                   "or damaged (its section headers are not there) "
                                   "(prod_flag_word 0xFFFFFFFF)");
}

TEST_F(storage_sim, an_image_that_cannot_be_programmed_leaves_its_partition_erased_and_is_not_started) {
    std::string text = tmp.path + "/not-a-program";
    sim_file_write(text, "#!/bin/sh\n");
    sim.start({"--state", state, "--app", STORAGE_IMAGE, "--boot", text, "--off"});
    ASSERT_TRUE(sim.wait_said("factory: /dev/hd/hdb left erased: korvex-boot (" + text +
                              ", 0 bytes) is no ELF program with loadable segments"))
        << sim.said;
    sim_control_conn ctl(state);
    EXPECT_EQ(ctl.ask("power on boot"), "error: korvex-boot not started: /dev/hd/hdb holds no "
                                        "sealed image (no trailer) (boot-mode keys held)");
}

TEST_F(storage_sim, a_new_card_holds_an_empty_results_memory_in_bank_0_unless_told_to_stay_blank) {
    ASSERT_NO_FATAL_FAILURE(start({"--off", "--mem", MEM_IMAGE}));
    ASSERT_TRUE(sim.wait_said("factory: the card holds an empty results memory in bank 0")) << sim.said;
    std::string mem = sim_file_read(MEM_IMAGE);
    ASSERT_EQ(mem.size(), 8u << 20);
    std::string card = state + "/" + STATE_CARD;
    EXPECT_TRUE(bytes_at(card, 0, mem.size()) == mem) << "the volume in bank 0";
    EXPECT_EQ(bytes_at(card, 0x0C900000, 12), std::string("banksd0\0\0\0\0\0", 12))
        << "the bank record names bank 0";
    sim.stop();

    sim_temp_dir other;
    std::string blank_state = other.path + "/state";
    sim.start({"--state", blank_state, "--app", STORAGE_IMAGE, "--boot", SIM_TEST_BOOT, "--off",
               "--mem", "none"});
    ASSERT_TRUE(sim.wait_said("factory: the card left blank (--mem none)")) << sim.said;
    std::string blank = bytes_at(blank_state + "/" + STATE_CARD, 0, 4096);
    EXPECT_EQ(blank, std::string(4096, '\0'));
    EXPECT_EQ(bytes_at(blank_state + "/" + STATE_CARD, 0x0C900000, 12), std::string(12, '\0'));
}

}  // namespace
