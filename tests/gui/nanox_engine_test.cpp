// The graphics engine's stand-in on the LCD screen driver: BMP files of every depth and order,
// bad BMP files, texts and their metrics, windows and clipping, lines and colours.
#include <algorithm>
#include <cstring>
#include "gui_test_util.h"
#include "nanox/sovak_screen_fb.h"

namespace korvex {

using nanox_engine_test = gui_fixture;

// Colours of palette entries 0 to 3 in the test BMP files, so a pixel's index in this table names
// the colour that its stored pixel should show on screen.
static const uint32_t four_colours[4] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00};

// Every test in this file calls this first: it opens the streams, installs the LCD frame-buffer
// driver with null keyboard and mouse drivers, opens the engine expecting 0 and returns a new
// graphics context.
static nx_id open_engine_with_gc() {
    gui_streams_open();
    nx_set_drivers(&sovak_screen_fb, &sovak_kbd_null, &sovak_mouse_null);
    EXPECT_EQ(nx_open(), 0);
    return nx_new_gc();
}

// The colours of `count` frame pixels of row y from x, as indices into four_colours (-1: other).
static std::vector<int> colours_at(int x, int y, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; i++) {
        // The frame holds 320 bytes per row, one palette byte per pixel.
        uint8_t p = gui_frame()[y * 320 + x + i];
        // The search runs from index 3 down to 0, so a frame byte that matches none of the four
        // colours' pixels ends at -1. If two colours shared a pixel, the higher index would win.
        // Example: red maps to 249, so a frame byte of 249 gives 2.
        int k = 3;
        while (k >= 0 && nx_find_colour(four_colours[k]) != p)
            k--;
        v.push_back(k);
    }
    return v;
}

// 1, 4 and 8 bits, bottom-up and top-down, named .bmp or .bmh: each drawn at (10, 20) shows
// screen row 0 as "white black green red" and row 1 as "black red green white" (8 and 4 bits),
// or "black x4 white x4" and "white x4 black x4" (1 bit).
TEST_F(nanox_engine_test, bmp_files_of_every_depth_and_row_order_draw_their_pixels) {
    gui_run(*this, [] {
        nx_id gc = open_engine_with_gc();
        struct {
            const char *path;
            int32_t width, height;
            int bpp;
            std::string rows;
            std::vector<int> row0, row1;
        } cases[] = {
            {"/mnt/p8.bmp", 4, 2, 8, std::string("\0\2\3\1" "\1\0\3\2", 8), {1, 0, 3, 2}, {0, 2, 3, 1}},
            {"/mnt/p8d.bmh", 4, -2, 8, std::string("\1\0\3\2" "\0\2\3\1", 8), {1, 0, 3, 2}, {0, 2, 3, 1}},
            {"/mnt/p4.bmp", 4, -2, 4, std::string("\x10\x32\0\0" "\x02\x31\0\0", 8), {1, 0, 3, 2}, {0, 2, 3, 1}},
            {"/mnt/p4u.bmp", 4, 2, 4, std::string("\x02\x31\0\0" "\x10\x32\0\0", 8), {1, 0, 3, 2}, {0, 2, 3, 1}},
            {"/mnt/p1.bmh", 8, 2, 1, std::string("\xF0\0\0\0" "\x0F\0\0\0", 8), {0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 0, 0, 0}},
            {"/mnt/p1d.bmp", 8, -2, 1, std::string("\x0F\0\0\0" "\xF0\0\0\0", 8), {0, 0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 0, 0, 0}},
        };
        // A positive height stores the rows bottom-up and a negative one top-down, as the BMP
        // format defines. Cases with swapped byte rows and opposite signs therefore expect the
        // same screen rows. The .bmh names are still drawn, so the engine does not go by the
        // extension.
        for (auto &k : cases) {
            // The 0x11 fill marks undrawn pixels. The checks after drawing expect it just right of
            // the image and just below it.
            memset(gui_frame(), 0x11, 320 * 240);
            // A 1-bit file carries a 2-entry palette; the others carry 4 entries.
            gui_put_file(k.path, gui_bmp_bytes(k.width, k.height, k.bpp, four_colours, k.bpp == 1 ? 2 : 4, k.rows));
            // The drawn height is the magnitude of the stored one, so each file is drawn at its
            // stored size, with no scaling.
            int32_t h = k.height < 0 ? -k.height : k.height;
            nx_draw_image_from_file(NX_ROOT_WINDOW, gc, 10, 20, k.width, h, k.path);
            EXPECT_EQ(colours_at(10, 20, k.width), k.row0) << k.path;
            EXPECT_EQ(colours_at(10, 21, k.width), k.row1) << k.path;
            // This is the pixel just past the last column of row 20.
            EXPECT_EQ(gui_frame()[20 * 320 + 10 + k.width], 0x11) << k.path;
            // Row 22 lies just below the image's two rows.
            EXPECT_EQ(gui_frame()[22 * 320 + 10], 0x11) << k.path;
        }
        // None of the valid files wrote anything to the error stream.
        EXPECT_EQ(gui_stream_text(2), "");
    });
}

TEST_F(nanox_engine_test, a_bmp_drawn_at_another_size_takes_the_nearest_stored_pixel) {
    gui_run(*this, [] {
        nx_id gc = open_engine_with_gc();
        // These are the same bytes as p8.bmp, stored bottom-up, so the stored top row is {1, 0, 3,
        // 2} and the bottom row is {0, 2, 3, 1}.
        gui_put_file("/mnt/p.bmp", gui_bmp_bytes(4, 2, 8, four_colours, 4, std::string("\0\2\3\1" "\1\0\3\2", 8)));
        nx_draw_image_from_file(NX_ROOT_WINDOW, gc, 0, 0, 8, 4, "/mnt/p.bmp");
        // The expected rows match stored column x * 4 / 8, rounded down: screen columns 4 and 5
        // both show stored column 2. Screen rows 0 and 1 repeat the stored top row, and rows 2 and
        // 3 repeat the bottom row.
        std::vector<int> top = {1, 1, 0, 0, 3, 3, 2, 2}, bottom = {0, 0, 2, 2, 3, 3, 1, 1};
        EXPECT_EQ(colours_at(0, 0, 8), top);
        EXPECT_EQ(colours_at(0, 1, 8), top);
        EXPECT_EQ(colours_at(0, 2, 8), bottom);
        EXPECT_EQ(colours_at(0, 3, 8), bottom);
    });
}

// A good 4 x 2, 8-bit file, then spoiled one way or another.
static std::string good_bmp() {
    // Each bad-file case below starts from a copy of this and spoils one field.
    return gui_bmp_bytes(4, 2, 8, four_colours, 4, std::string("\0\2\3\1" "\1\0\3\2", 8));
}

// Writes v little-endian at byte offset `at`, the order BMP header fields use. The string must
// already reach at + 4, because operator[] does not grow it.
static void put_le32(std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
        s[at + i] = (char)(v >> (8 * i));
}

TEST_F(nanox_engine_test, a_bad_bmp_file_draws_nothing_and_is_reported_once) {
    gui_run(*this, [] {
        nx_id gc = open_engine_with_gc();
        // Each case changes one little-endian field of the standard headers: the pixel offset at
        // 10, the information-header size at 14, the width at 18, the bit count at 28, the
        // compression at 30 or the colours used at 46. The last case puts the pixel offset near
        // the top of the signed 32-bit range, and that must still be reported as past the end.
        struct {
            std::string bytes;
            const char *reason;
        } cases[] = {
            {good_bmp().substr(0, 30), "file too short"},
            {"", "not a BMP picture"},
            {"XM" + good_bmp().substr(2), "not a BMP picture"},
            {[] { std::string b = good_bmp(); b[28] = 24; return b; }(), "unsupported depth"},
            {[] { std::string b = good_bmp(); put_le32(b, 30, 1); return b; }(), "unsupported compression"},
            {[] { std::string b = good_bmp(); put_le32(b, 14, 12); return b; }(), "unknown information header"},
            {[] { std::string b = good_bmp(); put_le32(b, 18, 0); return b; }(), "unsupported size"},
            {[] { std::string b = good_bmp(); put_le32(b, 46, 257); return b; }(), "palette too large"},
            // no count: all 256 entries of 8 bits, where the file holds 4 (its pixels fit)
            {[] { std::string b = good_bmp(); put_le32(b, 10, 54); put_le32(b, 46, 0); return b; }(),
             "palette past the end of the file"},
            {good_bmp().substr(0, good_bmp().size() - 1), "pixels past the end of the file"},
            {[] { std::string b = good_bmp(); put_le32(b, 10, 0x7FFFFFF0); return b; }(), "pixels past the end of the file"},
        };
        // seen counts the error-stream bytes already checked. Each case therefore compares only
        // its own new text, and a second report line for one file would fail the equality.
        size_t seen = 0;
        for (auto &k : cases) {
            // Refilled before every case, so that any pixel a failed load drew would show.
            memset(gui_frame(), 0x11, 320 * 240);
            gui_put_file("/mnt/bad.bmp", k.bytes);
            nx_draw_image_from_file(NX_ROOT_WINDOW, gc, 0, 0, 4, 2, "/mnt/bad.bmp");
            std::string err = gui_stream_text(2).substr(seen);
            seen += err.size();
            EXPECT_EQ(err, std::string("cannot draw /mnt/bad.bmp: ") + k.reason + "\n");
            uint8_t *f = gui_frame();
            EXPECT_TRUE(std::all_of(f, f + 320 * 240, [](uint8_t b) { return b == 0x11; })) << k.reason;
        }
        // A file that does not exist gives its own reason.
        nx_draw_image_from_file(NX_ROOT_WINDOW, gc, 0, 0, 4, 2, "/mnt/none.bmp");
        EXPECT_EQ(gui_stream_text(2).substr(seen), "cannot draw /mnt/none.bmp: cannot open it\n");
    });
}

// Makes a context with a size-16 font and background drawing turned off, so the 0xFF fill around
// the text stays for the probe.
static nx_id text_gc(const char *font) {
    nx_id gc = nx_new_gc();
    nx_set_gc_font(gc, nx_create_font(font, 16));
    nx_set_gc_use_background(gc, false);
    return gc;
}

TEST_F(nanox_engine_test, text_is_measured_and_placed_by_its_top_baseline_or_bottom) {
    gui_run(*this, [] {
        open_engine_with_gc();
        nx_id gc = text_gc("Arial");
        nx_gc_info gi;
        ASSERT_TRUE(nx_get_gc_info(gc, &gi));
        nx_font_info fi;
        ASSERT_TRUE(nx_get_font_info(gi.font, &fi));
        int w, h, base;
        // A length of -1 measures the whole string. The width is the sum of the per-character
        // widths; the height and baseline are the font's.
        nx_get_gc_text_size(gc, "Hi", -1, NX_TEXT_BASELINE, &w, &h, &base);
        EXPECT_EQ(w, fi.widths['H'] + fi.widths['i']);
        EXPECT_EQ(h, fi.height);
        EXPECT_EQ(base, fi.baseline);
        // A length of 1 measures only 'H'.
        nx_get_gc_text_size(gc, "Hi", 1, NX_TEXT_BASELINE, &w, &h, &base);
        EXPECT_EQ(w, fi.widths['H']);
        // Each flag says which part of the text y gives, so y is chosen to put the text's top at
        // 30 every time. Example: with a baseline of 13, the baseline case passes y = 43.
        struct {
            uint32_t flags;
            int y;
        } cases[] = {{NX_TEXT_TOP, 30}, {NX_TEXT_BASELINE, 30 + fi.baseline}, {NX_TEXT_BOTTOM, 30 + fi.height}};
        for (auto &k : cases) {
            memset(gui_frame(), 0xFF, 320 * 240);
            nx_text(NX_ROOT_WINDOW, gc, 10, k.y, "Hi", -1, k.flags);
            EXPECT_TRUE(gui_probe_text(gui_screen(), "Arial", "Hi", 10, 30)) << k.flags << ": " << gui_probe_why();
        }
    });
}

TEST_F(nanox_engine_test, missing_characters_draw_the_default_one_and_127_is_the_delta) {
    gui_run(*this, [] {
        open_engine_with_gc();
        nx_id arial = text_gc("Arial"), system = text_gc("no such font");
        nx_font_info fi;
        nx_gc_info gi;
        nx_get_gc_info(system, &gi);
        nx_get_font_info(gi.font, &fi);
        // This is two checks in one number: a maximum width of 8 and a height of 16.
        EXPECT_EQ(fi.max_width * 100 + fi.height, 816) << "an unknown name gives the default font";
        EXPECT_TRUE(fi.fixed);
        memset(gui_frame(), 0xFF, 320 * 240);
        // 0x85 has no Arial glyph and is expected to draw as '?'.
        nx_text(NX_ROOT_WINDOW, arial, 10, 10, "a\x85z", -1, NX_TEXT_TOP);
        // The default font draws code 127 with a glyph of its own, which the probe tells apart
        // from code 126.
        nx_text(NX_ROOT_WINDOW, system, 10, 40, "U\x7f", -1, NX_TEXT_TOP);
        gui_probe_picture shot = gui_screen();
        EXPECT_TRUE(gui_probe_text(shot, "Arial", "a?z", 10, 10)) << gui_probe_why();
        EXPECT_TRUE(gui_probe_text(shot, "", "U\x7f", 10, 40)) << gui_probe_why();
        EXPECT_FALSE(gui_probe_text(shot, "", "U\x7e", 10, 40));
        // The delta of the default font is no house sign: its middle row is open, the house's full.
        const nx_font_desc *f = nx_default_font();
        // The font bits hold 16 one-byte rows per character, starting from code 32, so these index
        // rows 11 and 2 of character 127.
        EXPECT_EQ(f->bits[(127 - 32) * 16 + 11], 0xfe);
        EXPECT_EQ(f->bits[(127 - 32) * 16 + 2], 0x10);
    });
}

TEST_F(nanox_engine_test, drawing_is_clipped_to_a_shown_window) {
    gui_run(*this, [] {
        nx_id gc = open_engine_with_gc();
        nx_set_gc_foreground(gc, NX_BLACK);
        // The parent sits at screen (10, 10), measures 100 x 100, has no border and is not mapped
        // yet.
        nx_id parent = nx_new_window(NX_ROOT_WINDOW, 10, 10, 100, 100, 0, NX_WHITE, NX_BLACK);
        // The child sits at (20, 30) inside the parent, so its inside spans screen (30, 40) to
        // (49, 49). Its 2-pixel border lies outside that, from (28, 38) to (51, 51).
        nx_id child = nx_new_window(parent, 20, 30, 20, 10, 2, NX_WHITE, NX_BLACK);
        uint8_t *f = gui_frame();
        memset(f, 0x11, 320 * 240);
        nx_map_window(child);
        nx_fill_rect(child, gc, 0, 0, 5, 5);
        EXPECT_EQ(f[40 * 320 + 30], 0x11) << "a child of an unmapped window shows nothing";
        nx_map_window(parent);
        EXPECT_EQ(f[10 * 320 + 10], 255) << "mapping clears to the background";
        EXPECT_EQ(f[38 * 320 + 28], 0) << "the child's border";
        EXPECT_EQ(f[40 * 320 + 30], 255);
        // The rectangle is larger than the child and is clipped to the child's inside, leaving the
        // border as it was.
        nx_fill_rect(child, gc, -5, -5, 100, 100);
        EXPECT_EQ(f[40 * 320 + 30], 0);
        EXPECT_EQ(f[49 * 320 + 49], 0) << "the child's last pixel";
        EXPECT_EQ(f[52 * 320 + 40], 255) << "below the child and its border";
        EXPECT_EQ(f[40 * 320 + 52], 255) << "right of the child and its border";
        nx_clear_area(child, 0, 0, 20, 10);
        EXPECT_EQ(f[40 * 320 + 30], 255);
        // In parent coordinates, (0, 0) to (3, 3) lands on screen (10, 10) to (13, 13).
        nx_line(parent, gc, 0, 0, 3, 3);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(f[(10 + i) * 320 + 10 + i], 0) << "both ends of a line are drawn";
        EXPECT_EQ(f[14 * 320 + 14], 255);
        // The line starts at parent x 99, which is screen x 109 and the parent's last column, and
        // runs past the parent's right edge.
        nx_line(parent, gc, 99, 50, 150, 50);
        EXPECT_EQ(f[60 * 320 + 109], 0);
        EXPECT_EQ(f[60 * 320 + 110], 0x11) << "outside the parent";
        // The corner window at parent (90, 90) would cover screen (100, 100) to (119, 119), but
        // the parent ends at 109.
        nx_id corner = nx_new_window(parent, 90, 90, 20, 20, 0, NX_WHITE, NX_BLACK);
        nx_map_window(corner);
        nx_fill_rect(corner, gc, 0, 0, 20, 20);
        EXPECT_EQ(f[109 * 320 + 109], 0);
        EXPECT_EQ(f[110 * 320 + 109], 0x11) << "a child is clipped to its parent";
        EXPECT_EQ(f[109 * 320 + 110], 0x11);
        EXPECT_EQ(gui_stream_text(2), "") << "the driver never sees a point off the panel";
    });
}

TEST_F(nanox_engine_test, colours_become_the_nearest_palette_entry) {
    gui_run(*this, [] {
        open_engine_with_gc();
        struct {
            nx_colour colour;
            nx_pixel want;
        } cases[] = {{0x000000, 0}, {0xFFFFFF, 255}, {0xFF0000, 249}, {0xFE0101, 249},
                     {0x0000FF, 252}, {0xC0C0C0, 7}, {0x808080, 248}};
        for (auto &k : cases)
            EXPECT_EQ(nx_find_colour(k.colour), k.want) << std::hex << k.colour;
    });
}

}  // namespace korvex
