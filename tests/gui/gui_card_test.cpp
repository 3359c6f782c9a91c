// The test card: texts in all six fonts and the default one (with the ohm, DC, AC and delta
// signs), lines, fills, inversion, a caret, BMP files of 8 bits (bottom-up), 4 bits (top-down)
// and 1 bit (named .bmh) made by mkpicture, and an in-memory image with a transparent colour.
// The panel must match tests/gui/golden/test_card.png, and the text probe must find every text
// where it was drawn. KORVEX_UPDATE_GOLDEN=1 writes the panel as the new golden picture instead
// of comparing (look at it before committing it).
#include <cstdlib>
#include <cstring>
#include "gui/gui_graphics.h"
#include "gui_test_util.h"
#include "png_read.h"
#include "test_temp_dir.h"

namespace korvex {

extern const nx_image_hdr gui_card_image;

using gui_card_test = gui_fixture;

// A text of the card: widget font, engine font, place, ink as the panel shows it.
struct card_text {
    const char *widget_font, *font, *text;
    int x, y;
    uint32_t ink;
};

// Drawn by draw_card (the first ones directly; "Invert" is inverted afterwards, the "2" under
// the caret too), found by the probe.
static const card_text card_texts[] = {
    {"Arial_6x12", "Arial", "Korvex test card", 4, 0, 0xFFFFFF},
    {"Arial_6x12", "Arial", "Arial 16: R\x7fU = 25 V", 4, 22, 0},
    {"Arial_Unit_32", "ArialUnit32", "k~ V0 A1 \x7f", 4, 42, 0},
    {"Arial_Digit_32", "ArialDigit32", "230.5", 200, 42, 0},
    {"Terminal_6x8", "Terminal", "Terminal 6x8: 12:05 \x7fT", 4, 80, 0},
    {"Liberation_Mono_16", "LiberationMono", "Mono 16 \x7fV%", 4, 90, 0},
    {"Liberation_Mono_8x16", "LiberationMono_8_16", "Mono 8x16 \x7fI", 4, 110, 0},
    {"Font_8x16", "", "Font 8x16 \x7f", 4, 128, 0},
    {"Terminal_6x8", "Terminal", "INV", 14, 214, 0xFFFFFF},
    {"Arial_6x12", "Arial", "Invert", 74, 209, 0xFFFFFF},
    {"Font_8x16", "", "1", 140, 210, 0},
    {"Font_8x16", "", "2", 148, 210, 0xFFFFFF},
    {"Font_8x16", "", ":05", 156, 210, 0},
};
constexpr int CARD_DIRECT_TEXTS = 9;  // drawn as they show; the rest come from other drawing

// Texts inside the pictures, as mkpicture drew them (picture place plus text place).
static const card_text picture_texts[] = {
    {nullptr, "Arial", "8 bit", 4 + 9, 150 + 11, 0},
    {nullptr, "Arial", "4 bit", 76 + 10, 150 + 11, 0},
    {nullptr, "LiberationMono_8_16", "1 bit", 148 + 4, 150 + 4, 0},
    {nullptr, "Terminal", "RAM", 266 + 15, 152 + 16, 0},
};

static void draw_texts() {
    gui_fill_black(0, 0, 319, 19);
    gui_fill_black(4, 200, 60, 236);
    for (int i = 0; i < CARD_DIRECT_TEXTS; i++) {
        const card_text &t = card_texts[i];
        gui_set_font(t.widget_font);
        gui_set_inverse_text(t.ink == 0xFFFFFF ? 1 : 0);
        gui_draw_text(t.text, t.x, t.y);
    }
    gui_set_inverse_text(0);
    gui_set_font("Arial_6x12");
    gui_draw_text("Invert", 74, 209);
    gui_invert_rect(70, 200, 130, 236);
    gui_set_font("Font_8x16");
    gui_draw_text("12:05", 140, 210);
    gui_caret(148, 210, 8);
    gui_set_font("Font_8x16");
}

static void draw_shapes() {
    gui_hline(146, 0, 319);
    gui_vline(250, 146, 239);
    gui_set_line_colour(0xFF0000);
    gui_hline(196, 0, 249);
    gui_set_line_colour(NX_BLACK);
    gui_set_point_colour(0x0000FF);
    for (int x = 140; x < 240; x += 4)
        gui_point(x, 232);
    gui_fill_black(258, 146, 319, 199);
    gui_fill_white(260, 148, 317, 197);
    gui_invert_rect(260, 148, 317, 197);  // the white box turns black again...
    gui_invert_rect(262, 150, 315, 195);  // ...but for a white inner box
    gui_set_point_colour(NX_BLACK);
}

static void draw_pictures() {
    static const char *files[3][2] = {{GUI_CARD_DIR "/card8.bmp", "/mnt/card8.bmp"},
                                      {GUI_CARD_DIR "/card4.bmp", "/mnt/card4.bmp"},
                                      {GUI_CARD_DIR "/card1.bmh", "/mnt/card1.bmh"}};
    for (auto &f : files) {
        std::string bytes = gui_host_file(f[0]);
        ASSERT_FALSE(bytes.empty()) << f[0];
        gui_put_file(f[1], bytes);
    }
    gui_image image = {};
    EXPECT_EQ(gui_draw_bmp_file("/mnt/card8.bmp", &image, 4, 150), 0);
    EXPECT_EQ(gui_draw_bmp_file("/mnt/card4.bmp", &image, 76, 150), 0);
    EXPECT_EQ(gui_draw_bmp_file("/mnt/card1.bmh", &image, 148, 150), 0);
    gui_set_point_colour(0x808080);
    for (int y = 152; y < 192; y++)
        for (int x = 266; x < 314; x++)
            gui_point(x, y);
    gui_image in_memory = {48, 40, "", &gui_card_image};
    gui_draw_image(266, 152, &in_memory, 0);
}

TEST_F(gui_card_test, the_test_card_matches_its_golden_picture_and_every_text_is_found) {
    gui_run(*this, [] {
        gui_streams_open();
        gui_init_graphics();
        ASSERT_TRUE(gui_gfx.initialised);
        draw_texts();
        draw_shapes();
        draw_pictures();
        EXPECT_EQ(gui_stream_text(2), "") << "nothing reported";

        gui_probe_picture shot = gui_screen();
        for (const card_text &t : card_texts)
            EXPECT_TRUE(gui_probe_text(shot, t.font, t.text, t.x, t.y, t.ink)) << gui_probe_why();
        for (const card_text &t : picture_texts)
            EXPECT_TRUE(gui_probe_text(shot, t.font, t.text, t.x, t.y, t.ink)) << gui_probe_why();
        int x, y;
        EXPECT_TRUE(gui_probe_find(shot, "ArialDigit32", "230.5", 0, &x, &y));
        EXPECT_EQ(x * 1000 + y, 200042);
        EXPECT_FALSE(gui_probe_find(shot, "ArialDigit32", "230.6", 0, &x, &y));

        test_temp_dir dir("gui_card");
        std::string path = dir.path + "/test_card.png";
        ASSERT_EQ(gui_screenshot(path), "");
        std::string golden = std::string(GUI_GOLDEN_DIR) + "/test_card.png";
        if (getenv("KORVEX_UPDATE_GOLDEN")) {
            ASSERT_EQ(gui_screenshot(golden), "");
            return;
        }
        png_image want = png_read(gui_host_file(golden)), got = png_read(gui_host_file(path));
        ASSERT_EQ(want.error, "") << golden;
        ASSERT_EQ(got.error, "");
        ASSERT_EQ(got.width * 1000 + got.height, want.width * 1000 + want.height);
        int differ = 0, first = -1;
        for (size_t i = 0; i < got.rgb.size(); i += 3)
            if (memcmp(&got.rgb[i], &want.rgb[i], 3) != 0 && differ++ == 0)
                first = (int)(i / 3);
        EXPECT_EQ(differ, 0) << "first at (" << first % 320 << ", " << first / 320 << ")";
    });
}

static uint32_t le(const std::string &b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v << 8 | (uint8_t)b[at + (size_t)i];
    return v;
}

TEST(mkpicture_test, bmp_files_have_the_headers_their_depth_and_order_call_for) {
    struct {
        const char *name;
        uint32_t bpp, colours;
        int32_t height;
    } cases[] = {{"card8.bmp", 8, 256, 40}, {"card4.bmp", 4, 16, -40}, {"card1.bmh", 1, 2, 40}};
    for (auto &k : cases) {
        std::string b = gui_host_file(std::string(GUI_CARD_DIR) + "/" + k.name);
        ASSERT_GE(b.size(), 54u) << k.name;
        uint32_t row = (64 * k.bpp + 31) / 32 * 4;
        EXPECT_EQ(b.substr(0, 2), "BM");
        EXPECT_EQ(le(b, 2, 4), b.size()) << k.name;
        EXPECT_EQ(le(b, 10, 4), 54 + 4 * k.colours) << k.name;
        EXPECT_EQ(le(b, 14, 4), 40u);
        EXPECT_EQ(le(b, 18, 4), 64u);
        EXPECT_EQ((int32_t)le(b, 22, 4), k.height) << k.name;
        EXPECT_EQ(le(b, 26, 2) * 100 + le(b, 28, 2), 100 + k.bpp) << k.name;
        EXPECT_EQ(le(b, 30, 4), 0u);
        EXPECT_EQ(le(b, 46, 4), k.colours) << k.name;
        EXPECT_EQ(b.size(), 54 + 4 * k.colours + row * 40) << k.name;
    }
    EXPECT_EQ(gui_card_image.width * 1000 + gui_card_image.height, 48040);
    EXPECT_EQ(gui_card_image.bpp * 1000 + gui_card_image.pitch, 8048);
    EXPECT_EQ(gui_card_image.transparent, 255u) << "white, the panel's entry 255";
    EXPECT_EQ(gui_card_image.bits[0], 249) << "the red frame";
}

}  // namespace korvex
