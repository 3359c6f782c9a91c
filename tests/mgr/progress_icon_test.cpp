// The stopwatch of a running measurement in widget 180 of the screen shown, on the whole
// board with the display as the manager draws it.
#include <gtest/gtest.h>
#include <map>
#include "drivers/lcd/dev_lcd.h"
#include "gui/gui_screen.h"
#include "gui_test_util.h"
#include "mgr/mgr_mains.h"
#include "ulib/syscalls.h"

namespace korvex {

extern const nx_image_hdr stopwatch_two_thirds_bits, stopwatch_full_bits, stopwatch_third_bits;

namespace {

struct progress_icon_test : gui_fixture {};

const gui_image NOTHING = {};
const gui_image *s_holder = &NOTHING;
gui_icon s_icon = {{180, gui_widget_type::icon, 280, 30}, &s_holder, 0, 0, nullptr, 0,
                   nullptr, nullptr, 0, nullptr};
gui_widget *const s_list[] = {&s_icon.head};

// The screen loop's descriptors and the graphics engine, then screen 50 with widget 180 alone
// and no handler.
void open_screen(gui_ctx *ctx) {
    for (int fd = 0; fd < 3; fd++)
        close(fd);
    ASSERT_EQ(open("/dev/kb0", (int)(OPEN_READ | OPEN_NONBLOCK)), 0);
    ASSERT_EQ(open("/dev/lcd0", (int)OPEN_WRITE), 1);
    ASSERT_EQ(open("/mnt/err", (int)(OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC)), 2);
    gui_init_graphics();
    ASSERT_TRUE(gui_gfx.initialised);
    ASSERT_EQ(ioctl(1, (int)LCD_CLEAR), 0);  // the frame flipped, as the manager starts
    gui_screens[50].count = 1;
    gui_screens[50].widgets = s_list;
    gui_screens[50].handler = nullptr;
    ASSERT_EQ(gui_open_screen(ctx, 50), 0);
}

// The blue pixels of the panel in the widget's 32 x 32 box.
int blue_pixels() {
    ioctl(1, (int)LCD_REFRESH);
    gui_screen();
    int n = 0;
    for (int y = 30; y < 62; y++)
        for (int x = 280; x < 312; x++)
            n += gui_screen_pixel(x, y) == 0x0000FF;
    return n;
}

// The ticks at which the picture was set, and which one: 0 two thirds, 1 full, 2 a third.
std::map<uint32_t, int> run(mgr_state *s, uint32_t from, uint32_t to, uint32_t period,
                            int32_t steps) {
    std::map<uint32_t, int> set;
    for (uint32_t tick = from; tick <= to; tick++) {
        s_holder = &NOTHING;
        mgr_progress_icon(s, tick, period, steps);
        if (s_holder == &NOTHING)
            continue;
        const nx_image_hdr *img = s_holder->image;
        set[tick] = img == &stopwatch_two_thirds_bits ? 0 : img == &stopwatch_full_bits ? 1
                  : img == &stopwatch_third_bits      ? 2
                                                      : -1;
    }
    return set;
}

TEST_F(progress_icon_test, the_stopwatch_advances_once_every_two_periods_up_to_the_expected_steps) {
    gui_run(*this, [] {
        gui_ctx ctx{};
        ASSERT_NO_FATAL_FAILURE(open_screen(&ctx));
        mgr_state s{};
        s.seq_state = seq::measuring;
        EXPECT_EQ(run(&s, 0, 1000, 50, 3),
                  (std::map<uint32_t, int>{{25, 0}, {75, 1}, {125, 2}, {175, 2}, {225, 0},
                                           {275, 0}}));
        // step 0 always, past the 32nd step the picture stays that of step 32
        EXPECT_EQ(run(&s, 0, 60, 50, -1), (std::map<uint32_t, int>{{25, 0}}));
        std::map<uint32_t, int> late = run(&s, 62 * 10, 70 * 10, 10, 100);
        for (auto &t : late)
            EXPECT_EQ(t.second, 32 % 3) << t.first;
        EXPECT_EQ(late.size(), 8u) << "ticks 625 to 695";
        // only while measuring, and never with a period of 0
        EXPECT_TRUE(run(&s, 0, 400, 0, 3).empty());
        for (seq other : {seq::idle, seq::monitoring, seq::measure_started}) {
            s.seq_state = other;
            EXPECT_TRUE(run(&s, 0, 400, 50, 3).empty()) << (int)other;
        }
        // each picture is painted where the widget stands, its dial filled as its step says
        s.seq_state = seq::measuring;
        int blue[3] = {};
        for (uint32_t tick : {75u, 25u, 125u}) {
            mgr_progress_icon(&s, tick, 50, 3);
            ASSERT_EQ(s_holder->width, 32);
            ASSERT_EQ(s_holder->image->width, 32);
            ASSERT_EQ(s_holder->image->height, 32);
            int k = tick == 75 ? 1 : tick == 25 ? 0 : 2;
            blue[k] = blue_pixels();
        }
        EXPECT_GT(blue[1], 300) << "the full dial";
        EXPECT_GT(blue[1], blue[0]) << "full over two thirds";
        EXPECT_GT(blue[0], blue[2]) << "two thirds over one third";
        EXPECT_GT(blue[2], 60) << "one third";
    });
}

}  // namespace
}  // namespace korvex
