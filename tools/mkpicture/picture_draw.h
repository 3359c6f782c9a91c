// picture_draw.h - drawing on a picture being made: texts in the instrument's fonts and simple
// shapes, as mkpicture's steps and as the layouts of mklocale.
//
// What cannot be drawn (an unknown font, colour or option, a character the fonts lack, bad
// numbers) throws picture::error with the reason; each program reports it its own way.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>
#include "glyph_font.h"
#include "picture.h"

namespace picture {

struct error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The pen of the steps: its ink, its font and the folder of the Liberation faces.
struct pen {
    uint32_t ink = 0x000000;
    std::string font = "Arial";
    std::string faces = "/usr/share/fonts/truetype/liberation2";
    bool strict = false;  // a text step whose cells leave the canvas throws instead of cutting
};

// The font named `name`, rasterised once per program.
const glyphs::bitmap_font &font_named(const std::string &name, const std::string &faces);

// The firmware's character codes of a UTF-8 text: Latin-1, and the Greek capital delta as
// code 127. A byte that starts no valid sequence is taken as it is; any other character
// throws.
std::string codes(const std::string &utf8);

// Width in pixels of a text of character codes; a code the font lacks counts as '?', as the
// firmware draws it.
int text_width(const glyphs::bitmap_font &f, const std::string &text);
// A text of character codes, the top left corner of its first cell at (x, y).
void draw_text(canvas &c, const glyphs::bitmap_font &f, int x, int y, const std::string &text,
               uint32_t ink);

// A colour by name (black, white, red, green, blue, yellow, grey) or as #RRGGBB.
uint32_t colour_named(const std::string &s);

// Applies one step (its option name and value) to the canvas: --colour, --font, --faces,
// --text, --centre, --fill, --frame, --line, --polygon, --circle, --pie (mkpicture.cpp lists
// them). false for a name that is not a step.
bool apply_step(canvas &c, pen &p, const std::string &option, const std::string &value);

}  // namespace picture
