// PC sessions through korvex-sim, as a PC program runs them on the instrument's USB serial
// line: the start-up script has made the console the PC link; the PC-side client opens a
// session, the instrument shows the PC-link screen, the client lists the card, reads a stored
// record (byte for byte what the card holds), writes a placeholder and a setup with another
// date format, then goes silent; the instrument validates the setup and restarts. The next
// session finds the placeholder and the new date format in use, writes a setup the instrument
// refuses, and the one after finds it removed and the date format kept. A setup the PC writes
// after a standby and its resume is in force after the restart. A hostile PC against the
// factory card gets statuses, and its format leaves the card's new volume mounted.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include "gui_probe.h"
#include "sim_screen.h"
#include "ufs_host.h"

namespace {

constexpr uint32_t BLACK = 0x000000;
constexpr int CLIENT_TRIES = 20;

struct pclink_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    sim_screen screen{tmp.path};
    std::string record;  // the stored record on the card

    // Screenshots until the PC-link screen shows (the manager takes the session over at its
    // next tick once it runs); the last one.
    png_image wait_pc_link_screen(sim_control_conn &ctl) {
        png_image p;
        screen.until(ctl, [](const png_image &shot) {
            int x, y;
            return shot.error.empty() &&
                   korvex::gui_probe_find(shot, "Terminal", "PC link", BLACK, &x, &y);
        }, SIM_WAIT_MS, &p);
        return p;
    }

    // Screenshots until the memory key shows an empty results memory ("0 %") or none
    // ("--X--"); which, or "" when neither shows.
    std::string memory_key_caption(sim_control_conn &ctl) {
        std::string shown;
        screen.until(ctl, [&shown](const png_image &p) {
            int x, y;
            for (const char *caption : {"0 %", "--X--"})
                if (p.error.empty() && korvex::gui_probe_find(p, "Terminal", caption, BLACK, &x, &y))
                    shown = caption;
            return !shown.empty();
        }, 2 * SIM_WAIT_MS);
        return shown;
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

    // Waits until korvex-app has started n times in all.
    bool wait_starts(int n) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * SIM_WAIT_MS);
        for (;;) {
            sim.read_said();
            int count = 0;
            for (size_t at = 0; (at = sim.said.find("korvex-app starts", at)) != std::string::npos; at++)
                count++;
            if (count >= n)
                return true;
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    // Runs the client on the console link; its output. The first tries may meet the shell
    // still running the start-up script: the client is run again until a session opens. With
    // a control connection, a screenshot is taken once the session is open.
    std::string client(const std::string &args, sim_control_conn *ctl = nullptr,
                       png_image *during = nullptr) {
        std::string out;
        for (int i = 0; i < CLIENT_TRIES; i++) {
            std::string cmd = std::string(PYTHON3) + " " + PCLINK_CLIENT + " " + state +
                              "/console " + args + " 2>&1";
            FILE *p = popen(cmd.c_str(), "r");
            out.clear();
            char line[512];
            while (p && fgets(line, sizeof line, p)) {
                out += line;
                if (ctl && during && out.rfind("session ", 0) == 0 && out.find('\n') == out.size() - 1)
                    *during = wait_pc_link_screen(*ctl);
            }
            if (p)
                pclose(p);
            if (out.rfind("session ", 0) == 0)
                return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return out;
    }
};

TEST_F(pclink_sim, pc_sessions_read_a_record_leave_a_placeholder_and_replace_the_setup_as_validated) {
    sim.start({"--state", state, "--console", "pclink", "--mem", make_mem()});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    sim_control_conn ctl(state);
    ASSERT_TRUE(wait_starts(1)) << sim.said;

    std::string placeholder(32, 'P');
    sim_file_write(tmp.path + "/placeholder", placeholder);
    std::string script = tmp.path + "/session";
    sim_file_write(script, "ls /mem/Site\n"
                           "get /mem/Site/-C001K1 " + tmp.path + "/got\n"
                           "put " + tmp.path + "/placeholder /mem/Site/-C001U0\n"
                           "df /mem\n"
                           "patch /etc/.setup 5 4\n"
                           "wait 2\n");
    png_image during;
    std::string out = client("script " + script, &ctl, &during);
    int x, y;
    EXPECT_TRUE(during.error.empty() &&
                korvex::gui_probe_find(during, "Terminal", "PC link", BLACK, &x, &y))
        << "the PC-link screen once the session is open: " << korvex::gui_probe_why();
    EXPECT_NE(out.find("ls /mem/Site: -C001K1\n"), std::string::npos) << out << sim.said;
    EXPECT_NE(out.find("get /mem/Site/-C001K1: 740 bytes\n"), std::string::npos) << out;
    EXPECT_EQ(sim_file_read(tmp.path + "/got"), record) << "byte for byte the card's record";
    EXPECT_NE(out.find("put /mem/Site/-C001U0: 32 bytes\n"), std::string::npos) << out;
    size_t df = out.find("df /mem: status 0 blocks ");
    EXPECT_NE(df, std::string::npos) << out;
    EXPECT_NE(out.find(" size 256 free ", df), std::string::npos) << out;
    EXPECT_NE(out.find(" name 30\n", df), std::string::npos) << "ufsx names" << out;
    EXPECT_NE(out.find("patch /etc/.setup: byte 5 of 324 is 4\n"), std::string::npos)
        << "the date format of the setup in use, written back" << out;

    // silence ends the session: the setup validated, the instrument restarts
    ASSERT_TRUE(wait_starts(2)) << sim.said;
    sim_file_write(script, "ls /mem/Site\n"
                           "get /etc/.setup " + tmp.path + "/setup\n"
                           "patch /etc/.setup 5 9\n"
                           "wait 1\n");
    out = client("script " + script);
    EXPECT_NE(out.find("ls /mem/Site: -C001K1 -C001U0\n"), std::string::npos)
        << "the placeholder in the results memory" << out << sim.said;
    std::string setup = sim_file_read(tmp.path + "/setup");
    ASSERT_EQ(setup.size(), 324u) << out;
    EXPECT_EQ(setup[5], 4) << "the PC's date format in use, saved again by the PC-link screen";
    EXPECT_NE(out.find("patch /etc/.setup: byte 5 of 324 is 9\n"), std::string::npos) << out;

    ASSERT_TRUE(wait_starts(3)) << sim.said;
    sim_file_write(script, "get /etc/.setup " + tmp.path + "/setup\n");
    out = client("script " + script);
    setup = sim_file_read(tmp.path + "/setup");
    ASSERT_EQ(setup.size(), 324u) << out;
    EXPECT_EQ(setup[5], 4) << "a refused setup is removed and the settings stay";
    EXPECT_TRUE(wait_starts(4)) << "the session's end restarts it again" << sim.said;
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

// A setup the PC writes after a standby is the one in force after the restart that ends its
// session: the PC sets a power-off delay of one minute, the instrument goes to standby, is
// switched on again (it resumes where it was), and the PC then writes another date format. The
// next session finds the PC's date format saved back by the PC-link screen, not the one the
// standby image held.
TEST_F(pclink_sim, a_setup_the_pc_writes_after_a_standby_is_in_force_after_the_restart) {
    sim.start({"--state", state, "--console", "pclink"});
    ASSERT_TRUE(wait_starts(1)) << sim.said;
    sim_control_conn ctl(state);
    std::string script = tmp.path + "/session";
    sim_file_write(script, "patch /etc/.setup 7 1\n"
                           "wait 1\n");
    std::string out = client("script " + script);
    ASSERT_NE(out.find("patch /etc/.setup: byte 7 of 324 is 1\n"), std::string::npos)
        << "a power-off delay of one minute" << out << sim.said;
    ASSERT_TRUE(wait_starts(2)) << "the session's end restarts it" << sim.said;
    // A minute without a key: standby.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (sim.read_said(), sim.said.find("korvex-app switched off") == std::string::npos &&
                                std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_NE(sim.said.find("korvex-app switched off"), std::string::npos) << sim.said;
    ASSERT_EQ(ctl.ask("power on").rfind("ok on: korvex-app", 0), 0u) << sim.said;
    ASSERT_TRUE(wait_starts(3)) << sim.said;

    sim_file_write(script, "patch /etc/.setup 5 0\n"
                           "wait 1\n");
    out = client("script " + script);
    ASSERT_NE(out.find("patch /etc/.setup: byte 5 of 324 is 0\n"), std::string::npos)
        << out << sim.said;
    ASSERT_TRUE(wait_starts(4)) << "the session's end restarts it" << sim.said;
    sim_file_write(script, "get /etc/.setup " + tmp.path + "/setup\n");
    out = client("script " + script);
    std::string setup = sim_file_read(tmp.path + "/setup");
    ASSERT_EQ(setup.size(), 324u) << out;
    EXPECT_EQ(setup[5], 0) << "the PC's date format, in force after the restart";
    EXPECT_EQ(setup[7], 1) << "the power-off delay the PC set before";
    EXPECT_TRUE(wait_starts(5)) << sim.said;
    EXPECT_EQ(ctl.ask("power off"), "ok off");
}

// A careless or hostile PC against the factory card: a path byte from 0x80 up, a write far past
// the end, a Modbus packet longer than a pipe write, then the PC's format. Each answers at once
// and the link goes on; the format leaves the card's new volume on /mem, the restart loads it as
// the results memory (the memory key shows its fill), and the next session finds it on /mem.
TEST_F(pclink_sim, a_hostile_pc_gets_statuses_and_its_format_leaves_the_new_card_volume_on_mem) {
    sim.start({"--state", state, "--console", "pclink", "--mem", MEM_IMAGE});
    ASSERT_TRUE(sim.wait_said("korvex-app starts")) << sim.said;
    ASSERT_TRUE(wait_starts(1)) << sim.said;
    EXPECT_NE(sim.said.find("factory: the card holds an empty results memory"), std::string::npos);
    std::string script = tmp.path + "/session";
    sim_file_write(script, "create /mem/a\\x9bb\n"
                           "writeat /mem/far 0x7FFFFFF0 abcd\n"
                           "ping\n"
                           "modbus long:1500\n"
                           "modbus :010300000001FB\n"
                           "format\n"
                           "df /mem\n"
                           "mkdir /mem/FMT\n"
                           "ls /mem\n");
    std::string out = client("script " + script);
    EXPECT_NE(out.find("create /mem/a\\x9bb: status 64\n"), std::string::npos) << out << sim.said;
    EXPECT_NE(out.find("writeat /mem/far 0x7FFFFFF0: count 0 status 51\nping: answered\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("modbus 1500 bytes: none\nmodbus 17 bytes: :0103"), std::string::npos)
        << "the request after the long packet is answered" << out;
    EXPECT_NE(out.find("format: status 0\n"), std::string::npos) << out;
    // 16384 blocks of 256 bytes (the bitmap counts whole bytes), not the RAM root's 264 of 32
    EXPECT_NE(out.find("df /mem: status 0 blocks 16392 size 256 free "), std::string::npos) << out;
    EXPECT_NE(out.find("mkdir /mem/FMT: status 0\nls /mem: FMT\n"), std::string::npos) << out;

    ASSERT_TRUE(wait_starts(2)) << "the session's end restarts it" << sim.said;
    {
        sim_control_conn ctl(state);
        EXPECT_EQ(memory_key_caption(ctl), "0 %")
            << "the results memory loaded from the new volume (\"--X--\" without one)";
    }
    script = tmp.path + "/after";
    sim_file_write(script, "ls /mem\n"
                           "df /mem\n");
    out = client("script " + script);
    EXPECT_NE(out.find("ls /mem: FMT"), std::string::npos) << out << sim.said;
    EXPECT_NE(out.find("df /mem: status 0 blocks 16392 size 256 free "), std::string::npos) << out;
    EXPECT_EQ(sim_control_conn(state).ask("power off"), "ok off");
}

}  // namespace
