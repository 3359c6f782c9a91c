// glyph_font.h - the instrument's seven bitmap fonts, rasterised at build time with FreeType from
// Debian's Liberation fonts (fonts-liberation2). mkfonts writes them into the firmware's font
// table; mkpicture draws text with the very same glyphs, so a picture's text looks as the
// screens' own.
//
// A font covers the codes 32 to 126 and 160 to 255 as Latin-1, and code 127 as the Greek
// capital delta; the codes 128 to 159 have no glyph (the firmware draws its default character
// there). The unit font "ArialUnit32" draws '~' as the ohm sign, '0' as the direct-current sign
// and '1' as the alternating-current sign; where the face lacks a sign the tool draws it.
//
// Two kinds of font: an em font is the face at a pixel size, with its own advances, ascent and
// descent; a cell font puts every glyph into a fixed cell (width, height, baseline) and cuts
// what lies outside.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace glyphs {

constexpr int FONT_FIRST = 32, FONT_LAST = 255;
constexpr int FONT_DELTA = 127;

struct font_face_rule {
    const char *name;       // the engine's font name
    const char *face_file;  // in the Liberation folder
    int pixel_size;         // the em in pixels
    int cell_width;         // 0: an em font
    int cell_height;
    int cell_ascent;        // baseline row of a cell font
    bool unit_signs;        // '~', '0', '1' are the ohm, DC and AC signs
};

constexpr int FONT_COUNT = 7;
extern const font_face_rule font_face_rules[FONT_COUNT];

// One glyph: width x font height pixels, row by row, 1 = ink.
struct glyph {
    bool present = false;
    int width = 0;
    std::vector<uint8_t> pixels;
    bool at(int x, int y) const { return pixels[(size_t)y * width + x] != 0; }
};

struct bitmap_font {
    std::string name;
    int height = 0;     // rows of every glyph
    int ascent = 0;     // rows above the baseline
    int max_width = 0;
    bool fixed = false; // every glyph as wide as max_width
    std::vector<glyph> glyphs;  // code c at c - FONT_FIRST
    const glyph &of(int c) const { return glyphs[(size_t)(c - FONT_FIRST)]; }
};

// The rule of the font named `name`, nullptr for none.
const font_face_rule *font_face_rule_named(const std::string &name);

// Rasterises a font from the face file in `face_dir`. false with the reason in err.
bool font_rasterise(const font_face_rule &rule, const std::string &face_dir, bitmap_font *out,
                    std::string *err);

// The drawn signs, for a glyph box of width x height with the baseline at ascent: a stroke as
// thick as the face's vertical stems (stroke pixels).
void sign_draw_dc(glyph *g, int height, int ascent, int stroke);
void sign_draw_ac(glyph *g, int height, int ascent, int stroke);

}  // namespace glyphs
