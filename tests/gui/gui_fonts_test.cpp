// The font table mkfonts makes: the seven fonts by name with their cells, the codes each covers,
// the delta at 127 and the unit font's signs.
#include <gtest/gtest.h>
#include <cstring>
#include <initializer_list>
#include <string>
#include "gui/gui_fonts.h"

namespace korvex {

// Walks gui_font_table up to the null pointer that ends it and returns the first font whose name
// matches, or nullptr when none does.
static const nx_font_desc *font(const char *name) {
    for (int i = 0; gui_font_table[i]; i++)
        if (strcmp(gui_font_table[i]->name, name) == 0)
            return gui_font_table[i];
    return nullptr;
}

// A proportional font has a widths array indexed from first_char, and a fixed font has none, so
// every code takes max_width. c is not bounds-checked, so it must lie between first_char and
// first_char + char_count - 1.
static int width_of(const nx_font_desc *f, int c) {
    return f->widths ? f->widths[c - f->first_char] : f->max_width;
}

// The bytes of a glyph, for comparing two glyphs of the same font.
static std::string glyph(const nx_font_desc *f, int c) {
    // stride is the bytes in one glyph row, the width rounded up to whole bytes: a width of 10
    // gives 2 and a width of 6 gives 1.
    int i = c - f->first_char, stride = (width_of(f, c) + 7) / 8;
    // Without an offsets table, glyphs sit in equal cells of height rows of whole max_width bytes.
    // In Terminal (8 high, 6 wide, first_char 32), 'A' (65) is index 33 and starts at byte 33 * 8
    // * 1 = 264.
    uint32_t at = f->offsets ? f->offsets[i] : (uint32_t)i * f->height * ((f->max_width + 7) / 8);
    return std::string((const char *)f->bits + at, (size_t)(stride * f->height));
}

TEST(gui_fonts, the_table_holds_the_seven_fonts_with_their_cells) {
    struct {
        const char *name;
        int height, max_width;  // max_width 0: proportional, not checked
        bool fixed;
    } cases[] = {{"Arial", 19, 0, false},         {"ArialUnit32", 36, 0, false},
                 {"ArialDigit32", 36, 0, false},  {"Terminal", 8, 6, true},
                 {"LiberationMono", 19, 10, true}, {"LiberationMono_8_16", 16, 8, true},
                 {"Font6x9", 9, 6, true}};
    // Counts the fonts before the table's terminating null pointer.
    int count = 0;
    while (gui_font_table[count])
        count++;
    EXPECT_EQ(count, 7);
    for (auto &k : cases) {
        const nx_font_desc *f = font(k.name);
        ASSERT_NE(f, nullptr) << k.name;
        EXPECT_EQ(f->height, k.height) << k.name;
        EXPECT_EQ(f->widths == nullptr, k.fixed) << k.name;
        if (k.max_width) {
            EXPECT_EQ(f->max_width, k.max_width) << k.name;
        }
        EXPECT_LT(f->ascent, f->height) << k.name;
        // Packs first_char and char_count into one number, so 32224 means every font starts at
        // code 32 and has 224 codes, up to 255.
        EXPECT_EQ(f->first_char * 1000 + f->char_count, 32224) << k.name;
        EXPECT_EQ(f->default_char, '?') << k.name;
        for (int c : {(int)'A', (int)'z', (int)'0', 127, 0xE9, 0xDF, 0xB5, 0xB0})  // e acute, sharp s, micro, degree
            EXPECT_GT(width_of(f, c), 0) << k.name << " code " << c;
        // Proportional fonts give codes 128 to 159 a width of 0. Fixed fonts have no widths array,
        // so for them the bytes of 0x85 must instead equal those of the default '?'.
        if (!k.fixed)
            EXPECT_EQ(width_of(f, 0x85), 0) << k.name << ": codes 128 to 159 have no glyph";
        else
            EXPECT_EQ(glyph(f, 0x85), glyph(f, '?')) << k.name << ": drawn as the default";
    }
}

TEST(gui_fonts, the_unit_font_draws_ohm_dc_and_ac_where_the_digit_font_has_tilde_0_and_1) {
    const nx_font_desc *unit = font("ArialUnit32"), *digit = font("ArialDigit32");
    ASSERT_TRUE(unit && digit);
    // glyph takes each font's own width, so a glyph of another width also counts as different.
    for (int c : {(int)'~', (int)'0', (int)'1'}) {
        EXPECT_NE(glyph(unit, c), glyph(digit, c)) << (char)c;
        // A glyph of all zero bytes would draw nothing, so at least one set byte is required.
        EXPECT_NE(glyph(unit, c).find_first_not_of('\0'), std::string::npos) << (char)c << " has ink";
    }
    for (int c : {(int)'2', (int)'V', (int)'A', 127})
        EXPECT_EQ(glyph(unit, c), glyph(digit, c)) << (char)c << ": the same face otherwise";
    EXPECT_NE(glyph(unit, 127), glyph(unit, 'A')) << "the delta is no A";
}

}  // namespace korvex
