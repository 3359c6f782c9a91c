// korvex-boot in korvex-sim, started with "power on boot" as a technician or the PC updater
// finds it: the start-up script runs without an error line to the console shell's prompt, the
// splash picture shows with the boot firmware's identifier drawn on it at (200, 32), the card
// is linked as "/dev/hd/sd0" but not mounted, and bootloader runs in the background, keeping
// "/var/.pres" with the supply and switching the instrument off at OFF.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "gui_probe.h"
#include "png_read.h"
#include "sim_test_util.h"

namespace {

const std::string BOOT_PROMPT = "mireth#2$ ";

// The colour of pixel (x, y) (from the top) of an uncompressed 4- or 8-bit BMP file stored
// bottom-up.
uint32_t bmp_pixel(const std::string &b, int x, int y) {
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; i--)
            v = v << 8 | (uint8_t)b[at + (size_t)i];
        return v;
    };
    uint32_t offset = le(10, 4), width = le(18, 4), height = le(22, 4), bits = le(28, 2);
    uint32_t row = (width * bits + 31) / 32 * 4;
    size_t line = offset + (height - 1 - (uint32_t)y) * row;
    uint32_t index = bits == 8 ? (uint8_t)b[line + (size_t)x]
                               : ((uint8_t)b[line + (size_t)x / 2] >> (x % 2 ? 0 : 4)) & 0x0F;
    return le(54 + 4 * index, 4) & 0xFFFFFF;  // blue, green, red, 0
}

// Whether two colours agree within the panel's 5-bit channels.
bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        int d = (int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF);
        if (d < -8 || d > 8)
            return false;
    }
    return true;
}

struct boot_mode_sim : ::testing::Test {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    std::unique_ptr<sim_console_conn> con;
    std::unique_ptr<sim_control_conn> ctl;

    // korvex-sim started switched off, then "power on boot", to the console shell's prompt.
    void boot() {
        sim.start({"--state", state, "--off"});
        ASSERT_TRUE(sim.wait_said("control socket")) << sim.said;
        con.reset(new sim_console_conn(state));
        ASSERT_GE(con->fd, 0);
        ctl.reset(new sim_control_conn(state));
        ASSERT_EQ(ctl->ask("power on boot"), "ok on: korvex-boot (boot-mode keys held)") << sim.said;
        for (const std::string &s : {std::string("mireth start!\r\n"), std::string("mireth shell\r\n"),
                                     BOOT_PROMPT})
            ASSERT_TRUE(con->wait_for(s)) << "waiting for " << s << "\n" << con->transcript << sim.said;
    }

    std::string cmd(const std::string &line) {
        std::string out;
        EXPECT_TRUE(con->command(line, BOOT_PROMPT, &out)) << line << ":\n" << out << sim.said;
        return out;
    }

    // Whether "ls -a /var" lists the marker, asked again until it is as wanted or `asks`
    // answers said otherwise (a few answers pass within one of bootloader's 100 ms passes; the
    // console tests time the pass on the virtual clock).
    bool marker_becomes(bool wanted, int asks) {
        for (int i = 0; i < asks; i++)
            if ((cmd("ls -a /var").find(".pres") != std::string::npos) == wanted)
                return true;
        return false;
    }
};

TEST_F(boot_mode_sim, the_start_up_runs_clean_to_the_prompt_with_the_identifier_on_the_splash) {
    ASSERT_NO_FATAL_FAILURE(boot());
    EXPECT_NE(con->transcript.find("mireth (sovak) posix os"), std::string::npos) << con->transcript;
    EXPECT_EQ(con->transcript.find("error"), std::string::npos) << con->transcript;
    EXPECT_EQ(con->transcript.find("Can't open graphics"), std::string::npos) << con->transcript;

    std::string file = tmp.path + "/boot.png";
    ASSERT_EQ(ctl->ask("screenshot " + file), "ok");
    png_image shot = png_read(sim_file_read(file));
    ASSERT_EQ(shot.error, "");
    // The identifier: "V3.00.0" of "/usr/etc/.build" without its line end, in black at
    // (200, 32).
    EXPECT_TRUE(korvex::gui_probe_text(shot, "", "V3.00.0", 200, 32)) << korvex::gui_probe_why();
    // Everywhere else the splash picture, pixel for pixel within the panel's depth.
    int w, h;
    korvex::gui_probe_size("", "V3.00.0", &w, &h);
    ASSERT_GT(w, 0);
    std::string bmp = sim_file_read(BOOT_SPLASH_BMP);
    ASSERT_GT(bmp.size(), 54u) << BOOT_SPLASH_BMP;
    int differ = 0, first = -1;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            bool identifier = x >= 200 && x < 200 + w && y >= 32 && y < 32 + h;
            if (!identifier && !near(shot.pixel(x, y), bmp_pixel(bmp, x, y)) && differ++ == 0)
                first = y * 320 + x;
        }
    EXPECT_EQ(differ, 0) << "first at (" << first % 320 << ", " << first / 320 << ")";

    // The card linked under its boot name and not mounted; bootloader left running.
    std::string hd = cmd("ls /dev/hd");
    EXPECT_NE(hd.find("sd0"), std::string::npos) << hd;
    // /mem is the RAM root's empty folder: df finds the RAM root's blocks there.
    std::string root = cmd("df /"), mem = cmd("df /mem");
    ASSERT_EQ(root.rfind("df /\r\n", 0), 0u) << root;
    EXPECT_EQ(mem, "df /mem\r\n" + root.substr(6)) << root;
    EXPECT_EQ(cmd("ls -a /mem"), "ls -a /mem\r\nls /mem\r\n.  ..  \r\ntotal 2\r\n");
    std::string ps = cmd("ps");
    EXPECT_NE(ps.find("   bootloader\r\n"), std::string::npos) << ps;
    EXPECT_EQ(con->transcript.find("error"), std::string::npos) << con->transcript;
}

TEST_F(boot_mode_sim, bootloader_keeps_the_marker_with_the_supply_and_the_switch_at_off_powers_off) {
    ASSERT_NO_FATAL_FAILURE(boot());
    struct {
        const char *control;
        bool marker;
    } steps[] = {
        {"supply on", true}, {"supply off", false}, {"supply on", true}, {"supply off", false},
    };
    for (auto &s : steps) {
        ASSERT_EQ(ctl->ask(s.control), "ok") << s.control;
        EXPECT_TRUE(marker_becomes(s.marker, 30)) << s.control;
    }
    ASSERT_EQ(ctl->ask("switch 1"), "ok");
    ASSERT_TRUE(sim.wait_said("korvex-boot switched off")) << sim.said;
    EXPECT_EQ(ctl->ask("status").substr(0, 6), "ok off") << sim.said;
}

// The PC updater's way to the measurement co-processor's bootloader: m16lsh resets it into its
// bootloader and relays the console line to it; a CR gives its menu, 9 leaves it, its firmware
// starts and the board restarts the instrument, whose shell answers again: korvex-app, as the
// boot-mode keys of "power on boot" are no longer held and "/etc/.prod" was not made.
TEST_F(boot_mode_sim, m16lsh_relays_the_console_to_the_co_processors_bootloader_until_it_leaves) {
    ASSERT_NO_FATAL_FAILURE(boot());
    std::string lines;
    ASSERT_TRUE(con->type("m16lsh -r -f -p\r"));
    ASSERT_TRUE(con->wait_for("bye!...\r\n", &lines)) << lines << sim.said;
    EXPECT_NE(lines.find("m16c65 ready to prog\r\n"), std::string::npos) << lines;
    std::string menu;
    ASSERT_TRUE(con->type("\r"));
    ASSERT_TRUE(con->wait_for("BL#2> ", &menu)) << menu << sim.said;
    EXPECT_NE(menu.find("M16C resident bootloader"), std::string::npos) << menu;
    ASSERT_TRUE(con->type("9\r\n"));
    ASSERT_TRUE(con->wait_for("mireth start!\r\n")) << con->transcript.substr(con->at) << sim.said;
    ASSERT_TRUE(con->wait_for("mireth#3$ ")) << con->transcript.substr(con->at) << sim.said;
    std::string out;
    ASSERT_TRUE(con->command("uname", "mireth#3$ ", &out)) << out;
}

}  // namespace
