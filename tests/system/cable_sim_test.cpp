// The console's USB cable pulled and plugged again through korvex-sim's control socket: the
// program on the port sees a hang-up and the port's link goes, the instrument runs on (its
// shell session is the same after the plug), and the plug makes the port again under the same
// link; an image started while the cable is out takes the cable when it comes.
#include <gtest/gtest.h>
#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "sim_test_util.h"

namespace {

const std::string APP_PROMPT = "mireth#3$ ";

// What the program holding the port sees within a bound: true once poll reports a hang-up and
// a read fails instead of waiting.
bool hung_up(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, SIM_WAIT_MS) <= 0 || !(p.revents & POLLHUP))
        return false;
    char b[64];
    ssize_t n;
    while ((n = read(fd, b, sizeof b)) > 0) {   // what was on its way before the pull
    }
    return n == 0 || errno == EIO;
}

bool link_there(const std::string &state) {
    struct stat st;
    return lstat((state + "/console").c_str(), &st) == 0;
}

TEST(cable_sim, a_pull_hangs_up_the_port_and_a_plug_gives_the_same_running_instrument) {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim.start({"--state", state, "--console", "shell"});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_control_conn ctl(state);
    std::string status = ctl.ask("status");
    ASSERT_EQ(status.rfind("ok on: korvex-app", 0), 0u) << status;
    {
        sim_console_conn con(state);
        ASSERT_TRUE(con.shell_ready(APP_PROMPT)) << con.transcript << sim.said;
        std::string out;
        ASSERT_TRUE(con.command("cd /usr/etc", APP_PROMPT, &out)) << out;
        EXPECT_EQ(ctl.ask("cable plug"), "error: the cable is plugged in");
        EXPECT_EQ(ctl.ask("cable pull"), "ok");
        EXPECT_TRUE(hung_up(con.fd)) << "the port still answers after the pull";
        EXPECT_FALSE(link_there(state));
        char c = '\r';
        EXPECT_LT(write(con.fd, &c, 1), 0) << "typing on a pulled port must fail";
    }
    EXPECT_EQ(ctl.ask("cable pull"), "error: the cable is already pulled");
    EXPECT_EQ(ctl.ask("cable"), "error: usage: cable pull | cable plug");
    EXPECT_EQ(ctl.ask("status"), status) << "the instrument runs on while the cable is out";
    EXPECT_EQ(ctl.ask("cable plug"), "ok");
    ASSERT_TRUE(link_there(state));
    sim_console_conn con(state);
    ASSERT_GE(con.fd, 0);
    std::string out;
    ASSERT_TRUE(con.command("", APP_PROMPT, &out)) << con.transcript << sim.said;
    ASSERT_TRUE(con.command("pwd", APP_PROMPT, &out)) << out;
    EXPECT_NE(out.find("/usr/etc\r\n"), std::string::npos) << "the same shell session: " << out;
    EXPECT_EQ(sim.said.find("korvex-app starts"), sim.said.rfind("korvex-app starts"))
        << "the image was not started again: " << sim.said;
    EXPECT_EQ(ctl.ask("power off"), "ok off");
}

TEST(cable_sim, an_image_started_without_the_cable_takes_it_when_plugged) {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim.start({"--state", state, "--console", "shell", "--off"});
    ASSERT_TRUE(sim.wait_said("control socket")) << sim.said;
    sim_control_conn ctl(state);
    EXPECT_EQ(ctl.ask("cable pull"), "ok");
    EXPECT_FALSE(link_there(state));
    ASSERT_EQ(ctl.ask("power on").rfind("ok on: korvex-app", 0), 0u) << sim.said;
    EXPECT_EQ(ctl.ask("get mains.uln").rfind("ok", 0), 0u) << "the image runs";
    EXPECT_EQ(ctl.ask("cable plug"), "ok");
    sim_console_conn con(state);
    std::string out;
    ASSERT_TRUE(con.command("", APP_PROMPT, &out)) << con.transcript << sim.said;
    ASSERT_TRUE(con.command("echo plugged", APP_PROMPT, &out)) << out;
    EXPECT_NE(out.find("plugged\r\n"), std::string::npos) << out;
    // Pulled while it is off, plugged while it is off: the next image has the console again.
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    EXPECT_EQ(ctl.ask("cable pull"), "ok");
    EXPECT_EQ(ctl.ask("cable plug"), "ok");
    ASSERT_EQ(ctl.ask("power on").rfind("ok on: korvex-app", 0), 0u) << sim.said;
    sim_console_conn again(state);
    EXPECT_TRUE(again.shell_ready(APP_PROMPT)) << again.transcript << sim.said;
    EXPECT_EQ(ctl.ask("power off"), "ok off");
}

}  // namespace
