// The LCD screen driver over /dev/fb/fb and the LCD: what Open takes from the device, the raster
// operations on the frame bytes, images, the palette, the portrait modes, Close, the reports
// of broken preconditions and the null keyboard and mouse.
#include <algorithm>
#include <cstring>
#include "drivers/fb/dev_fb.h"
#include "drivers/lcd/dev_lcd.h"
#include "gui_test_util.h"
#include "nanox/sovak_screen_fb.h"

namespace korvex {

using nanox_driver_test = gui_fixture;

// Points at the driver's own screen device record; the tests call the driver's functions on it
// directly and read back the fields that Open fills in.
static nx_screen_device *const psd = &sovak_screen_fb;

// The engine open on the driver, with the standard streams on files.
static void open_engine() {
    // Opened before the engine, so whatever the engine prints on descriptor 1 or reports on 2
    // lands in /mnt/out or /mnt/err, where gui_stream_text can read it.
    gui_streams_open();
    nx_set_drivers(&sovak_screen_fb, &sovak_kbd_null, &sovak_mouse_null);
    ASSERT_EQ(nx_open(), 0);
}

TEST_F(nanox_driver_test, open_on_the_panel_takes_its_geometry_frame_and_palette) {
    gui_run(*this, [] {
        open_engine();
        // Two fields are packed into one number so one expectation checks both: 320 x 240 gives
        // 320 * 1000 + 240 = 320240.
        EXPECT_EQ(psd->xres * 1000 + psd->yres, 320240);
        EXPECT_EQ(psd->xvirtres * 1000 + psd->yvirtres, 320240);
        // At 8 bits per pixel, one byte per pixel, a 320-pixel line is 320 bytes long.
        EXPECT_EQ(psd->linelen, 320);
        EXPECT_EQ(psd->ncolors, 256);
        EXPECT_EQ(psd->pixtype, NX_PIXEL_PALETTE);
        EXPECT_EQ(psd->flags, 5u);
        // Packed as planes * 100 + bpp: one plane of 8 bits gives 108.
        EXPECT_EQ(psd->planes * 100 + psd->bpp, 108);
        EXPECT_EQ(psd->size, 0);
        EXPECT_EQ(psd->addr, gui_frame());
        nx_screen_info info;
        nx_get_screen_info(&info);
        // The screen info puts rows (the height, 240) first, so it packs as 240 * 1000 + 320.
        EXPECT_EQ(info.rows * 1000 + info.cols, 240320);
        EXPECT_EQ(info.ncolors, 256);
        EXPECT_EQ(info.pixtype, NX_PIXEL_PALETTE);
        EXPECT_EQ(info.fonts, 18);
        EXPECT_EQ(nx_palette_size, 256);
        for (int i = 0; i < 256; i++)
            EXPECT_TRUE(nx_palette[i].red == lcd_default_palette[i].red &&
                        nx_palette[i].green == lcd_default_palette[i].green &&
                        nx_palette[i].blue == lcd_default_palette[i].blue) << "entry " << i;
        EXPECT_EQ(gui_stream_text(2), "") << "nothing reported";
    });
}

TEST_F(nanox_driver_test, a_16_bit_device_opens_and_a_12_bit_one_is_reported_and_refused) {
    gui_run(*this, [] {
        gui_streams_open();
        // Changes the depth on the first fb display itself, then calls the driver's Open again
        // without going through the engine.
        fb_displays.first->depth = 16;
        ASSERT_EQ(fb_sovak_open(psd), psd);
        EXPECT_EQ(psd->ncolors, 65536);
        // 320 pixels of 2 bytes each give 640 bytes per line.
        EXPECT_EQ(psd->linelen, 640);
        EXPECT_EQ(psd->pixtype, NX_PIXEL_TRUE565);
        EXPECT_EQ(gui_stream_text(2), "");
        fb_displays.first->depth = 12;
        // Open refuses the 12-bit depth, but the expectations below show it has already filled the
        // record: 2^12 = 4096 colours, bpp 12, no pixel type.
        EXPECT_EQ(fb_sovak_open(psd), nullptr);
        EXPECT_EQ(psd->ncolors, 4096);
        EXPECT_EQ(psd->bpp, 12);
        EXPECT_EQ(psd->pixtype, 0);
        EXPECT_EQ(psd->linelen, 320) << "the device's line length as it gives it";
        // gui_stream_text returns everything written since the streams were opened, so this text
        // is the whole error stream, and the earlier check showed it was still empty.
        EXPECT_EQ(gui_stream_text(2), "Unsupported 4096 color (12 bpp) truecolor framebuffer\n"
                                      "Driver initialize failed\r\n");
    });
}

// One raster operation on frame byte d with colour c and background b.
struct rop_case {
    // The engine's draw mode to set, and the byte that each touched cell must hold afterwards.
    int mode;
    uint8_t want;
};
// The frame byte, the colour and the background. For example, mode 1 expects 0x5A ^ 0x3C = 0x66,
// mode 2 expects 0x5A | 0x3C = 0x7E, and mode 3 expects 0x5A & 0x3C = 0x18.
constexpr uint8_t ROP_D = 0x5A, ROP_C = 0x3C, ROP_B = 0x0F;
static const rop_case rop_cases[] = {
    {0, 0x3C},  {1, 0x66},  {2, 0x7E},  {3, 0x18},  {4, 0x00},  {5, 0xFF},  {6, 0x99},
    {7, 0x81},  {8, 0xE7},  {9, 0xA5},  {10, 0xC3}, {11, 0xDB}, {12, 0x42}, {13, 0xBD},
    {14, 0x24}, {15, 0x5A}, {16, 0x69}, {17, 0x3C}, {18, 0x5A}, {19, 0x3C}, {20, 0x5A},
    {21, 0x00}, {22, 0x00}, {23, 0x3C}, {24, 0x5A}, {25, 0x00}, {26, 0x5A}, {27, 0x5A}};

TEST_F(nanox_driver_test, every_drawing_operation_applies_the_raster_operation_to_each_byte) {
    gui_run(*this, [] {
        open_engine();
        uint8_t *frame = gui_frame();
        // Set once for every case, since only some modes depend on the background.
        nx_draw_background = ROP_B;
        for (const rop_case &k : rop_cases)
            for (int op = 0; op < 4; op++) {
                // Resets the whole frame for each mode and operation, so the count below sees only
                // this one drawing.
                memset(frame, ROP_D, 320 * 240);
                nx_draw_mode = k.mode;
                // a 3-pixel row at (10, 5) or a 3-pixel column at (10, 5), or pixel (10, 5)
                if (op == 0)
                    fb_sovak_drawhline(psd, 10, 12, 5, ROP_C);
                else if (op == 1)
                    fb_sovak_drawvline(psd, 10, 5, 7, ROP_C);
                else if (op == 2)
                    fb_sovak_fillrect(psd, 10, 5, 12, 7, ROP_C);
                else
                    fb_sovak_drawpixel(psd, 10, 5, ROP_C);
                // The cell opposite (10, 5): the row ends at x 12, the column at y 7, the
                // rectangle at (12, 7), and the pixel stays at (10, 5).
                int last_x = op == 0 || op == 2 ? 12 : 10, last_y = op == 1 || op == 2 ? 7 : 5;
                int changed = 0;
                for (int i = 0; i < 320 * 240; i++)
                    changed += frame[i] != ROP_D;
                EXPECT_EQ(frame[5 * 320 + 10], k.want) << "mode " << k.mode << " op " << op;
                EXPECT_EQ(frame[last_y * 320 + last_x], k.want) << "mode " << k.mode << " op " << op;
                // Ends are inclusive: the row gives 3 * 1 = 3 cells, the column 1 * 3 = 3, the
                // rectangle 3 * 3 = 9 and the pixel 1 * 1 = 1.
                int cells = (last_x - 9) * (last_y - 4);
                // Only cells whose byte differs from 0x5A are counted, so a mode that must leave
                // the frame byte unchanged must show no change at all.
                EXPECT_EQ(changed, k.want == ROP_D ? 0 : cells) << "mode " << k.mode << " op " << op;
            }
    });
}

TEST_F(nanox_driver_test, a_one_pixel_fill_writes_exactly_one_byte) {
    gui_run(*this, [] {
        open_engine();
        uint8_t *frame = gui_frame();
        memset(frame, 0x11, 320 * 240);
        nx_draw_mode = NX_MODE_COPY;
        // Both corners are the same point; the corners are inclusive, so exactly the one byte at 9
        // * 320 + 7 must change.
        fb_sovak_fillrect(psd, 7, 9, 7, 9, 0x22);
        int changed = 0;
        for (int i = 0; i < 320 * 240; i++)
            changed += frame[i] != 0x11;
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(frame[9 * 320 + 7], 0x22);
    });
}

// A 4 x 3 picture: rows "0 1 2 3", "4 0 6 7", "8 9 0 11".
static const uint8_t picture_bits[12] = {0, 1, 2, 3, 4, 0, 6, 7, 8, 9, 0, 11};

static nx_image_hdr picture(uint32_t transparent, uint32_t compression) {
    // The picture_bits pixels as a 4 x 3 image on the engine's palette, with the given transparent
    // colour and storage flags.
    return nx_image_hdr{4, 3, 1, 8, 4, 1, compression, 256, transparent, nx_palette, picture_bits};
}

TEST_F(nanox_driver_test, images_skip_their_transparent_colour_and_may_be_stored_bottom_up) {
    gui_run(*this, [] {
        open_engine();
        uint8_t *frame = gui_frame();
        nx_id gc = nx_new_gc();
        struct {
            uint32_t transparent, compression;
            uint8_t want[12];  // screen rows of the picture at (100, 50)
        } cases[] = {
            {0, 0, {0xEE, 1, 2, 3, 4, 0xEE, 6, 7, 8, 9, 0xEE, 11}},
            {256, 0, {0, 1, 2, 3, 4, 0, 6, 7, 8, 9, 0, 11}},  // above 255: never transparent
            {NX_NO_TRANSPARENT, NX_IMAGE_BOTTOM_UP, {8, 9, 0, 11, 4, 0, 6, 7, 0, 1, 2, 3}},
        };
        for (auto &k : cases) {
            memset(frame, 0xEE, 320 * 240);
            nx_image_hdr image = picture(k.transparent, k.compression);
            fb_sovak_drawimage_window(NX_ROOT_WINDOW, gc, 100, 50, &image);
            for (int i = 0; i < 12; i++)
                EXPECT_EQ(frame[(50 + i / 4) * 320 + 100 + i % 4], k.want[i])
                    << "transparent " << k.transparent << " pixel " << i;
            // The column just right of the picture and the row just below it stay as cleared, so
            // nothing is drawn outside the 4 x 3 cells.
            EXPECT_EQ(frame[50 * 320 + 104], 0xEE);
            EXPECT_EQ(frame[53 * 320 + 100], 0xEE);
        }
        // A window of 3 x 2 at (100, 50) shows only that part of the picture.
        memset(frame, 0xEE, 320 * 240);
        nx_id w = nx_new_window(NX_ROOT_WINDOW, 100, 50, 3, 2, 0, NX_WHITE, NX_BLACK);
        nx_map_window(w);
        // Cleared again after mapping the window, so bytes that the mapping wrote are not taken
        // for the image's.
        memset(frame, 0xEE, 320 * 240);
        nx_image_hdr image = picture(NX_NO_TRANSPARENT, 0);
        fb_sovak_drawimage_window(w, gc, 0, 0, &image);
        // Picture pixel (2, 0), value 2, lands at column 102, and pixel (0, 1), value 4, lands at
        // row 51; column 103 and row 52 fall outside the 3 x 2 window.
        EXPECT_EQ(frame[50 * 320 + 102], 2);
        EXPECT_EQ(frame[51 * 320 + 100], 4);
        EXPECT_EQ(frame[50 * 320 + 103], 0xEE) << "right of the window";
        EXPECT_EQ(frame[52 * 320 + 100], 0xEE) << "below the window";
        EXPECT_EQ(gui_stream_text(2), "");
    });
}

TEST_F(nanox_driver_test, set_palette_fills_every_entry_whatever_first_and_count_say) {
    gui_run(*this, [] {
        open_engine();
        static nx_palette_entry pal[256];
        memset(pal, 0xEE, sizeof pal);
        // Asks for 5 entries from 10; all 256 entries are expected to match the device's palette,
        // with each entry's unused byte still holding 0xEE.
        fb_sovak_setpalette(psd, 10, 5, pal);
        int same = 0;
        for (int i = 0; i < 256; i++)
            same += pal[i].red == lcd_default_palette[i].red &&
                    pal[i].green == lcd_default_palette[i].green &&
                    pal[i].blue == lcd_default_palette[i].blue && pal[i].unused == 0xEE;
        EXPECT_EQ(same, 256);
    });
}

TEST_F(nanox_driver_test, close_prints_its_name_and_the_frame_stays_usable) {
    gui_run(*this, [] {
        open_engine();
        nx_close();
        EXPECT_EQ(gui_stream_text(1), "fb_sovak_close\n");
        nx_draw_mode = NX_MODE_COPY;
        fb_sovak_drawpixel(psd, 3, 4, 0x42);
        EXPECT_EQ(gui_frame()[4 * 320 + 3], 0x42);
        static nx_palette_entry pal[256];
        fb_sovak_setpalette(psd, 0, 256, pal);
        // All three channels of entry 255 at 255 sum to 765.
        EXPECT_EQ(pal[255].red + pal[255].green + pal[255].blue, 3 * 255) << "the device still answers";
        // Each round must give back what Open took; otherwise the process would run out of
        // descriptors before 50 rounds.
        for (int i = 0; i < 50; i++) {  // more than the descriptors a process may hold
            nx_close();
            ASSERT_EQ(nx_open(), 0) << "and the engine opens again, time " << i;
        }
    });
}

TEST_F(nanox_driver_test, a_broken_precondition_reports_its_line_and_draws_nothing) {
    gui_run(*this, [] {
        open_engine();
        uint8_t *frame = gui_frame();
        memset(frame, 0x11, 320 * 240);
        nx_draw_mode = NX_MODE_COPY;
        // One pixel wider than the 320-pixel screen, so at x 0 it breaks the right-edge condition,
        // and at x -1 it breaks x >= 0 first.
        static const nx_image_hdr wide = {321, 1, 1, 8, 321, 1, 0, 256, NX_NO_TRANSPARENT, nx_palette, picture_bits};
        struct {
            void (*draw)();
            const char *condition;
        } cases[] = {
            {[] { fb_sovak_drawpixel(psd, 320, 0, 1); }, "x >= 0 && x < psd->xres"},
            {[] { fb_sovak_drawpixel(psd, 0, 0, 256); }, "c < (nx_pixel)psd->ncolors"},
            {[] { fb_sovak_drawhline(psd, 5, 4, 0, 1); }, "x2 >= x1"},
            {[] { fb_sovak_drawvline(psd, 0, 0, 240, 1); }, "y2 >= 0 && y2 < psd->yres"},
            {[] { fb_sovak_fillrect(psd, 0, 3, 1, 2, 1); }, "y2 >= y1"},
            {[] { fb_sovak_drawimage(psd, 0, 0, nullptr); }, "image != nullptr"},
            {[] { fb_sovak_drawimage(psd, -1, 0, &wide); }, "x >= 0"},
            {[] { fb_sovak_drawimage(psd, 0, 0, &wide); }, "x + image->width - 1 < psd->xres"},
        };
        // Length of the error stream already checked; since each read returns the whole stream,
        // cutting this much off leaves only the newest report.
        size_t seen = 0;
        for (auto &k : cases) {
            k.draw();
            std::string err = gui_stream_text(2).substr(seen);
            seen += err.size();
            std::string want = std::string("User assertion failed: \"") + k.condition + "\", at sovak_";
            // rfind with position 0 finds want only at the start, so this checks that the report
            // begins with the prefix.
            EXPECT_EQ(err.rfind(want, 0), 0u) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
        int changed = 0;
        for (int i = 0; i < 320 * 240; i++)
            changed += frame[i] != 0x11;
        // Checked once after all the cases: not one of the refused calls may have touched the
        // frame.
        EXPECT_EQ(changed, 0);
    });
}

TEST_F(nanox_driver_test, portrait_modes_turn_what_the_engine_draws_on_the_panel) {
    gui_run(*this, [] {
        open_engine();
        uint8_t *frame = gui_frame();
        nx_id gc = nx_new_gc();
        nx_set_gc_foreground(gc, NX_BLACK);
        struct {
            int32_t mode;
            int virt_w, virt_h;
            // With (0, 0) at (0, 239) on a left screen, a drawn point (x, y) lands on panel column
            // y and row 239 - x.
            int at_x, at_y;  // where drawn point (0, 0) lands
        } cases[] = {
            {NX_PORTRAIT_LEFT, 240, 320, 0, 239},
            {NX_PORTRAIT_RIGHT, 240, 320, 319, 0},
            {NX_PORTRAIT_DOWN, 320, 240, 319, 239},
            {NX_PORTRAIT_NONE, 320, 240, 319, 239},  // 0 changes nothing
        };
        for (auto &k : cases) {
            memset(frame, 0xFF, 320 * 240);
            // The NONE case runs right after DOWN and expects DOWN's landing place, which shows
            // that mode 0 keeps the current turn.
            nx_set_portrait(k.mode);
            EXPECT_EQ(psd->xvirtres * 1000 + psd->yvirtres, k.virt_w * 1000 + k.virt_h) << k.mode;
            nx_point(NX_ROOT_WINDOW, gc, 0, 0);
            EXPECT_EQ(frame[k.at_y * 320 + k.at_x], 0) << k.mode;
        }
        // A drawn row on a left screen is a panel column.
        nx_set_portrait(NX_PORTRAIT_LEFT);
        memset(frame, 0xFF, 320 * 240);
        // Drawn x 0 to 9 on row 5 become panel rows 239 down to 230 in column 5; row 229 stays
        // 0xFF, which shows the line is exactly 10 pixels long.
        nx_line(NX_ROOT_WINDOW, gc, 0, 5, 9, 5);
        for (int y = 230; y < 240; y++)
            EXPECT_EQ(frame[y * 320 + 5], 0) << y;
        EXPECT_EQ(frame[229 * 320 + 5], 0xFF);
        EXPECT_EQ(gui_stream_text(2), "");
    });
}

TEST_F(nanox_driver_test, the_keyboard_and_mouse_drivers_say_there_is_none) {
    // Runs outside gui_run: the null drivers are called directly, with no board or engine around
    // them.
    EXPECT_EQ(sovak_kbd_null.open(), -2);
    sovak_kbd_null.close();
    uint32_t modifiers = 7, current = 7, key = 7;
    // Both outputs start at 7, so a zero sum shows that both are cleared.
    sovak_kbd_null.get_modifier_info(&modifiers, &current);
    EXPECT_EQ(modifiers + current, 0u);
    // The null driver must also accept null pointers here.
    sovak_kbd_null.get_modifier_info(nullptr, nullptr);
    EXPECT_EQ(sovak_kbd_null.read(&key, &modifiers, &current), 0);
    EXPECT_EQ(sovak_kbd_null.poll, nullptr);
    EXPECT_EQ(sovak_mouse_null.open(), -2);
    sovak_mouse_null.close();
    EXPECT_EQ(sovak_mouse_null.get_button_info(), 0);
    int scale = 0, threshold = 0, dx, dy, dz, buttons;
    sovak_mouse_null.get_default_accel(&scale, &threshold);
    // Packed as scale * 10 + threshold, so 35 means a scale of 3 and a threshold of 5.
    EXPECT_EQ(scale * 10 + threshold, 35);
    EXPECT_EQ(sovak_mouse_null.read(&dx, &dy, &dz, &buttons), 0);
    EXPECT_EQ(sovak_mouse_null.poll(), 0);
}

}  // namespace korvex
