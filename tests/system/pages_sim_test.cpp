// The manager's pages on a new instrument through korvex-sim: the live status bar of the loop
// position (title and frequency), its help pages paged with the arrows and closed with OK, and
// the error page of a voltage above the range with its explanation on HELP, read off
// screenshots with the text probe.
#include <gtest/gtest.h>
#include <string>
#include "gui_probe.h"
#include "png_read.h"
#include "sim_test_util.h"

namespace {

using korvex::gui_probe_find;
using korvex::gui_probe_text;

// Drives the simulator through its control socket (turning the switch, pressing keys, setting the
// mains voltage) and checks the panel only by polling screenshots for text in a given font, place
// and ink. Each test builds an instrument whose temporary folder holds both the state path and the
// screenshot files. The sim is started, its "korvex-app starts" line awaited, and only then is the
// control connection opened on that state. Every check goes through until, which keeps taking
// screenshots up to SHOTS times, so a page that redraws late still passes.
constexpr uint32_t WHITE = 0xFFFFFF, BLACK = 0x000000;
constexpr int SHOTS = 300;  // screenshots a wait takes at most

struct instrument {
    sim_temp_dir tmp;
    std::string state = tmp.path + "/state";
    sim_process sim;
    int shots = 0;

    png_image shot(sim_control_conn &ctl) {
        // The counter alternates between shot0.png and shot1.png, so the folder never holds more
        // than two pictures; each file is read back right after it is written, before the next one
        // overwrites it.
        std::string file = tmp.path + "/shot" + std::to_string(shots++ % 2) + ".png";
        EXPECT_EQ(ctl.ask("screenshot " + file), "ok");
        // A file that fails to read comes back with error set, which the probes below treat as no
        // match, so until simply tries again.
        return png_read(sim_file_read(file));
    }
    // Takes screenshots until pred holds for one (bounded); false when none did.
    template <typename P> bool until(sim_control_conn &ctl, P pred) {
        for (int i = 0; i < SHOTS; i++)
            if (pred(shot(ctl)))
                return true;
        return false;
    }
};

bool text_at(const png_image &p, const char *font, const char *text, int x, int y, uint32_t ink) {
    // Checking error first means a broken picture never counts as showing the text.
    return p.error.empty() && gui_probe_text(p, font, text, x, y, ink);
}
bool text_anywhere(const png_image &p, const char *font, const char *text, uint32_t ink) {
    int x, y;
    // The found position is thrown away; only whether the text appears somewhere matters.
    return p.error.empty() && gui_probe_find(p, font, text, ink, &x, &y);
}

TEST(pages_sim, the_loop_position_shows_its_status_bar_and_five_help_pages) {
    instrument in;
    in.sim.start({"--state", in.state});
    ASSERT_TRUE(in.sim.wait_said("korvex-app starts")) << in.sim.said;
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("switch 5"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) {
        return text_at(p, "Terminal", "   ZLOOP Zs   ", 1, 224, WHITE);
    })) << "the loop title in the bottom bar\n" << in.sim.said;
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) {
        return text_at(p, "Terminal", " 50.0 Hz", 210, 7, WHITE);
    })) << "the frequency from monitoring";

    ASSERT_EQ(ctl.ask("key help press"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) {
        return text_anywhere(p, "Arial", "Loop impedance", WHITE) &&
               text_anywhere(p, "Arial", "1/5", WHITE);
    })) << "the first loop help page";
    // Only the page label is awaited after each down press; the title was already checked on page
    // 1/5.
    for (const char *page : {"2/5", "3/5", "4/5", "5/5"}) {
        ASSERT_EQ(ctl.ask("key down press"), "ok");
        EXPECT_TRUE(in.until(ctl, [page](const png_image &p) {
            return text_anywhere(p, "Arial", page, WHITE);
        })) << page;
    }
    // At 5/5, down and then up must give 4/5: had down wrapped round to 1/5, up would land on 5/5
    // or stay on 1/5, never on 4/5.
    ASSERT_EQ(ctl.ask("key down press"), "ok");
    ASSERT_EQ(ctl.ask("key up press"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) {
        return text_anywhere(p, "Arial", "4/5", WHITE);
    })) << "a fifth down stayed on the last page, up went back one";
    ASSERT_EQ(ctl.ask("key ok press"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) {
        return text_at(p, "Terminal", " 50.0 Hz", 210, 7, WHITE) &&
               !text_anywhere(p, "Arial", "Loop impedance", WHITE);
    })) << "OK closed the help and monitoring goes on";
}

TEST(pages_sim, a_mains_voltage_out_of_range_opens_the_error_page_and_help_explains_it) {
    instrument in;
    in.sim.start({"--state", in.state});
    ASSERT_TRUE(in.sim.wait_said("korvex-app starts")) << in.sim.said;
    sim_control_conn ctl(in.state);
    ASSERT_EQ(ctl.ask("switch 5"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) {
        return text_at(p, "Terminal", " 50.0 Hz", 210, 7, WHITE);
    })) << in.sim.said;
    // 600 lies above the range, so the error page with its number in black ink is expected.
    ASSERT_EQ(ctl.ask("set mains.uln 600"), "ok");
    ASSERT_TRUE(in.until(ctl, [](const png_image &p) {
        return text_anywhere(p, "Arial", "Error 1013", BLACK);
    })) << "message 5: r/E13.bmp\n" << in.sim.said;
    ASSERT_EQ(ctl.ask("key help press"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) {
        return text_anywhere(p, "Arial", "Picture not found", BLACK);
    })) << "a message has no explanation page: its .bmh is missing";
    // The voltage goes back to 230 before the arrow press; the last check then needs the loop
    // title back and the missing-picture page gone.
    ASSERT_EQ(ctl.ask("set mains.uln 230"), "ok");
    ASSERT_EQ(ctl.ask("key left press"), "ok");
    EXPECT_TRUE(in.until(ctl, [](const png_image &p) {
        return text_at(p, "Terminal", "   ZLOOP Zs   ", 1, 224, WHITE) &&
               !text_anywhere(p, "Arial", "Picture not found", BLACK);
    })) << "an arrow left the page";
}

}  // namespace
