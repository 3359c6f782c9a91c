// The graphics layer: its start, fonts by widget name, fills, the caret, inverse text, BMP
// headers into image records, and PA26 around image drawing.
#include <cstring>
#include <vector>
#include "board.h"
#include "drivers/fb/dev_fb.h"
#include "gui/gui_graphics.h"
#include "gui_test_util.h"
#include "nanox_driver.h"
#include "ulib/syscalls.h"

namespace korvex {

using gui_graphics_test = gui_fixture;

// An ASSERT inside this void helper returns only from the helper, so the calling test carries on
// after a failed start.
static void start() {
    gui_streams_open();
    gui_init_graphics();
    ASSERT_TRUE(gui_gfx.initialised);
}

// Counts the bytes equal to value in the 320x240 frame, one byte per pixel. In these tests 0 reads
// as black and 255 as white.
static int count_bytes(uint8_t value) {
    const uint8_t *f = gui_frame();
    int n = 0;
    for (int i = 0; i < 320 * 240; i++)
        n += f[i] == value;
    return n;
}

TEST_F(gui_graphics_test, the_start_makes_a_white_window_once) {
    gui_run(*this, [] {
        // Fills the frame with 0x11 first, so counting 320 * 240 white bytes proves the start
        // cleared every pixel.
        memset(gui_frame(), 0x11, 320 * 240);
        start();
        EXPECT_EQ(count_bytes(255), 320 * 240) << "the mapped window is white";
        nx_gc_info text, invert, inverted_image;
        nx_get_gc_info(gui_gfx.text_gc, &text);
        nx_get_gc_info(gui_gfx.invert_gc, &invert);
        nx_get_gc_info(gui_gfx.inverted_image_gc, &inverted_image);
        EXPECT_EQ(text.mode, NX_MODE_COPY);
        EXPECT_FALSE(text.use_background);
        EXPECT_EQ(text.background, NX_WHITE);
        EXPECT_EQ(invert.mode, NX_MODE_EQUIV);
        EXPECT_EQ(inverted_image.mode, NX_MODE_COPY_INVERTED);
        EXPECT_EQ(gui_gfx.caret_x, -1);
        // Copies the state so that a second start can be checked to have changed nothing, byte for
        // byte.
        gui_graphics before = gui_gfx;
        // Blackens pixel 0, so a second start that cleared the window again would turn it white.
        gui_fill_black(0, 0, 9, 9);
        gui_init_graphics();
        EXPECT_EQ(memcmp(&before, &gui_gfx, sizeof before), 0);
        // The next handle equalling text_gc + 1 is taken to show that no context was made after
        // text_gc. This call itself makes one more context.
        EXPECT_EQ(nx_new_gc(), before.text_gc + 1) << "no context was made again";
        EXPECT_EQ(gui_frame()[0], 0) << "nor the window cleared";
    });
}

TEST_F(gui_graphics_test, without_a_display_the_start_says_so_and_tries_again_later) {
    gui_run(*this, [] {
        gui_streams_open();
        // Saves the display list so it can be put back later; the second start then finds the
        // display and succeeds.
        fb_display_list displays = fb_displays;
        fb_displays = fb_display_list{};  // the frame buffer describes no display
        gui_init_graphics();
        EXPECT_FALSE(gui_gfx.initialised);
        EXPECT_EQ(gui_stream_text(1), "Can't open graphics\r\n");
        // After the failed start this fill has no window; the test only requires that it returns.
        gui_fill_black(0, 0, 9, 9);  // on no window: nothing
        fb_displays = displays;
        gui_init_graphics();
        EXPECT_TRUE(gui_gfx.initialised);
    });
}

TEST_F(gui_graphics_test, widget_font_names_choose_the_engine_fonts) {
    gui_run(*this, [] {
        start();
        struct {
            const char *name;
            int width, height;  // of "0" in the font
        } cases[] = {{"Terminal_6x8", 6, 8}, {"Liberation_Mono_8x16", 8, 16}, {"Font_8x16", 8, 16},
                     {"Courier", 8, 16}, {nullptr, 8, 16}, {"Liberation_Mono_16", 10, 19},
                     {"Arial_6x12", 9, 19}, {"Arial_Digit_32", 18, 36}};
        for (auto &k : cases) {
            gui_set_font(k.name);
            int w, h, base;
            gui_text_size("0", &w, &h, &base);
            // Packs width and height into one number, so Terminal's 6x8 is 608.
            EXPECT_EQ(w * 100 + h, k.width * 100 + k.height) << (k.name ? k.name : "none");
        }
        EXPECT_EQ(gui_font_by_name("Courier"), 0);
        EXPECT_NE(gui_font_by_name("Arial_Unit_32"), 0);
        gui_set_font("Terminal_6x8");
        EXPECT_EQ(gui_char_width() * 100 + gui_char_height(), 608);
        nx_font_info fi;
        nx_get_font_info(gui_font_by_name("Terminal_6x8"), &fi);
        EXPECT_EQ(fi.attributes, 3u);
        // Starts the outputs at 1, so a sum of 0 shows that a null text sets all three to 0.
        int w = 1, h = 1, base = 1;
        gui_text_size(nullptr, &w, &h, &base);
        EXPECT_EQ(w + h + base, 0);
    });
}

TEST_F(gui_graphics_test, fills_take_the_width_and_height_the_corners_give) {
    gui_run(*this, [] {
        start();
        gui_fill_black(10, 10, 5, 5);  // abs(5 - 10 + 1) = 4 either way, from (10, 10)
        EXPECT_EQ(count_bytes(0), 16);
        for (int y = 10; y < 14; y++)
            for (int x = 10; x < 14; x++)
                EXPECT_EQ(gui_frame()[y * 320 + x], 0) << x << "," << y;
        gui_fill_white(10, 10, 13, 13);
        EXPECT_EQ(count_bytes(0), 0);
        gui_fill_black(0, 0, 3, 1);
        gui_invert_rect(2, 0, 5, 0);  // 4 pixels of row 0: two black turn white, two white black
        // The fill blackens 4 x 2 = 8 pixels. Inverting x 2 to 5 of row 0 whitens 2 and 3 and
        // blackens 4 and 5, which leaves 8.
        EXPECT_EQ(count_bytes(0), 8 - 2 + 2);
        EXPECT_EQ(gui_frame()[3], 255);
        EXPECT_EQ(gui_frame()[4], 0);
        // The width here is abs(4 - 5 + 1) = 0, unlike the 4 of the reversed fill above.
        gui_invert_rect(5, 5, 4, 4);  // no width: nothing
        EXPECT_EQ(count_bytes(0), 8);
    });
}

TEST_F(gui_graphics_test, hiding_the_caret_twice_inverts_its_box_once) {
    gui_run(*this, [] {
        start();
        gui_set_font("Font_8x16");
        // The caret inverts a box 8 wide and as tall as the font, 16 here, at (20, 30). Its
        // corners are therefore (20, 30) and (27, 45).
        gui_caret(20, 30, 8);
        EXPECT_EQ(count_bytes(0), 8 * 16);
        EXPECT_EQ(gui_frame()[30 * 320 + 20], 0);
        EXPECT_EQ(gui_frame()[45 * 320 + 27], 0);
        gui_hide_caret();
        EXPECT_EQ(count_bytes(0), 0);
        // The first hide set caret_x to -1, so the second finds no box to invert back.
        gui_hide_caret();
        EXPECT_EQ(count_bytes(0), 0);
        EXPECT_EQ(gui_gfx.caret_x, -1);
    });
}

TEST_F(gui_graphics_test, inverse_text_is_on_only_for_1) {
    gui_run(*this, [] {
        start();
        gui_set_font("Arial_6x12");
        // The black band covers rows 100 to 139. The text at y 105 lies inside it, so its white
        // ink can show.
        gui_fill_black(0, 100, 319, 139);
        struct {
            int on;
            int y;
            uint32_t ink;
        } cases[] = {{2, 10, 0x000000}, {0, 40, 0x000000}, {1, 105, 0xFFFFFF}, {-1, 70, 0x000000}};
        for (auto &k : cases) {
            gui_set_inverse_text(k.on);
            gui_draw_text("Loop 1", 10, k.y);
        }
        gui_probe_picture shot = gui_screen();
        for (auto &k : cases)
            EXPECT_TRUE(gui_probe_text(shot, "Arial", "Loop 1", 10, k.y, k.ink)) << k.on << ": " << gui_probe_why();
        gui_set_inverse_text(0);
        // Erasing must leave every pixel of the text's measured box white, not merely make the
        // probe miss the text.
        gui_erase_text("Loop 1", 10, 40);
        EXPECT_FALSE(gui_probe_text(gui_screen(), "Arial", "Loop 1", 10, 40));
        int w, h, base;
        gui_text_size("Loop 1", &w, &h, &base);
        for (int y = 40; y < 40 + h; y++)
            for (int x = 10; x < 10 + w; x++)
                ASSERT_EQ(gui_frame()[y * 320 + x], 255) << x << "," << y;
    });
}

TEST_F(gui_graphics_test, lines_and_points_take_their_contexts_colours) {
    gui_run(*this, [] {
        start();
        gui_hline(5, 10, 12);
        gui_vline(20, 7, 5);
        gui_set_point_colour(0xFF0000);
        gui_point(30, 30);
        gui_set_line_colour(0x0000FF);
        gui_hline(6, 12, 10);
        const uint8_t *f = gui_frame();
        // hline takes the row first and then both x ends, and vline takes the column and then both
        // y ends; either end may come first.
        EXPECT_EQ(f[5 * 320 + 10] + f[5 * 320 + 12], 0);
        EXPECT_EQ(f[5 * 320 + 20] + f[7 * 320 + 20], 0);
        EXPECT_EQ(f[30 * 320 + 30], nx_find_colour(0xFF0000));
        EXPECT_EQ(f[6 * 320 + 10], nx_find_colour(0x0000FF));
        EXPECT_EQ(f[6 * 320 + 12], nx_find_colour(0x0000FF));
        // Black pixels come from row 5 (x 10 to 12) and column 20 (y 5 to 7), which do not
        // overlap: 3 + 3 = 6. The red point and the blue line are not 0.
        EXPECT_EQ(count_bytes(0), 6);
    });
}

// A BMP file of a size (its header is what counts), 8 bits, black and white.
static std::string bmp_of(int32_t width, int32_t height) {
    // Palette entry 0 is black and entry 1 white. Every pixel byte is 1, so the picture is all
    // white.
    static const uint32_t bw[2] = {0x000000, 0xFFFFFF};
    // Each 8-bit row is padded to a multiple of 4 bytes: a width of 322 gives 324.
    uint32_t row = ((uint32_t)width + 3) / 4 * 4;
    // A negative height marks a top-down file, so the pixel data size uses the height's magnitude.
    return gui_bmp_bytes(width, height, 8, bw, 2, std::string(row * (uint32_t)(height < 0 ? -height : height), '\1'));
}

TEST_F(gui_graphics_test, bmp_headers_fill_image_records_or_say_what_is_wrong) {
    gui_run(*this, [] {
        start();
        // Makes the directories one by one so the long path below can be written.
        mkdir("/mnt/share", 0);
        mkdir("/mnt/share/locale", 0);
        mkdir("/mnt/share/locale/usr", 0);
        const char *lang6 = "/mnt/share/locale/usr/rcddt_prm6.bmp";  // 36 characters
        gui_put_file(lang6, bmp_of(320, 240));
        gui_put_file("/mnt/w322.bmp", bmp_of(322, 100));
        gui_put_file("/mnt/w328.bmp", bmp_of(328, 100));
        gui_put_file("/mnt/h241.bmp", bmp_of(320, 241));
        gui_put_file("/mnt/down.bmh", bmp_of(16, -20));
        // Keeps 53 bytes, one short of a 54-byte header.
        gui_put_file("/mnt/short.bmp", bmp_of(8, 8).substr(0, 53));
        std::string long_path = "/mnt/" + std::string(60, 'x');
        struct {
            const char *path;
            int want;
            // The cases expect 1 for width 322, 2 for width 328 and 3 for height 241, and -1 for a
            // missing, short or overlong path. The top-down file reports its height as a positive
            // 20.
            int width, height;
        } cases[] = {
            {"/mnt/w322.bmp", 1, 0, 0}, {"/mnt/w328.bmp", 2, 0, 0}, {"/mnt/h241.bmp", 3, 0, 0},
            {"/mnt/none.bmp", -1, 0, 0}, {"/mnt/short.bmp", -1, 0, 0}, {long_path.c_str(), -1, 0, 0},
            {lang6, 0, 320, 240}, {"/mnt/down.bmh", 0, 16, 20},
        };
        for (auto &k : cases) {
            // Starts from values no case produces, so it shows whether the call wrote the record.
            gui_image image = {7, 7, "old", nullptr};
            EXPECT_EQ(gui_read_bmp_info(k.path, &image), k.want) << k.path;
            if (k.want == 0) {
                EXPECT_EQ(image.width * 1000 + image.height, k.width * 1000 + k.height) << k.path;
                EXPECT_STREQ(image.path, k.path);
            } else {
                EXPECT_STREQ(image.path, "old") << "a refused file leaves the record";
            }
        }
        // A null record is refused with -1 even for a file that passes.
        EXPECT_EQ(gui_read_bmp_info(lang6, nullptr), -1);
        uint8_t header[GUI_BMP_HEADER];
        // Fills the header with 0xEE to show that a short file's 53 bytes are not copied into it.
        memset(header, 0xEE, sizeof header);
        EXPECT_EQ(gui_read_bmp_header("/mnt/short.bmp", header), -1);
        EXPECT_EQ(header[0], 0xEE) << "no stale bytes taken for a header";
        EXPECT_EQ(gui_read_bmp_header("/mnt/w322.bmp", header), 0);
        EXPECT_EQ(header[0] * 256 + header[1], 'B' * 256 + 'M');
    });
}

TEST_F(gui_graphics_test, a_bmp_file_is_drawn_only_when_its_header_passes) {
    gui_run(*this, [] {
        start();
        gui_put_file("/mnt/w322.bmp", bmp_of(322, 10));
        gui_put_file("/mnt/b16.bmp", bmp_of(16, 10));
        gui_image image = {};
        // The 322-wide file is refused with its header code 1, and nothing is drawn.
        EXPECT_EQ(gui_draw_bmp_file("/mnt/w322.bmp", &image, 0, 0), 1);
        EXPECT_EQ(count_bytes(0), 0);
        EXPECT_EQ(gui_draw_bmp_file("/mnt/b16.bmp", &image, 100, 100), 0);
        // Drawing the 16x10 file inverted turns its 160 white pixels black.
        EXPECT_EQ(count_bytes(0), 0) << "its pixels are palette entry 1: white";
        gui_draw_image(100, 100, &image, 1);
        EXPECT_EQ(count_bytes(0), 16 * 10) << "drawn inverted";
        gui_image none = {};
        // A record with no path and no bits draws nothing and reports nothing on stream 2.
        gui_draw_image(0, 0, &none, 0);
        EXPECT_EQ(gui_stream_text(2), "");
    });
}

// Level changes of PA26 with the frame byte at (200, 100) when each happened.
struct pa26_change {
    // The level PA26 changed to.
    bool level;
    // The frame byte at (200, 100) at the moment of the change. It shows whether the image had
    // been drawn yet.
    uint8_t pixel;
};
// Filled by pa26_watch and cleared between the two draws below; the test relies on it being empty
// when it starts.
static std::vector<pa26_change> s_pa26;

// Runs on each PA26 change and records the new level with the pixel at (200, 100).
static void pa26_watch(void *, int, int, bool level) {
    s_pa26.push_back({level, gui_frame()[100 * 320 + 200]});
}

TEST_F(gui_graphics_test, pa26_is_high_only_while_an_image_draws) {
    gui_run(*this, [] {
        start();
        static const uint8_t black[4] = {0, 0, 0, 0};
        // A 2x2 image whose four pixel bytes are 0. Drawing it at (200, 100) turns that pixel from
        // white to 0.
        static const nx_image_hdr dot = {2, 2, 1, 8, 2, 1, 0, 256, NX_NO_TRANSPARENT, nx_palette, black};
        gui_put_file("/mnt/b8.bmp", bmp_of(8, 2));
        ASSERT_EQ(pio_watch(PIO_A, 26, pa26_watch, nullptr), 0);
        gui_image in_memory = {2, 2, "", &dot};
        gui_image none = {};
        // Draws an empty record first to check that drawing nothing leaves PA26 alone.
        gui_draw_image(0, 0, &none, 0);
        EXPECT_TRUE(s_pa26.empty()) << "nothing to draw: PA26 untouched";
        gui_draw_image(200, 100, &in_memory, 0);
        ASSERT_GE(s_pa26.size(), 2u);
        // Only the last two changes are checked: the rise must still see white, and the fall must
        // see the drawn 0.
        pa26_change up = s_pa26[s_pa26.size() - 2], down = s_pa26.back();
        EXPECT_TRUE(up.level && up.pixel == 255) << "high before the image is drawn";
        EXPECT_TRUE(!down.level && down.pixel == 0) << "low after it is drawn";
        // After drawing, PA26 stays an output, driven low.
        EXPECT_TRUE(pio_is_output(PIO_A, 26));
        EXPECT_FALSE(pio_level(PIO_A, 26));
        s_pa26.clear();
        gui_image file = {8, 2, "/mnt/b8.bmp", nullptr};
        // The 8-wide file drawn at x 196 covers x 196 to 203, including 200. It must cause exactly
        // one rise and one fall.
        gui_draw_image(196, 100, &file, 1);  // drawn inverted: black
        ASSERT_EQ(s_pa26.size(), 2u);
        EXPECT_TRUE(s_pa26[0].level);
        EXPECT_FALSE(s_pa26[1].level);
    });
}

}  // namespace korvex
