// The camera on the panel ("film" on the control channel): every picture the panel shows while
// it films, each once, one shown for a tenth of a second among them; its count, its end, and
// its refusals.
#include <cstring>
#include "display_test_util.h"

namespace {

using display_film = board_fixture;

uint8_t s_frame[PANEL_WIDTH * PANEL_HEIGHT];

std::string answer_of(const std::string &line) {
    char answer[CONTROL_ANSWER_MAX];
    control_run(line.c_str(), answer);
    return answer;
}

// The colour of picture n's middle pixel; "unreadable" when there is no such picture.
std::string middle_of(const std::string &prefix, int n) {
    png_image p = png_read(read_file(prefix + std::to_string(n) + ".png"));
    if (!p.error.empty() || p.width != PANEL_WIDTH)
        return "unreadable";
    char hex[16];
    snprintf(hex, sizeof hex, "%06x", (unsigned)p.pixel(160, 120));
    return hex;
}

TEST_F(display_film, every_picture_the_panel_shows_is_filmed_once_a_brief_one_too) {
    hw_write32(LCDC_PALETTE + 4 * 1, 0x001F);  // red
    hw_write32(LCDC_PALETTE + 4 * 2, 0x03E0);  // green
    hw_write32(LCDC_PALETTE + 4 * 3, 0x7C00);  // blue
    memset(s_frame, 1, sizeof s_frame);
    lcdc_show(s_frame, 135);
    std::string prefix = path("f-");
    run([&] {
        EXPECT_EQ(answer_of("film on " + prefix), "ok");  // the panel as found: red
        cyg_thread_delay(500);
        EXPECT_EQ(answer_of("film"), "ok film 1") << "an unchanged panel is filmed once";
        memset(s_frame, 2, sizeof s_frame);  // green for a tenth of a second
        cyg_thread_delay(100);
        memset(s_frame, 3, sizeof s_frame);  // blue
        cyg_thread_delay(100);
        hw_write32(LCDC_PALETTE + 4 * 3, 0x7FFF);  // the palette alone: white
        cyg_thread_delay(100);
        hw_write32(LCDC_PWRCON, 0x0C);  // dark
        cyg_thread_delay(100);
        EXPECT_EQ(answer_of("film off"), "ok film 5");
        hw_write32(LCDC_PWRCON, 0x0D);
        memset(s_frame, 1, sizeof s_frame);
        cyg_thread_delay(100);
        EXPECT_EQ(answer_of("film"), "ok film 5") << "nothing filmed after the end";
    });
    const char *want[] = {"ff0000", "00ff00", "0000ff", "ffffff", "000000", "unreadable"};
    for (int n = 1; n <= 6; n++)
        EXPECT_EQ(middle_of(prefix, n), want[n - 1]) << "picture " << n;
}

TEST_F(display_film, a_film_that_cannot_be_written_stops_and_says_why) {
    lcdc_show(s_frame, 135);
    run([&] {
        struct { const char *line, *answer; } cases[] = {
            {"film on", "error: usage: film on PREFIX | film off | film"},
            {"film on   ", "error: usage: film on PREFIX | film off | film"},
            {"film start x", "error: usage: film on PREFIX | film off | film"},
            {"film", "ok film 0"},
        };
        for (auto &c : cases)
            EXPECT_EQ(answer_of(c.line), c.answer) << c.line;
        std::string a = answer_of("film on " + path("nowhere/f-"));
        EXPECT_EQ(a.rfind("error: the film stopped after 0 pictures: cannot write ", 0), 0u) << a;
        cyg_thread_delay(100);
        EXPECT_EQ(answer_of("film"), a) << "stopped, and still saying why";
        EXPECT_EQ(answer_of("film on " + path("f-")), "ok") << "a new film starts afresh";
        EXPECT_EQ(answer_of("film off"), "ok film 1");
    });
}

}  // namespace
