// bootloader, as korvex-boot's start-up script leaves it running in the background: the
// identifier on the screen, the power-source marker "/var/.pres" and PA25 following the supply
// within one pass, the marker put back at the refresh after a hand removed it, and the switch
// at OFF switching the instrument off; without a screen, the message and the marker kept all
// the same.
#include <cstdlib>
#include <string>
#include "board.h"
#include "console_test_util.h"
#include "drivers/fb/dev_fb.h"
#include "fs/vfs.h"
#include "gui/gui_graphics.h"
#include "gui_probe.h"
#include "nanox.h"
#include "outside.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

struct boot_bootloader : console_fixture {};

bool marker() {
    stat_record st;
    return stat("/var/.pres", &st) == 0;
}

bool pa25() { return pio_level(PIO_A, 25); }

// The first time (ms of virtual time, in 10 ms steps, up to limit_ms) the marker is as wanted;
// -1 when it never is.
int64_t marker_becomes(bool wanted, uint32_t limit_ms) {
    uint64_t start = cpu_now_ns();
    for (uint32_t t = 0; t <= limit_ms; t += 10) {
        if (marker() == wanted)
            return (int64_t)((cpu_now_ns() - start) / 1000000);
        cyg_thread_delay(10);
    }
    return -1;
}

TEST_F(boot_bootloader, the_start_shows_the_identifier_and_ps_lists_the_program) {
    static std::string ps;
    static bool identifier;
    static std::string why;
    run([] {
        ps = console_command("ps");
        static uint8_t rgb[PANEL_WIDTH * PANEL_HEIGHT * 3];
        char err[128];
        ASSERT_EQ(lcdc_render(rgb, err, sizeof err), 0) << err;
        gui_probe_picture shot{rgb, PANEL_WIDTH, PANEL_HEIGHT};
        // The file's line end is not drawn after the identifier: the place stays blank.
        identifier = gui_probe_text(shot, "", "V3.00.0 ", 200, 32);
        why = gui_probe_why();
    });
    EXPECT_NE(ps.find("   bootloader\r\n"), std::string::npos) << ps;
    EXPECT_TRUE(identifier) << why;
    EXPECT_EQ(console_text().find("error"), std::string::npos) << console_text();
}

TEST_F(boot_bootloader, the_marker_and_pa25_follow_the_supply_within_one_pass) {
    struct step {
        const char *what;
        bool supply;
        int percent;
        bool marker, pa25;
    };
    static const step steps[] = {
        {"on battery", false, 100, false, false},
        {"supply, battery full (2)", true, 100, true, false},
        {"supply, charging (0)", true, 50, true, true},
        {"supply gone (1)", false, 50, false, false},
    };
    static int64_t took[4];
    static bool seen_pa25[4];
    run([] {
        cyg_thread_delay(300);  // the first passes
        for (int i = 0; i < 4; i++) {
            battery_set(steps[i].percent);
            supply_set(steps[i].supply);
            took[i] = marker_becomes(steps[i].marker, 1000);
            cyg_thread_delay(110);
            seen_pa25[i] = pa25();
        }
    });
    for (int i = 0; i < 4; i++) {
        EXPECT_GE(took[i], 0) << steps[i].what;
        EXPECT_LE(took[i], 110) << steps[i].what << ": within one pass";
        EXPECT_EQ(seen_pa25[i], steps[i].pa25) << steps[i].what;
    }
}

TEST_F(boot_bootloader, a_marker_removed_by_hand_returns_at_the_refresh_within_500_passes) {
    static int64_t back;
    static bool gone_after_a_second;
    run([] {
        supply_set(true);
        ASSERT_GE(marker_becomes(true, 1000), 0);
        console_command("rm /var/.pres");
        cyg_thread_delay(1000);
        gone_after_a_second = !marker();
        back = marker_becomes(true, 60000);
    });
    EXPECT_TRUE(gone_after_a_second) << "no change: nothing rewrites it at once";
    EXPECT_GE(back, 0);
    EXPECT_LE(back, 50000) << "500 passes of 100 ms and a little";
}

TEST_F(boot_bootloader, the_switch_at_off_switches_the_instrument_off_within_a_pass) {
    static uint64_t moved_ms;
    run([] {
        cyg_thread_delay(300);
        moved_ms = cpu_now_ns() / 1000000;
        switch_set(1);
        console_wait("never", console_line.size(), 2000);
    });
    uint64_t off_ms = cpu_now_ns() / 1000000;  // the clock stopped with the power-off
    EXPECT_EQ(console_exit, (int)board_exit_reason::power_off);
    EXPECT_LE(off_ms - moved_ms, 200u);
}

// The process number of ps's row for the command, or -1.
int ps_pid(const std::string &ps, const std::string &command) {
    size_t at = ps.find("   " + command + "\r\n");
    if (at == std::string::npos)
        return -1;
    size_t row = ps.rfind("\n", at);
    return atoi(ps.c_str() + (row == std::string::npos ? 0 : row + 1));
}

TEST_F(boot_bootloader, without_a_screen_it_says_so_and_goes_on_keeping_the_marker) {
    static size_t said;
    static int64_t on, off;
    static int pid_before, pid_killed, pid_after;
    static std::string text;
    run([] {
        supply_set(false);
        // The start-up's bootloader ended, the engine closed, and a frame-buffer device that
        // describes no display: the next set-up cannot open the engine.
        size_t from = console_line.size();
        pid_before = ps_pid(console_command("ps"), "bootloader");
        ASSERT_GT(pid_before, 0);
        console_command("kill -9 " + std::to_string(pid_before));
        cyg_thread_delay(200);  // past its pause
        pid_killed = ps_pid(console_command("ps"), "bootloader");
        nx_close();
        gui_gfx.initialised = false;
        display_desc *panel = fb_displays.first;
        fb_displays.first = nullptr;
        console_command("bootloader &");
        said = console_wait("Can't open graphics\r\n", from, 2000);
        supply_set(true);
        on = marker_becomes(true, 1000);
        supply_set(false);
        off = marker_becomes(false, 1000);
        pid_after = ps_pid(console_command("ps"), "bootloader");
        fb_displays.first = panel;
        text = console_text(from);
    });
    EXPECT_NE(said, std::string::npos) << text;
    EXPECT_TRUE(on >= 0 && on <= 110) << on << "\n" << text;
    EXPECT_TRUE(off >= 0 && off <= 110) << off << "\n" << text;
    EXPECT_EQ(pid_killed, -1) << "the start-up's bootloader ended\n" << text;
    EXPECT_GT(pid_after, 0) << "the new bootloader runs on";
}

}  // namespace
}  // namespace korvex
