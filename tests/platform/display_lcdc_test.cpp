// The LCD controller and panel: registers, the frame through the palette while lit, a dark
// panel otherwise, and the screenshot as a PNG file.
#include <cstring>
#include "display_test_util.h"
#include "png.h"

using display_lcdc = board_fixture;

// Static, so it starts zero-filled and stays in place while the panel model reads it through the
// address given to lcdc_show.
static uint8_t s_frame[PANEL_WIDTH * PANEL_HEIGHT];

TEST_F(display_lcdc, registers_keep_what_the_driver_writes_and_dma_reset_clears_itself) {
    struct {
        // Each register reads back what was written, except DMACON, where the written 2 reads back
        // as 0.
        uint32_t addr, value, reads;
    } cases[] = {
        {LCDC_DMAFRMCFG, 0x7F004B00, 0x7F004B00}, {LCDC + 0x800, 6u << 12, 6u << 12},
        {LCDC_LCDCON2, 0x80008062, 0x80008062},   {LCDC + 0x808, 0x08021204, 0x08021204},
        {LCDC + 0x80C, 0x01601D43, 0x01601D43},   {LCDC_LCDFRMCFG, 0x27E000EF, 0x27E000EF},
        {LCDC + 0x814, 0xFF, 0xFF},               {LCDC + 0x818, 0, 0},
        {LCDC_PWRCON, 0x0C, 0x0C},                {LCDC_DMACON, 2, 0},
        {LCDC_CONTRAST_CTR, 0x0B, 0x0B},          {LCDC_CONTRAST_VAL, 0x87, 0x87},
        {LCDC_PALETTE + 4 * 255, 0x7FFF, 0x7FFF}, {LCDC_PALETTE + 4, 0x0010, 0x0010},
    };
    for (auto &c : cases) {
        hw_write32(c.addr, c.value);
        EXPECT_EQ(hw_read32(c.addr), c.reads) << std::hex << c.addr;
    }
    // IDR can only be written; the next test shows that a read of it is refused.
    hw_write32(LCDC_IDR, 0xFFFFFFFF);  // accepted, write only
}

TEST_F(display_lcdc, registers_outside_the_modelled_set_fail_loudly) {
    // Non-strict, so each bad access is reported on stderr instead of stopping the test.
    bus_set_strict(false);
    testing::internal::CaptureStderr();
    hw_read32(LCDC + 0x004);  // DMABADDR2: not used on this board
    // A 16-bit write to a register the other tests write as 32 bits, then a read of write-only
    // IDR.
    hw_write16(LCDC_DMACON, 1);
    hw_read32(LCDC_IDR);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("lcdc"), std::string::npos) << err;
}

TEST_F(display_lcdc, the_panel_is_lit_only_with_power_dma_and_backlight_on) {
    // The first case is lit, and each other case changes one of the four values from it, so every
    // value is shown to be needed. The last case leaves CONTRAST_VAL at 0, which is why the
    // backlight reads 0 after the loop.
    struct {
        uint32_t pwrcon, dmacon, ctr, val;
        bool lit;
    } cases[] = {
        {0x0D, 1, 0x0B, 135, true}, {0x0C, 1, 0x0B, 135, false}, {0x0D, 0, 0x0B, 135, false},
        {0x0D, 1, 0x00, 135, false}, {0x0D, 1, 0x0B, 0, false},
    };
    for (auto &c : cases) {
        hw_write32(LCDC_PWRCON, c.pwrcon);
        hw_write32(LCDC_DMACON, c.dmacon);
        hw_write32(LCDC_CONTRAST_CTR, c.ctr);
        hw_write32(LCDC_CONTRAST_VAL, c.val);
        EXPECT_EQ(lcdc_is_lit(), c.lit) << c.pwrcon << " " << c.dmacon << " " << c.ctr;
    }
    EXPECT_EQ(lcdc_backlight(), 0u);
    hw_write32(LCDC_CONTRAST_VAL, 147);
    EXPECT_EQ(lcdc_backlight(), 147u);
}

TEST_F(display_lcdc, the_panel_shows_the_frame_through_the_palette) {
    // Palette entries are 15-bit colours with red in the low five bits, green in the next five and
    // blue above them, so 0x001F, 0x03E0 and 0x7C00 are full red, green and blue.
    hw_write32(LCDC_PALETTE + 4 * 1, 0x001F);          // red
    hw_write32(LCDC_PALETTE + 4 * 2, 0x03E0);          // green
    hw_write32(LCDC_PALETTE + 4 * 3, 0x7C00);          // blue
    hw_write32(LCDC_PALETTE + 4 * 4, 0x0010);          // {128, 0, 0} as the driver loads it
    memset(s_frame, 0, sizeof s_frame);
    s_frame[0] = 1;
    s_frame[319] = 2;
    s_frame[320 * 239] = 3;
    // Frame indices are y * 320 + x: 319 is (319, 0), 320 * 239 is (0, 239), and 320 * 100 + 50 is
    // (50, 100).
    s_frame[320 * 100 + 50] = 4;
    lcdc_show(s_frame, 135);
    static uint8_t rgb[PANEL_WIDTH * PANEL_HEIGHT * 3];
    char err[128] = "";
    ASSERT_EQ(lcdc_render(rgb, err, sizeof err), 0) << err;
    auto px = [&](int x, int y) {
        const uint8_t *p = rgb + 3 * (y * PANEL_WIDTH + x);
        // Packs the rendered R, G and B bytes as 0xRRGGBB.
        return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
    };
    EXPECT_EQ(px(0, 0), 0xFF0000u);
    EXPECT_EQ(px(319, 0), 0x00FF00u);
    EXPECT_EQ(px(0, 239), 0x0000FFu);
    // Red 16 of 31 renders as 0x84, that is 132, the same as 16 << 3 | 16 >> 2; full red, 31,
    // gives 255 the same way.
    EXPECT_EQ(px(50, 100), 0x840000u);
    // Pixels left at 0 use palette entry 0, which this test does not write, and they render black.
    EXPECT_EQ(px(1, 1), 0x000000u);
}

TEST_F(display_lcdc, a_screenshot_is_a_png_of_the_panel_and_dark_when_the_panel_is_off) {
    // Entry 7 is white and every pixel is 7, so the lit picture is white throughout.
    hw_write32(LCDC_PALETTE + 4 * 7, 0x7FFF);
    memset(s_frame, 7, sizeof s_frame);
    lcdc_show(s_frame, 135);
    char err[128] = "";
    ASSERT_EQ(lcdc_screenshot(path("lit.png").c_str(), err, sizeof err), 0) << err;
    hw_write32(LCDC_PWRCON, 0x0C);  // the driver's power-off
    // The same frame after power-off has to come out black as a dark panel, not as the frame.
    ASSERT_EQ(lcdc_screenshot(path("off.png").c_str(), err, sizeof err), 0) << err;
    png_image lit = png_read(read_file(path("lit.png")));
    png_image off = png_read(read_file(path("off.png")));
    ASSERT_EQ(lit.error, "");
    ASSERT_EQ(off.error, "");
    EXPECT_EQ(lit.width, 320);
    EXPECT_EQ(lit.height, 240);
    EXPECT_EQ(lit.pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(lit.pixel(319, 239), 0xFFFFFFu);
    EXPECT_EQ(off.pixel(160, 120), 0x000000u);
    EXPECT_EQ(off.pixel(319, 239), 0x000000u);
    // Deflated: a panel of one colour is a few hundred bytes, not the 230 KB of its pixels.
    EXPECT_LT(read_file(path("lit.png")).size(), 2048u);
}

TEST_F(display_lcdc, a_frame_the_panel_cannot_show_gives_an_error_not_a_picture) {
    char err[160];
    static uint8_t rgb[PANEL_WIDTH * PANEL_HEIGHT * 3];
    // lcdc_show takes only the address; the frame is read at render time, which is where the
    // failure shows.
    lcdc_show((const uint8_t *)(uintptr_t)0x00001000, 135);  // nothing mapped there
    err[0] = 0;
    EXPECT_EQ(lcdc_render(rgb, err, sizeof err), -1);
    EXPECT_NE(strstr(err, "cannot be read"), nullptr) << err;
    lcdc_show(s_frame, 135);
    hw_write32(LCDC_LCDCON2, 0x80008082);  // 16 bits a pixel
    err[0] = 0;
    EXPECT_EQ(lcdc_render(rgb, err, sizeof err), -1);
    EXPECT_NE(strstr(err, "pixel size 4"), nullptr) << err;
    // A screenshot of the same unrenderable panel fails too and leaves no file; read_file gives an
    // empty string for a missing file.
    EXPECT_EQ(lcdc_screenshot(path("no.png").c_str(), err, sizeof err), -1);
    EXPECT_EQ(read_file(path("no.png")), "") << "no file for a failed screenshot";
    hw_write32(LCDC_PALETTE + 4 * 3, 0x03E0);
    memset(s_frame, 3, sizeof s_frame);
    lcdc_show(s_frame, 135);
    // The failed renders leave nothing behind: a readable frame renders again.
    EXPECT_EQ(lcdc_render(rgb, err, sizeof err), 0) << "a frame that can be read, after one that could not";
    // Index N*3 - 2 is the green byte of the last pixel, 0xFF from palette entry 3 set to 0x03E0.
    EXPECT_EQ(rgb[PANEL_WIDTH * PANEL_HEIGHT * 3 - 2], 0xFF) << "green to the last pixel";
}

TEST_F(display_lcdc, a_screenshot_into_a_missing_folder_fails_and_leaves_nothing_behind) {
    lcdc_show(s_frame, 135);
    char err[160] = "";
    // The folder does not exist, so the screenshot returns -1 and its error names the failed
    // write.
    EXPECT_EQ(lcdc_screenshot(path("nowhere/x.png").c_str(), err, sizeof err), -1);
    EXPECT_NE(strstr(err, "cannot write"), nullptr) << err;
}
