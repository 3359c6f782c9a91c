// fb/fb and tty0 over lcd0: the start-up's displays, transfers inside a display, the text
// console, and a picture drawn through both as the panel shows it.
#include <cstring>
#include "display_test_util.h"
#include "drivers/fb/dev_fb.h"
#include "ulib/syscalls.h"

namespace korvex {

using fb_test = display_fixture;

// initd's sequence: fb/fb linked over lcd0 with its description, then displays 1 and 2 as the
// upper and lower halves. Returns the frame-buffer descriptor.
static int build_displays(int *lcd_out) {
    // lcd0's description is read first so fb/fb can be linked over it.
    int lcd = dopen("/dev/lcd0", OPEN_WRITE);
    display_desc d{};
    dioctl(lcd, FB_GET_INFO, (intptr_t)&d);
    int fb = dopen("/dev/fb/fb", OPEN_READ | OPEN_WRITE);
    // The system-call ioctl, not dioctl, passes the lcd descriptor and the description pointer.
    EXPECT_EQ(ioctl(fb, DEV_LINK, lcd, (intptr_t)&d), 0);
    display_desc half = d;
    // 320 wide by 120 high at one byte per pixel: each half is 38400 bytes of the 76800-byte
    // frame.
    half.height = 120;
    EXPECT_EQ(dioctl(fb, FB_SELECT, (intptr_t)&half, 1), 0);
    // The second append lands directly after the first, at frame + 38400, as the next test checks.
    EXPECT_EQ(dioctl(fb, FB_SELECT, (intptr_t)&half, 2), 0);
    *lcd_out = lcd;
    return fb;
}

TEST_F(fb_test, the_start_up_makes_the_whole_screen_and_two_halves) {
    display_run(*this, [] {
        int lcd, fb = build_displays(&lcd);
        uint8_t *frame = display_frame(lcd);
        display_desc d{};
        ASSERT_EQ(dioctl(fb, FB_GET_INFO, (intptr_t)&d, 0), 0);
        // Width and height in one compare: 320 and 240 give 320240.
        EXPECT_EQ(d.width * 1000 + d.height, 320240u);
        EXPECT_EQ(d.frame_size, 76800u);
        EXPECT_EQ(d.frame, frame);
        ASSERT_EQ(dioctl(fb, FB_GET_INFO, (intptr_t)&d, 1), 0);
        EXPECT_EQ(d.height, 120u);
        EXPECT_EQ(d.frame_size, 38400u);
        EXPECT_EQ(d.frame, frame);
        ASSERT_EQ(dioctl(fb, FB_GET_INFO, (intptr_t)&d, 2), 0);
        EXPECT_EQ(d.frame, frame + 38400);
        EXPECT_EQ(fb_displays.count, 3);
        // Only indexes 0 to 2 exist.
        EXPECT_EQ(dioctl(fb, FB_GET_INFO, (intptr_t)&d, 3), -1);
        EXPECT_EQ(dioctl(fb, FB_SELECT, (intptr_t)&d, 7), -1) << "only appending keeps the list whole";
        EXPECT_EQ(dioctl(fb, 0x4619), 0);
        EXPECT_EQ(fb_displays.count, 3);
    });
}

TEST_F(fb_test, transfers_stay_inside_the_selected_display) {
    display_run(*this, [] {
        int lcd, fb = build_displays(&lcd);
        uint8_t *frame = display_frame(lcd);
        display_desc d{};
        dioctl(fb, FB_GET_INFO, (intptr_t)&d, 1);
        static uint8_t data[100];
        memset(data, 0x5A, sizeof data);
        // From 38350 only 50 bytes remain in display 1's 38400, so a 100-byte write stops at 50.
        EXPECT_EQ(dlseek(fb, 38350, 0), 38350);
        EXPECT_EQ(dwrite(fb, data, 100), 50);
        EXPECT_EQ(frame[38399], 0x5A);
        EXPECT_EQ(frame[38400], 0) << "display 2 untouched";
        // The write left the position at 38400, so -10 gives 38390.
        EXPECT_EQ(dlseek(fb, -10, 1), 38390);
        EXPECT_EQ(dlseek(fb, -40000, 1), -1) << "before the display: refused";
        EXPECT_EQ(dlseek(fb, 0, 1), 38390);
        // A seek past the display is accepted, but the transfers after it move nothing.
        EXPECT_EQ(dlseek(fb, 50000, 0), 50000);
        EXPECT_EQ(dwrite(fb, data, 100), 0) << "beyond the display: nothing moves";
        EXPECT_EQ(dread(fb, data, 100), 0);
        int other = dopen("/dev/fb/fb", OPEN_WRITE);
        // A newly opened descriptor has no display selected yet.
        EXPECT_EQ(dwrite(other, data, 1), -1) << "no display selected";
        int ro = dopen("/dev/fb/fb", OPEN_READ);
        // A descriptor opened only for reading cannot link.
        EXPECT_EQ(ioctl(ro, DEV_LINK, lcd, (intptr_t)&d), -1);
    });
}

TEST_F(fb_test, removing_a_display_unselects_it_everywhere) {
    display_run(*this, [] {
        int lcd, fb = build_displays(&lcd);
        display_desc d{};
        // FB_GET_INFO with an index also selects that display for the descriptor.
        dioctl(fb, FB_GET_INFO, (intptr_t)&d, 2);
        int again = dopen("/dev/fb/fb", OPEN_WRITE);
        dioctl(again, FB_GET_INFO, (intptr_t)&d, 2);
        // A second descriptor removes display 2, taking the count from 3 to 2 and clearing fb's
        // selection.
        EXPECT_EQ(dioctl(again, DEV_UNLINK, 2), 0);
        EXPECT_EQ(fb_displays.count, 2);
        uint8_t b = 1;
        EXPECT_EQ(dwrite(fb, &b, 1), -1) << "its selection went with the display";
    });
}

// tty0 linked over a frame-buffer descriptor: the console of display 1.
static int link_console(int fb) {
    int tty = dopen("/dev/tty0", OPEN_WRITE);
    EXPECT_EQ(ioctl(tty, DEV_LINK, fb), 0);
    return tty;
}

TEST_F(fb_test, the_console_wraps_moves_and_scrolls_on_display_1) {
    display_run(*this, [] {
        int lcd, fb = build_displays(&lcd);
        int tty = link_console(fb);
        // 40 columns: the 320-pixel width in 8-pixel cells.
        EXPECT_EQ(tty0.columns, 40);
        EXPECT_EQ(tty0.rows, 6);
        std::string line(41, 'x');
        EXPECT_EQ(dwrite(tty, line), 41);
        // 40 characters fill row 0, so the 41st lands at row 1 column 0 and leaves the cursor at
        // column 1.
        EXPECT_EQ(tty0.row * 100 + tty0.column, 101) << "the 41st character wrapped";
        dwrite(tty, "\r");
        EXPECT_EQ(tty0.row * 100 + tty0.column, 100);
        // Tab stops every 8 columns: from column 3 to 8, then to 16.
        dwrite(tty, "abc\t");
        EXPECT_EQ(tty0.column, 8);
        dwrite(tty, "\t");
        EXPECT_EQ(tty0.column, 16);
        dwrite(tty, "\n\n\n\n\n");
        EXPECT_EQ(tty0.row * 100 + tty0.column, 500);
        dwrite(tty, "\n");
        EXPECT_EQ(tty0.row * 100 + tty0.column, 500) << "scrolled, still on the last row";
        int unlinked = dopen("/dev/tty0", OPEN_WRITE);
        // A tty0 descriptor with no link refuses writes.
        EXPECT_EQ(dwrite(unlinked, "z"), -1);
    });
}

// Whether the 8 x 16 cell at text (col, row) of the panel shows glyph c in white on black.
static bool cell_shows(const uint8_t *rgb, int col, int row, char c) {
    // Glyphs are 16 bytes each, starting at the space character; bit 7 of each byte is the
    // leftmost pixel.
    const uint8_t *g = console_font + (c - 32) * 16;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) {
            // Three bytes per pixel, rows of PANEL_WIDTH pixels.
            const uint8_t *p = rgb + 3 * ((row * 16 + y) * PANEL_WIDTH + col * 8 + x);
            bool on = g[y] & (0x80 >> x);
            // Every channel must match and be 0xFF for a lit pixel or 0 for a dark one.
            if (p[0] != (on ? 0xFF : 0) || p[1] != p[0] || p[2] != p[0])
                return false;
        }
    return true;
}

TEST_F(fb_test, a_picture_drawn_through_fb_and_tty0_is_on_the_panel_where_it_was_drawn) {
    display_run(*this, [] {
        int lcd, fb = build_displays(&lcd);
        int tty = link_console(fb);
        dwrite(tty, "ab\bc Hi");  // "ac Hi": the backspace overwrote b
        display_desc d{};
        // Selects display 2, so the bar goes into the lower half.
        dioctl(fb, FB_GET_INFO, (intptr_t)&d, 2);  // the lower half
        static uint8_t bar[320 * 10];
        memset(bar, 249, sizeof bar);  // red
        dlseek(fb, 320 * 50, 0);
        EXPECT_EQ(dwrite(fb, bar, sizeof bar), (int)sizeof bar);
        static uint8_t rgb[PANEL_WIDTH * PANEL_HEIGHT * 3];
        char err[128] = "";
        // lcdc_render fills rgb and writes a message into err when it fails.
        ASSERT_EQ(lcdc_render(rgb, err, sizeof err), 0) << err;
        EXPECT_TRUE(cell_shows(rgb, 0, 0, 'a'));
        EXPECT_TRUE(cell_shows(rgb, 1, 0, 'c'));
        EXPECT_TRUE(cell_shows(rgb, 3, 0, 'H'));
        EXPECT_TRUE(cell_shows(rgb, 4, 0, 'i'));
        EXPECT_FALSE(cell_shows(rgb, 1, 0, 'b'));
        auto px = [&](int x, int y) {
            const uint8_t *p = rgb + 3 * (y * PANEL_WIDTH + x);
            // Packs one pixel as 0xRRGGBB.
            return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
        };
        EXPECT_EQ(px(0, 170), 0xFF0000u) << "the bar: lines 50-59 of the lower half";
        EXPECT_EQ(px(319, 179), 0xFF0000u);
        EXPECT_EQ(px(0, 169), 0u);
        EXPECT_EQ(px(0, 180), 0u);
    });
}

}  // namespace korvex
