// lcd0: the controller after load, the backlight, palette, double buffering, transfers and
// their bounds.
#include <cstring>
#include "bus.h"
#include "display_test_util.h"
#include "drivers/lcd/dev_lcd.h"

namespace korvex {

using lcd_test = display_fixture;

// Base address of the controller registers; lcdc reads the 32-bit register at an offset from it.
constexpr uint32_t LCDC = 0x00600000;
static uint32_t lcdc(uint32_t off) { return hw_read32(LCDC + off); }

// The panel as shown, as 0xRRGGBB at (x, y).
static uint32_t shown_pixel(int x, int y) {
    // Static, so the large RGB image is not on the task's stack; each call renders the whole panel
    // again.
    static uint8_t rgb[PANEL_WIDTH * PANEL_HEIGHT * 3];
    char err[128];
    if (lcdc_render(rgb, err, sizeof err) < 0)
        return 0xDEADu;
    const uint8_t *p = rgb + 3 * (y * PANEL_WIDTH + x);
    // Three bytes per pixel in row order, packed as red in bits 16-23, green in 8-15 and blue in
    // 0-7.
    return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
}

TEST_F(lcd_test, after_load_the_controller_shows_a_blank_frame_with_the_documented_settings) {
    display_run(*this, [] {
        struct {
            uint32_t off, value;
        } regs[] = {{0x018, 0x7F004B00}, {0x01C, 1},          {0x800, 6u << 12},
                    {0x804, 0x80008062}, {0x808, 0x08021204}, {0x80C, 0x01601D43},
                    {0x810, 0x27E000EF}, {0x814, 0xFF},       {0x818, 0},
                    {0x83C, 0x0D},       {0x840, 0x0B},       {0x844, 135}};
        for (auto &r : regs)
            EXPECT_EQ(lcdc(r.off), r.value) << std::hex << r.off;
        // Palette entries are 32-bit words from offset 0xC00, one per index.
        EXPECT_EQ(lcdc(0xC00 + 4 * 255), 0x7FFFu) << "white";
        // Each 8-bit component keeps its top 5 bits and the first lands in bits 0-4: 128 >> 3 = 16
        // = 0x0010, and 255 >> 3 = 31 = 0x001F for red below.
        EXPECT_EQ(lcdc(0xC00 + 4 * 1), 0x0010u) << "{128, 0, 0}";
        EXPECT_EQ(lcdc(0xC00 + 4 * 249), 0x001Fu) << "red";
        int fd = dopen("/dev/lcd0", OPEN_WRITE);
        ASSERT_GE(fd, 0);
        uint8_t *frame = display_frame(fd);
        // Register 0x000 holds the address of the displayed frame.
        EXPECT_EQ(lcdc(0x000), (uint32_t)(uintptr_t)frame);
        EXPECT_EQ((uintptr_t)frame % 512, 0u);
        EXPECT_TRUE(lcdc_is_lit());
        // At load the displayed frame is blank and index 0 renders as black.
        EXPECT_EQ(shown_pixel(160, 120), 0u);
        EXPECT_TRUE(pio_level(PIO_B, 5));  // PB6 is the serial line's too: not checked here
        int contrast = 0, lum = 0;
        dioctl(fd, LCD_GET_CONTRAST, (intptr_t)&contrast);
        dioctl(fd, LCD_GET_LUMINOSITY, (intptr_t)&lum);
        EXPECT_EQ(contrast, 70);
        EXPECT_EQ(lum, 96);
    });
}

TEST_F(lcd_test, luminosity_sets_the_backlight_register_and_contrast_is_only_stored) {
    display_run(*this, [] {
        int fd = dopen("/dev/lcd0", OPEN_WRITE);
        struct {
            int level;
            uint32_t reg;
        } cases[] = {{100, 147}, {96, 140}, {50, 73}, {1, 0}, {0, 0}, {-5, 0}};
        for (auto &c : cases) {
            EXPECT_EQ(dioctl(fd, LCD_SET_LUMINOSITY, c.level), 0);
            EXPECT_EQ(lcdc(0x844), c.reg) << c.level;
        }
        // Set to 50 first so the refused level 150 can be seen leaving 73 in place.
        dioctl(fd, LCD_SET_LUMINOSITY, 50);
        EXPECT_EQ(dioctl(fd, LCD_SET_LUMINOSITY, 150), 0);
        EXPECT_EQ(lcdc(0x844), 73u) << "above 100 changes nothing";
        int lum = 0;
        dioctl(fd, LCD_GET_LUMINOSITY, (intptr_t)&lum);
        // Although the register kept 73, the stored level became 150 and is reported back.
        EXPECT_EQ(lum, 150);
        dioctl(fd, LCD_SET_LUMINOSITY, 96);
        // LCD_DIM writes 0 to the backlight register but keeps the stored level, so LCD_APPLY then
        // writes the value for 96 again, 140.
        EXPECT_EQ(dioctl(fd, LCD_DIM), 0);
        EXPECT_EQ(lcdc(0x844), 0u);
        EXPECT_EQ(dioctl(fd, LCD_APPLY), 0);
        EXPECT_EQ(lcdc(0x844), 140u);
        EXPECT_EQ(dioctl(fd, LCD_SET_CONTRAST, 75), 0);
        int contrast = 0;
        dioctl(fd, LCD_GET_CONTRAST, (intptr_t)&contrast);
        EXPECT_EQ(contrast, 75);
        // Contrast changes the stored value only, and the backlight register stays 140.
        EXPECT_EQ(lcdc(0x844), 140u);
        // 33 is not a known request.
        EXPECT_EQ(dioctl(fd, 33), -1);
        EXPECT_EQ(dioctl(fd, LCD_GET_CONTRAST, 0), -1) << "a null pointer is refused";
    });
}

TEST_F(lcd_test, a_palette_is_loaded_as_15_bit_colours_and_its_table_given_back) {
    display_run(*this, [] {
        int fd = dopen("/dev/lcd0", OPEN_WRITE);
        static lcd_colour table[256];
        table[3] = {255, 255, 255, 0};
        table[4] = {128, 0, 0, 0};
        table[5] = {0, 0, 255, 0};
        int n = 0;
        const lcd_colour *got = nullptr;
        // LCD_GET_PALETTE returns the entry count and a pointer to the table in use, the built-in
        // one until a table is set.
        dioctl(fd, LCD_GET_PALETTE, (intptr_t)&n, (intptr_t)&got);
        EXPECT_EQ(n, 256);
        EXPECT_EQ(got, lcd_default_palette);
        EXPECT_EQ(dioctl(fd, LCD_SET_PALETTE, (intptr_t)table), 0);
        EXPECT_EQ(lcdc(0xC00 + 4 * 3), 0x7FFFu);
        EXPECT_EQ(lcdc(0xC00 + 4 * 4), 0x0010u);
        // The third component goes to bits 10-14: 31 << 10 = 0x7C00.
        EXPECT_EQ(lcdc(0xC00 + 4 * 5), 0x7C00u);
        dioctl(fd, LCD_GET_PALETTE, (intptr_t)&n, (intptr_t)&got);
        // The driver hands back the caller's own table pointer, which is why the table here is
        // static.
        EXPECT_EQ(got, table);
    });
}

TEST_F(lcd_test, writes_show_only_after_a_refresh_and_clear_exchanges_the_buffers) {
    display_run(*this, [] {
        int fd = dopen("/dev/lcd0", OPEN_WRITE);
        uint8_t *first = display_frame(fd);
        // 76800 bytes is one full 8-bit frame of 320 by 240, as FB_GET_INFO reports below.
        static uint8_t image[76800];
        memset(image, 249, sizeof image);  // red
        EXPECT_EQ(dwrite(fd, image, sizeof image), 76800);
        EXPECT_EQ(shown_pixel(10, 10), 0u) << "the drawing buffer is not shown";
        // LCD_REFRESH puts the drawing buffer on the panel.
        EXPECT_EQ(dioctl(fd, LCD_REFRESH), 0);
        EXPECT_EQ(shown_pixel(10, 10), 0xFF0000u);
        EXPECT_EQ(shown_pixel(319, 239), 0xFF0000u);
        EXPECT_EQ(dioctl(fd, LCD_CLEAR), 0);
        EXPECT_NE(display_frame(fd), first) << "the other buffer is displayed";
        EXPECT_EQ(shown_pixel(10, 10), 0u) << "the cleared buffer is shown";
        EXPECT_EQ(first[0], 249) << "an address handed out names a fixed buffer";
        EXPECT_EQ(dioctl(fd, LCD_CLEAR), 0);
        EXPECT_EQ(display_frame(fd), first);
        EXPECT_EQ(first[0], 0) << "both buffers are blank after two clears";
        // After the second clear the controller points at the first buffer again.
        EXPECT_EQ(lcdc(0x000), (uint32_t)(uintptr_t)first);
    });
}

TEST_F(lcd_test, transfers_stop_at_the_frames_end_and_seeks_never_leave_it) {
    display_run(*this, [] {
        int fd = dopen("/dev/lcd0", OPEN_WRITE);
        uint8_t ten[10] = {};
        // Whence 0 sets the position absolutely, and 1 moves it from the current one.
        EXPECT_EQ(dlseek(fd, 76795, 0), 76795);
        // Only 76800 - 76795 = 5 bytes remain before the frame's end.
        EXPECT_EQ(dwrite(fd, ten, 10), 5);
        EXPECT_EQ(dwrite(fd, ten, 10), 0) << "at the end: nothing";
        EXPECT_EQ(dlseek(fd, 100000, 0), 100000) << "beyond the end is allowed";
        EXPECT_EQ(dwrite(fd, ten, 10), 0) << "and moves nothing";
        EXPECT_EQ(dlseek(fd, -1, 0), -1) << "before the frame is refused";
        EXPECT_EQ(dlseek(fd, 0, 1), 100000) << "the position stays";
        EXPECT_EQ(dlseek(fd, 5, 0), 5);
        // 5 - 6 = -1 is refused.
        EXPECT_EQ(dlseek(fd, -6, 1), -1);
        EXPECT_EQ(dlseek(fd, -6, 2), -1);
        // The largest signed 32-bit position is accepted; the next seek checks that moving on from
        // it fails.
        EXPECT_EQ(dlseek(fd, 0x7FFFFFFF, 0), 0x7FFFFFFF);
        EXPECT_EQ(dlseek(fd, 1, 1), -1) << "no wrap past the largest position";
        EXPECT_EQ(dwrite(fd, ten, 10), 0);
    });
}

TEST_F(lcd_test, opens_for_reading_fail_and_only_the_first_writer_starts_at_the_top) {
    display_run(*this, [] {
        // Any open asking for reading is refused; only write opens succeed.
        EXPECT_EQ(dopen("/dev/lcd0", OPEN_READ | OPEN_WRITE), -1);
        int a = dopen("/dev/lcd0", OPEN_WRITE);
        dlseek(a, 1000, 0);
        int b = dopen("/dev/lcd0", OPEN_WRITE);
        ASSERT_GE(b, 0);
        EXPECT_EQ(dlseek(a, 0, 1), 1000);
        // Each descriptor keeps its own position: b starts at 0 while a keeps 1000.
        EXPECT_EQ(dlseek(b, 0, 1), 0);
    });
}

TEST_F(lcd_test, the_screen_description_names_the_displayed_buffer) {
    display_run(*this, [] {
        int fd = dopen("/dev/lcd0", OPEN_WRITE);
        display_desc d{};
        // Fills the caller's display_desc; a null pointer is refused at the end.
        EXPECT_EQ(dioctl(fd, FB_GET_INFO, (intptr_t)&d, 7), 0);
        EXPECT_EQ(d.width, 320u);
        EXPECT_EQ(d.height, 240u);
        EXPECT_EQ(d.depth, 8);
        EXPECT_EQ(d.line_length, 320u);
        EXPECT_EQ(d.frame, display_frame(fd));
        EXPECT_EQ(d.frame_size, 0u);
        EXPECT_EQ(d.palette_entries, 256u);
        EXPECT_EQ(d.lower_entry, -1);
        EXPECT_EQ(dioctl(fd, FB_GET_INFO, 0), -1);
    });
}

TEST_F(lcd_test, off_darkens_the_panel_for_good) {
    display_run(*this, [] {
        int fd = dopen("/dev/lcd0", OPEN_WRITE);
        // LCD_OFF clears the lit state and changes registers 0x840, 0x83C and 0x01C from their
        // load values 0x0B, 0x0D and 1.
        EXPECT_EQ(dioctl(fd, LCD_OFF), 0);
        EXPECT_FALSE(lcdc_is_lit());
        EXPECT_EQ(lcdc(0x840), 0u);
        EXPECT_EQ(lcdc(0x83C), 0x0Cu);
        EXPECT_EQ(lcdc(0x01C), 0u);
        // A later luminosity request is accepted, but the panel stays dark.
        dioctl(fd, LCD_SET_LUMINOSITY, 100);
        EXPECT_FALSE(lcdc_is_lit()) << "nothing switches it on again";
    });
}

}  // namespace korvex
