// glyph_font.cpp - the seven fonts' rules and their rasterisation with FreeType.
//
// Glyphs are rendered one bit deep with the face's hinting (FreeType's monochrome target), so
// stems fall on whole pixels as the font's designers meant for small sizes. An em font's glyph
// box is its advance wide, or wider where the ink reaches past it; ink left of the origin is
// moved onto the box. A cell font centres the advance in the cell and cuts the ink to it.
#include "glyph_font.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include <algorithm>
#include <cmath>

namespace glyphs {

const font_face_rule font_face_rules[FONT_COUNT] = {
    {"Arial", "LiberationSans-Regular.ttf", 16, 0, 0, 0, false},
    {"ArialUnit32", "LiberationSans-Regular.ttf", 32, 0, 0, 0, true},
    {"ArialDigit32", "LiberationSans-Regular.ttf", 32, 0, 0, 0, false},
    {"Terminal", "LiberationMono-Regular.ttf", 10, 6, 8, 7, false},
    {"LiberationMono", "LiberationMono-Regular.ttf", 16, 0, 0, 0, false},
    {"LiberationMono_8_16", "LiberationMono-Regular.ttf", 13, 8, 16, 12, false},
    {"Font6x9", "LiberationMono-Regular.ttf", 11, 6, 9, 8, false},
};

constexpr uint32_t OHM = 0x03A9, DELTA = 0x0394, DC_SIGN = 0x2393, AC_SIGN = 0x223F;

const font_face_rule *font_face_rule_named(const std::string &name) {
    for (const font_face_rule &s : font_face_rules)
        if (name == s.name)
            return &s;
    return nullptr;
}

// The code point a code of the font shows; 0 for none.
static uint32_t code_point(const font_face_rule &rule, int c) {
    if (c == FONT_DELTA)
        return DELTA;
    if (c > FONT_DELTA && c < 160)
        return 0;
    if (rule.unit_signs) {
        if (c == '~')
            return OHM;
        if (c == '0')
            return DC_SIGN;
        if (c == '1')
            return AC_SIGN;
    }
    return (uint32_t)c;
}

// Copies FreeType's one-bit bitmap into g with its top-left pixel at (x0, y0), cutting it to
// the box.
static void put_bitmap(glyph *g, int height, const FT_Bitmap &bm, int x0, int y0) {
    for (unsigned r = 0; r < bm.rows; r++)
        for (unsigned c = 0; c < bm.width; c++) {
            int x = x0 + (int)c, y = y0 + (int)r;
            if (x < 0 || y < 0 || x >= g->width || y >= height)
                continue;
            const uint8_t *row = bm.buffer + (ptrdiff_t)r * bm.pitch;
            if (row[c / 8] & (0x80 >> (c % 8)))
                g->pixels[(size_t)y * g->width + x] = 1;
        }
}

// The width of the face's vertical stem ('l' in a sans face, 'I' in a mono one), in pixels.
static int stem_width(FT_Face face) {
    if (FT_Load_Char(face, 'l', FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        return 1;
    const FT_Bitmap &bm = face->glyph->bitmap;
    int best = 1;
    for (unsigned r = 0; r < bm.rows; r++) {
        int run = 0;
        for (unsigned c = 0; c < bm.width; c++)
            run += (bm.buffer[(ptrdiff_t)r * bm.pitch + c / 8] & (0x80 >> (c % 8))) != 0;
        best = std::max(best, run);
    }
    return best;
}

static bool render_glyph(FT_Face face, const font_face_rule &rule, const bitmap_font &font, int c,
                         glyph *g, std::string *err) {
    uint32_t cp = code_point(rule, c);
    if (cp == 0)
        return true;
    FT_UInt index = FT_Get_Char_Index(face, cp);
    bool drawn = index == 0 && (cp == DC_SIGN || cp == AC_SIGN);
    if (index == 0 && !drawn)
        return true;  // the face has no such character: no glyph
    // The signs the tool draws take the box of a digit.
    FT_UInt box_index = drawn ? FT_Get_Char_Index(face, '0') : index;
    if (FT_Load_Glyph(face, box_index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
        *err = "cannot render code " + std::to_string(c);
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    int advance = (int)(slot->advance.x >> 6);
    g->present = true;
    if (font.fixed) {
        g->width = font.max_width;
    } else {
        int left = std::max(0, slot->bitmap_left);
        g->width = std::max(advance, left + (int)slot->bitmap.width);
    }
    g->pixels.assign((size_t)g->width * font.height, 0);
    if (drawn) {
        int stroke = std::max(1, stem_width(face));
        if (cp == DC_SIGN)
            sign_draw_dc(g, font.height, font.ascent, stroke);
        else
            sign_draw_ac(g, font.height, font.ascent, stroke);
        return true;
    }
    int x0 = font.fixed ? slot->bitmap_left + (font.max_width - advance) / 2
                        : std::max(0, slot->bitmap_left);
    put_bitmap(g, font.height, slot->bitmap, x0, font.ascent - slot->bitmap_top);
    return true;
}

bool font_rasterise(const font_face_rule &rule, const std::string &face_dir, bitmap_font *out,
                    std::string *err) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) {
        *err = "FreeType does not start";
        return false;
    }
    FT_Face face;
    std::string path = face_dir + "/" + rule.face_file;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, rule.pixel_size) != 0) {
        *err = "cannot open the face " + path;
        FT_Done_FreeType(lib);
        return false;
    }
    bitmap_font font;
    font.name = rule.name;
    font.fixed = rule.cell_width > 0;
    if (font.fixed) {
        font.height = rule.cell_height;
        font.ascent = rule.cell_ascent;
        font.max_width = rule.cell_width;
    } else {
        font.ascent = (int)((face->size->metrics.ascender + 63) >> 6);
        font.height = font.ascent + (int)((-face->size->metrics.descender + 63) >> 6);
    }
    font.glyphs.resize(FONT_LAST - FONT_FIRST + 1);
    bool ok = true;
    for (int c = FONT_FIRST; c <= FONT_LAST && ok; c++)
        ok = render_glyph(face, rule, font, c, &font.glyphs[(size_t)(c - FONT_FIRST)], err);
    if (!font.fixed)
        for (const glyph &g : font.glyphs)
            font.max_width = std::max(font.max_width, g.width);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    if (ok)
        *out = std::move(font);
    return ok;
}

}  // namespace glyphs
