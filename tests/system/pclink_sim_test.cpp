// A PC session through korvex-sim, as a PC program runs it on the instrument's USB serial line:
// the start-up script has made the console the PC link; the PC-side client opens a session,
// the instrument shows the PC-link screen, the client lists the card, reads a stored record
// (byte for byte what the card holds) and writes a placeholder, then goes silent; the
// placeholder is on the card and in the results memory of the next start.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include "gui_probe.h"
#include "png_read.h"
#include "sim_test_util.h"
#include "ufs_host.h"

namespace {

constexpr uint32_t BLACK = 0x000000;
constexpr int CLIENT_TRIES = 20;

struct pclink_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    int shots = 0;
    std::string record;  // the stored record on the card

    png_image shot(sim_control_conn &ctl) {
        std::string file = tmp.path + "/shot" + std::to_string(shots++ % 2) + ".png";
        EXPECT_EQ(ctl.ask("screenshot " + file), "ok");
        return png_read(sim_file_read(file));
    }

    bool wait_text(sim_control_conn &ctl, const char *text) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(SIM_WAIT_MS);
        while (std::chrono::steady_clock::now() < until) {
            png_image p = shot(ctl);
            int x, y;
            if (p.error.empty() && korvex::gui_probe_find(p, "Arial", text, BLACK, &x, &y))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // A results memory (the card's 8 MiB window) holding one stored record in /Site.
    std::string make_mem() {
        std::string folder = tmp.path + "/mem", volume = tmp.path + "/mem.ufs";
        EXPECT_EQ(system(("mkdir -p " + folder + "/Site").c_str()), 0);
        record.clear();
        for (int i = 0; i < 740; i++)
            record.push_back((char)(i * 7 + 3));
        sim_file_write(folder + "/Site/-C001K1", record);
        ufs_host::format f{10900, 32768, 256, 8388608};
        std::string error;
        EXPECT_TRUE(ufs_host::build_volume(volume, &f, folder, {}, &error)) << error;
        return volume;
    }

    // Runs the client on the console link; its output. The first tries may meet the shell
    // still running the start-up script: the client is run again until a session opens.
    std::string client(const std::string &args) {
        std::string out;
        for (int i = 0; i < CLIENT_TRIES; i++) {
            std::string cmd = std::string(PYTHON3) + " " + PCLINK_CLIENT + " " + state +
                              "/console " + args + " 2>&1";
            FILE *p = popen(cmd.c_str(), "r");
            out.clear();
            char buf[256];
            size_t n;
            while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
                out.append(buf, n);
            if (p)
                pclose(p);
            if (out.rfind("session ", 0) == 0)
                return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return out;
    }
};

TEST_F(pclink_sim, a_pc_session_reads_a_stored_record_and_leaves_a_placeholder_on_the_card) {
    sim.start({"--state", state, "--console", "pclink", "--mem", make_mem()});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_control_conn ctl(state);
    ASSERT_TRUE(wait_text(ctl, "screen 21 not available")) << "the manager runs\n" << sim.said;

    std::string placeholder(32, 'P');
    sim_file_write(tmp.path + "/placeholder", placeholder);
    std::string script = tmp.path + "/session";
    sim_file_write(script, "ls /mem/Site\n"
                           "get /mem/Site/-C001K1 " + tmp.path + "/got\n"
                           "put " + tmp.path + "/placeholder /mem/Site/-C001U0\n"
                           "df /mem\n"
                           "wait 2\n");
    std::string out = client("script " + script);
    EXPECT_NE(out.find("ls /mem/Site: -C001K1\n"), std::string::npos) << out << sim.said;
    EXPECT_NE(out.find("get /mem/Site/-C001K1: 740 bytes\n"), std::string::npos) << out;
    EXPECT_EQ(sim_file_read(tmp.path + "/got"), record) << "byte for byte the card's record";
    EXPECT_NE(out.find("put /mem/Site/-C001U0: 32 bytes\n"), std::string::npos) << out;
    size_t df = out.find("df /mem: status 0 blocks ");
    EXPECT_NE(df, std::string::npos) << out;
    EXPECT_NE(out.find(" size 256 free ", df), std::string::npos) << out;
    EXPECT_NE(out.find(" name 30\n", df), std::string::npos) << "ufsx names" << out;
    EXPECT_TRUE(wait_text(ctl, "screen 116 not available")) << "the PC-link screen\n" << sim.said;

    // silence ends the session; the next start reads the card with the placeholder
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_EQ(ctl.ask("power off"), "ok off");
    ufs_host::volume_file vf;
    korvex::ufs_volume vol{};
    std::string error, data;
    ASSERT_TRUE(ufs_host::open_file(&vf, state + "/card.img", false, &error)) << error;
    ASSERT_GE(korvex::ufs_mount(&vol, &vf.dev, 0), 0) << "bank 0, which the card records";
    EXPECT_TRUE(ufs_host::read_node(&vol, "/Site/-C001U0", &data, &error)) << error;
    EXPECT_EQ(data, placeholder) << "the placeholder is on the card";
    EXPECT_TRUE(ufs_host::read_node(&vol, "/Site/-C001K1", &data, &error)) << error;
    EXPECT_EQ(data, record);
}

}  // namespace
