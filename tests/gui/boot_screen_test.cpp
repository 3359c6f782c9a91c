// korvex-boot's screen on the whole board: the screen driver's depth table, palette copy,
// screen information and portrait modes, the set-up made once with its seven contexts, six
// fonts and top band, the image drawing, and a set-up whose engine cannot open.
#include <cstring>
#include "boot/boot_graphics.h"
#include "drivers/fb/dev_fb.h"
#include "drivers/lcd/dev_lcd.h"
#include "gui_test_util.h"
#include "nx_internal.h"
#include "ulib/syscalls.h"

namespace korvex {

// Tests the boot image's frame-buffer screen driver and graphics set-up on the whole board. Each
// test runs under gui_run. The tests check the fields bootfb_open fills in for each depth, the
// palette and screen information it reports, and the portrait sub-drivers. They also check that
// boot_init_graphics builds three windows, seven contexts and seven fonts on its first call only,
// and retries after failing to open. Several checks pack two fields into one number, such as xres
// * 1000 + yres.
static_assert(IMAGE_BOOT, "korvex-boot's build");

using boot_screen = gui_fixture;

// The boot frame-buffer screen that every test opens and inspects.
static nx_screen_device *const psd = &bootfb_screen;

TEST_F(boot_screen, open_follows_the_depth_table) {
    struct {
        uint16_t depth;
        int32_t pixtype, linelen, ncolors;
        bool opens;
        const char *reported;
    } cases[] = {
        {8, NX_PIXEL_PALETTE, 320, 256, true, ""},
        {16, NX_PIXEL_TRUE565, 640, 65536, true, ""},
        {24, NX_PIXEL_TRUE888, 960, 16777216, true, ""},
        {32, NX_PIXEL_TRUE0888, 1280, 0x1000000, true, ""},
        {12, 77, 320, 4096, false,  // not in the table: the pixel type stays as it was
         "Unsupported 4096 color (12 bpp) truecolor framebuffer\nDriver initialize failed\r\n"},
    };
    static decltype(cases) *all;
    // The lambda handed to gui_run captures nothing, so it reaches the table through this static
    // pointer.
    all = &cases;
    gui_run(*this, [] {
        for (auto &c : *all) {
            // The streams are reopened for each case, so the text on stream 2 belongs only to that
            // depth.
            gui_streams_open();
            fb_displays.first->depth = c.depth;
            psd->pixtype = 77;
            EXPECT_EQ(bootfb_open(psd), c.opens ? psd : nullptr) << c.depth;
            EXPECT_EQ(psd->pixtype, c.pixtype) << c.depth;
            EXPECT_EQ(psd->linelen, c.linelen) << c.depth;
            EXPECT_EQ(psd->ncolors, c.ncolors) << c.depth;
            EXPECT_EQ(psd->bpp, c.depth);
            EXPECT_EQ(psd->planes, 1);
            EXPECT_EQ(psd->flags, 5u) << c.depth;
            EXPECT_EQ(psd->size, 0);
            EXPECT_EQ(psd->xres * 1000 + psd->yres, 320240);
            EXPECT_EQ(psd->xvirtres * 1000 + psd->yvirtres, 320240);
            EXPECT_EQ(psd->addr, gui_frame());
            EXPECT_EQ(gui_stream_text(2), c.reported) << c.depth;
        }
        // Puts the panel back at 8 bits for the tests that follow.
        fb_displays.first->depth = 8;
    });
}

TEST_F(boot_screen, the_palette_is_the_displays_whatever_part_is_asked_for) {
    gui_run(*this, [] {
        ASSERT_EQ(bootfb_open(psd), psd);
        static nx_palette_entry palette[NX_PALETTE_MAX];
        memset(palette, 0xAA, sizeof palette);
        // Asked for 5 entries from index 10, the call still overwrites every entry with the
        // display's palette. The unused byte of each keeps its 0xAA fill.
        bootfb_setpalette(psd, 10, 5, palette);
        for (int i = 0; i < NX_PALETTE_MAX; i++) {
            EXPECT_TRUE(palette[i].red == lcd_default_palette[i].red &&
                        palette[i].green == lcd_default_palette[i].green &&
                        palette[i].blue == lcd_default_palette[i].blue) << "entry " << i;
            EXPECT_EQ(palette[i].unused, 0xAA) << "entry " << i;
        }
        nx_screen_info info;
        // The 0x55 fill shows which fields the call leaves alone. The portrait field is one of
        // them.
        memset(&info, 0x55, sizeof info);
        bootfb_getscreeninfo(psd, &info);
        // 240 rows and 320 columns, and 1 plane at 8 bits (1 * 100 + 8 = 108).
        EXPECT_EQ(info.rows * 1000 + info.cols, 240320);
        EXPECT_EQ(info.planes * 100 + info.bpp, 108);
        EXPECT_EQ(info.ncolors, 256);
        EXPECT_EQ(info.pixtype, NX_PIXEL_PALETTE);
        EXPECT_EQ(info.fonts, 18);
        EXPECT_EQ(info.portrait, 0x55555555) << "left as the caller had it";
    });
}

TEST_F(boot_screen, the_stored_portrait_mode_turns_the_screen) {
    struct {
        int32_t mode;
        int32_t xvirtres, yvirtres;
        const nx_subdriver *sub;  // null: the one open installed
    } cases[] = {
        {NX_PORTRAIT_NONE, 320, 240, nullptr},
        {NX_PORTRAIT_LEFT, 240, 320, &nx_fb_portrait_left},
        {NX_PORTRAIT_RIGHT, 240, 320, &nx_fb_portrait_right},
        {NX_PORTRAIT_DOWN, 320, 240, &nx_fb_portrait_down},
    };
    static decltype(cases) *all;
    all = &cases;
    gui_run(*this, [] {
        for (auto &c : *all) {
            // Each case reopens the screen, so a mode is applied to a fresh open, not on top of
            // the previous case's rotation.
            ASSERT_EQ(bootfb_open(psd), psd);
            psd->portrait = c.mode;
            bootfb_setportrait(psd);
            // With no rotation the functions must be those of the original sub-driver that open
            // installed.
            const nx_subdriver *want = c.sub ? c.sub : psd->org_subdriver;
            EXPECT_EQ(psd->xvirtres * 1000 + psd->yvirtres, c.xvirtres * 1000 + c.yvirtres)
                << c.mode;
            EXPECT_TRUE(psd->draw_pixel == want->draw_pixel && psd->fill_rect == want->fill_rect)
                << c.mode;
            EXPECT_EQ(psd->xres * 1000 + psd->yres, 320240) << "the panel stays " << c.mode;
        }
    });
}

TEST_F(boot_screen, the_set_up_is_made_once_with_its_contexts_fonts_and_band) {
    gui_run(*this, [] {
        gui_streams_open();
        boot_init_graphics();
        ASSERT_TRUE(gui_gfx.initialised);
        nx_id window = gui_gfx.window;
        int windows = 0, gcs = 0, fonts = 0;
        for (auto &w : nx_state.windows)
            windows += w.used;
        for (auto &g : nx_state.gcs)
            gcs += g.used;
        for (auto &f : nx_state.fonts)
            fonts += f.used;
        // Three windows, seven contexts and seven fonts encode as 3 * 100 + 7 * 10 + 7 = 377.
        EXPECT_EQ(windows * 100 + gcs * 10 + fonts, 377) << "root, main, band; 7; 7";
        boot_init_graphics();
        int after = 0;
        for (auto &g : nx_state.gcs)
            after += g.used;
        EXPECT_EQ(after, 7) << "a second call makes nothing";
        EXPECT_EQ(gui_gfx.window, window);
        // Window ids start at 1, so id w is found at index w - 1.
        EXPECT_TRUE(nx_state.windows[window - 1].mapped);
        const nx_window &band = nx_state.windows[2];
        // The band is the third window. It is a child of the main window and is created unmapped,
        // 60 pixels high and 320 wide.
        EXPECT_TRUE(band.used && !band.mapped && band.parent == window);
        EXPECT_EQ(band.height * 1000 + (int)band.width, 60320);
        EXPECT_EQ(band.background, 0xC00000u);
        // the contexts in order: foreground and raster mode (none set: copy)
        struct {
            nx_colour foreground;
            int mode;
        } want[7] = {{NX_WHITE, 0}, {NX_BLACK, 0}, {NX_WHITE, 0}, {NX_BLACK, 10},
                     {NX_BLACK, 6}, {NX_BLACK, 0}, {NX_BLACK, 0}};
        for (int i = 0; i < 7; i++) {
            const nx_gc &g = nx_state.gcs[i];
            EXPECT_EQ(g.foreground, want[i].foreground) << "context " << i + 1;
            EXPECT_EQ(g.mode, want[i].mode) << "context " << i + 1;
            EXPECT_EQ(g.background, NX_WHITE);
            EXPECT_FALSE(g.use_background);
        }
        // The text context id is 1-based: id 6 is gcs[5], which gui_set_inverse_text switches
        // between copy and inverted copy.
        EXPECT_EQ(gui_gfx.text_gc, 6);
        gui_set_inverse_text(1);
        EXPECT_EQ(nx_state.gcs[5].mode, NX_MODE_COPY_INVERTED);
        gui_set_inverse_text(0);
        EXPECT_EQ(nx_state.gcs[5].mode, NX_MODE_COPY);
        const char *names[7] = {"Arial", "ArialUnit32", "ArialDigit32", "Terminal",
                                "LiberationMono", "LiberationMono_8_16", "Font6x9"};
        for (int i = 0; i < 7; i++)
            EXPECT_STREQ(nx_state.fonts[i].desc->name, names[i]);
        // A set-up that succeeds writes nothing to stream 1.
        EXPECT_EQ(gui_stream_text(1), "");
    });
}

TEST_F(boot_screen, images_are_drawn_at_their_place_normally_or_inverted_and_no_name_draws_nothing) {
    gui_run(*this, [] {
        gui_streams_open();
        boot_init_graphics();
        const uint32_t palette[2] = {0x000000, 0xFFFFFF};
        // 8 x 2 pixels, 1 bit: the top row black, the bottom row white (stored bottom-up)
        gui_put_file("/mnt/p.bmp", gui_bmp_bytes(8, 2, 1, palette, 2,
                                                 std::string("\xFF\0\0\0\0\0\0\0", 8)));
        uint8_t *frame = gui_frame();
        gui_image none = {8, 2, "", nullptr};
        // A copy of the whole frame, one byte per pixel at 8 bits, used to show that drawing with
        // an empty name leaves every pixel unchanged.
        static uint8_t before[320 * 240];
        memcpy(before, frame, sizeof before);
        boot_draw_image(0, 0, &none, 0);
        EXPECT_EQ(memcmp(before, frame, sizeof before), 0) << "an empty name draws nothing";
        gui_image p = {8, 2, "/mnt/p.bmp", nullptr};
        boot_draw_image(100, 50, &p, 0);
        // The frame is converted to screen colours before any pixel is read back.
        gui_screen();
        // (100, 50) and (107, 51) are the image's top-left and bottom-right pixels, so they check
        // both the placement and the row order.
        EXPECT_EQ(gui_screen_pixel(100, 50), 0x000000u);
        EXPECT_EQ(gui_screen_pixel(107, 51), 0xFFFFFFu);
        boot_draw_image(100, 50, &p, 1);
        gui_screen();
        // With the invert flag set, the same two pixels swap colours.
        EXPECT_EQ(gui_screen_pixel(100, 50), 0xFFFFFFu) << "inverted";
        EXPECT_EQ(gui_screen_pixel(107, 51), 0x000000u) << "inverted";
        EXPECT_EQ(gui_stream_text(2), "");
    });
}

TEST_F(boot_screen, a_set_up_whose_engine_cannot_open_says_so_and_the_next_call_tries_again) {
    gui_run(*this, [] {
        gui_streams_open();
        display_desc *panel = fb_displays.first;
        // With no display described, the engine cannot open, and the set-up reports this on stream
        // 1 and leaves initialised false.
        fb_displays.first = nullptr;  // the frame-buffer device describes no display
        boot_init_graphics();
        EXPECT_FALSE(gui_gfx.initialised);
        EXPECT_EQ(gui_stream_text(1), "Can't open graphics\r\n");
        fb_displays.first = panel;
        // Because the failed call left initialised false, this call tries again and succeeds once
        // the panel is restored.
        boot_init_graphics();
        EXPECT_TRUE(gui_gfx.initialised);
    });
}

}  // namespace korvex
