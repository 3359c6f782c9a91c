// The power, terminal and dump programs of korvex-app's console through korvex-sim: moving
// between the two images with the boot-mode word in the EEPROM (the state folder's file) and
// the first-stage loader's choice, switching off, the console's line rate following stty,
// and a session of their messages against its golden transcript.
#include <gtest/gtest.h>
#include <termios.h>
#include <time.h>
#include <memory>
#include <regex>
#include <string>
#include "sim_test_util.h"

namespace {

// A failed command's report names its process, which depends on what else ran before:
// "error: [7] done(255)" is compared as "error: [N] done(255)".
std::string jobs_masked(const std::string &text) {
    return std::regex_replace(text, std::regex("\\[[0-9]+\\] done\\("), "[N] done(");
}

const std::string APP_PROMPT = "mireth#3$ ", BOOT_PROMPT = "mireth#2$ ";

struct power_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    std::unique_ptr<sim_console_conn> con;

    void boot_app() {
        sim.start({"--state", state});
        ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
        con.reset(new sim_console_conn(state));
        ASSERT_GE(con->fd, 0);
        ASSERT_TRUE(con->shell_ready(APP_PROMPT)) << con->transcript << sim.said;
    }

    std::string cmd(const std::string &line, const std::string &prompt = APP_PROMPT) {
        std::string out;
        EXPECT_TRUE(con->command(line, prompt, &out)) << line << ":\n" << out << sim.said;
        return out;
    }

    uint32_t prod_flag_word() {
        std::string b = sim_file_read(state + "/eeprom.bin").substr(0x7FC0, 4);
        return (uint32_t)(uint8_t)b[0] | (uint32_t)(uint8_t)b[1] << 8 | (uint32_t)(uint8_t)b[2] << 16 |
               (uint32_t)(uint8_t)b[3] << 24;
    }
};

TEST_F(power_sim, the_marker_file_and_shutdown_r_move_between_the_images_and_shutdown_switches_off) {
    ASSERT_NO_FATAL_FAILURE(boot_app());
    EXPECT_EQ(prod_flag_word(), 0xFFFFFFFFu) << "a new EEPROM";
    cmd("touch /etc/.prod");
    ASSERT_TRUE(con->type("shutdown -r\r"));
    ASSERT_TRUE(sim.wait_said("korvex-boot starts (prod_flag_word 0xABCDEF01)")) << sim.said;
    EXPECT_EQ(prod_flag_word(), 0xABCDEF01u);
    ASSERT_TRUE(con->wait_for(BOOT_PROMPT)) << con->transcript.substr(con->at);

    cmd("rm /etc/.prod", BOOT_PROMPT);
    ASSERT_TRUE(con->type("shutdown -r\r"));
    ASSERT_TRUE(sim.wait_said("korvex-app starts (prod_flag_word 0xABCDEF00)")) << sim.said;
    EXPECT_EQ(prod_flag_word(), 0xABCDEF00u);
    ASSERT_TRUE(con->wait_for(APP_PROMPT)) << con->transcript.substr(con->at);

    ASSERT_TRUE(con->type("shutdown\r"));
    ASSERT_TRUE(sim.wait_said("korvex-app switched off")) << sim.said;
    sim_control_conn ctl(state);
    EXPECT_EQ(ctl.ask("status").substr(0, 6), "ok off") << sim.said;
}

double seconds_now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

// The PC side of the line follows the speed stty sets, and the instrument's output is paced
// by it: 2048 bytes at 9600 bit/s take at least 2.1 s.
TEST_F(power_sim, stty_sets_the_consoles_line_rate) {
    ASSERT_NO_FATAL_FAILURE(boot_app());
    const struct {
        const char *line;
        speed_t code;
    } cases[] = {{"stty 9600", B9600}, {"stty 115200", B115200}};
    double took[2] = {0, 0};
    for (int i = 0; i < 2; i++) {
        cmd(cases[i].line);
        termios t{};
        ASSERT_EQ(tcgetattr(con->fd, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), cases[i].code) << cases[i].line;
        double start = seconds_now();
        std::string out = cmd("od -b /usr/etc/.init");  // 163 bytes: 11 lines of up to 71
        took[i] = seconds_now() - start;
        EXPECT_GT(out.size(), 700u);
        if (i == 0) {
            EXPECT_GE(took[i], out.size() * 10 / 9600.0 * 0.95) << out.size() << " bytes";
        }
    }
    EXPECT_LT(took[1], took[0]);
}

TEST_F(power_sim, a_session_of_terminal_power_and_dump_messages_matches_its_transcript) {
    ASSERT_NO_FATAL_FAILURE(boot_app());
    size_t from = con->at;
    for (const char *line : {"stty -a", "stty raw", "stty 400000", "stty time 50", "stty -g",
                             "stty sane", "stty", "shutdown -s 1", "shutdown -p 5", "shutdown -x",
                             "od -c /usr/etc/.mount", "od -hc /usr/etc/.mount", "od -x /usr/etc/.mount 40",
                             "od -c /usr/etc/.mount 4x", "boot -e /dev/hd/hde"})
        cmd(line);
    EXPECT_EQ(jobs_masked(sim_transcript_text(con->transcript.substr(from))), sim_golden("console_programs.txt"));
}

}  // namespace
