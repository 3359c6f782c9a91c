// nx_font.cpp - fonts: the screen driver's built-in fonts by name, their glyphs and metrics.
//
// A font id names a slot that points at a font record of the driver (or at the engine's
// default font) and keeps the attributes set on it. Id 0 is the default font wherever a
// context takes a font.
#include <cstring>
#include "nx_internal.h"

namespace korvex {

static const nx_font *nx_font_of(nx_id id) {
    if (!nx_state.open || id < 1 || id > NX_FONT_MAX || !nx_state.fonts[id - 1].used)
        return nullptr;
    return &nx_state.fonts[id - 1];
}

static const nx_font_desc *nx_font_desc_of(nx_id id) {
    const nx_font *f = nx_font_of(id);
    return f ? f->desc : nx_default_font();
}

const nx_font_desc *nx_gc_font(const nx_gc *gc) { return nx_font_desc_of(gc->font); }

static const nx_font_desc *nx_builtin_font(const char *name) {
    const nx_font_desc *const *table = nx_state.psd->builtin_fonts;
    for (int i = 0; name && table && table[i]; i++)
        if (strcmp(table[i]->name, name) == 0)
            return table[i];
    return nx_default_font();
}

nx_id nx_create_font(const char *name, int) {
    if (!nx_state.open)
        return 0;
    for (int i = 0; i < NX_FONT_MAX; i++) {
        nx_font &f = nx_state.fonts[i];
        if (f.used)
            continue;
        f.used = true;
        f.desc = nx_builtin_font(name);
        f.attributes = 0;
        return i + 1;
    }
    return 0;
}

void nx_set_font_attr(nx_id font, uint32_t set, uint32_t clear) {
    if (!nx_font_of(font))
        return;
    nx_font &f = nx_state.fonts[font - 1];
    f.attributes = (f.attributes & ~clear) | set;
}

// The index of the glyph a character code is drawn with, or -1 when neither the code nor the
// default character has one.
static int nx_glyph_index(const nx_font_desc *font, unsigned c) {
    const unsigned codes[2] = {c, font->default_char};
    for (unsigned code : codes) {
        if (code < font->first_char || code >= (unsigned)font->first_char + font->char_count)
            continue;
        unsigned i = code - font->first_char;
        if (!font->widths || font->widths[i] > 0)
            return (int)i;
    }
    return -1;
}

nx_glyph nx_font_glyph(const nx_font_desc *font, unsigned char c) {
    int i = nx_glyph_index(font, c);
    if (i < 0)
        return nx_glyph{nullptr, 0, 0};
    int32_t width = font->widths ? font->widths[i] : font->max_width;
    int32_t stride = (width + 7) / 8;
    uint32_t offset = font->offsets ? font->offsets[i]
                                    : (uint32_t)i * font->height * ((font->max_width + 7) / 8);
    return nx_glyph{font->bits + offset, width, stride};
}

bool nx_get_font_info(nx_id font, nx_font_info *info) {
    if (!nx_state.open)
        return false;
    const nx_font_desc *d = nx_font_desc_of(font);
    const nx_font *f = nx_font_of(font);
    info->font = font;
    info->max_width = d->max_width;
    info->height = d->height;
    info->baseline = d->ascent;
    info->fixed = d->widths == nullptr;
    info->attributes = f ? f->attributes : 0;
    for (int c = 0; c < 256; c++)
        info->widths[c] = (uint8_t)nx_font_glyph(d, (unsigned char)c).width;
    return true;
}

static int nx_text_length(const char *text, int count) {
    if (!text)
        return 0;
    return count < 0 ? (int)strlen(text) : count;
}

void nx_get_gc_text_size(nx_id gc, const char *text, int count, uint32_t, int *width,
                         int *height, int *base) {
    *width = *height = *base = 0;
    const nx_gc *g = nx_gc_of(gc);
    if (!g)
        return;
    const nx_font_desc *font = nx_gc_font(g);
    int n = nx_text_length(text, count);
    for (int i = 0; i < n; i++)
        *width += nx_font_glyph(font, (unsigned char)text[i]).width;
    *height = font->height;
    *base = font->ascent;
}

// The runs of set pixels in one row of a glyph up to 32 pixels wide, drawn as rows of pixel c
// from x; the row's bytes are taken as one word, its leftmost pixel in the top bit.
static void nx_glyph_row32(const uint8_t *bits, int stride, int x, int y, nx_pixel c) {
    uint32_t m = 0;
    for (int i = 0; i < 4; i++)
        m = m << 8 | (i < stride ? bits[i] : 0);
    int col = 0;
    while (m) {
        int skip = __builtin_clz(m);
        m <<= skip;
        col += skip;
        int run = ~m ? __builtin_clz(~m) : 32;
        nx_hline_clipped(nx_state.psd, x + col, x + col + run - 1, y, c);
        col += run;
        m = run < 32 ? m << run : 0;
    }
}

// The same for a row of any width, pixel by pixel.
static void nx_glyph_row(const uint8_t *bits, int width, int x, int y, nx_pixel c) {
    for (int col = 0; col < width;) {
        if (!(bits[col / 8] & (0x80 >> (col % 8)))) {
            col++;
            continue;
        }
        int start = col;
        while (col < width && (bits[col / 8] & (0x80 >> (col % 8))))
            col++;
        nx_hline_clipped(nx_state.psd, x + start, x + col - 1, y, c);
    }
}

// Draws one glyph with its top left corner at (x, y): its set pixels as runs of pixel c, its
// cell first filled with background b when there is one.
static void nx_glyph_draw(const nx_font_desc *font, const nx_glyph &g, int x, int y, nx_pixel c,
                          const nx_pixel *b) {
    if (b)
        nx_fill_clipped(x, y, x + g.width - 1, y + font->height - 1, *b);
    for (int row = 0; row < font->height; row++) {
        const uint8_t *bits = g.bits + row * g.stride;
        if (g.width <= 32)
            nx_glyph_row32(bits, g.stride, x, y + row, c);
        else
            nx_glyph_row(bits, g.width, x, y + row, c);
    }
}

void nx_text(nx_id drawable, nx_id gc, int x, int y, const char *text, int count, uint32_t flags) {
    nx_drawable d;
    if (nx_prepare_drawing(drawable, gc, &d) != NX_DRAW_WINDOW)
        return;
    const nx_gc *g = nx_gc_of(gc);
    const nx_font_desc *font = nx_gc_font(g);
    int top = d.y + y;
    if (flags & NX_TEXT_BOTTOM)
        top -= font->height;
    else if (!(flags & NX_TEXT_TOP))
        top -= font->ascent;
    nx_pixel c = nx_find_colour(g->foreground);
    int n = nx_text_length(text, count);
    int left = d.x + x;
    for (int i = 0; i < n; i++) {
        nx_glyph glyph = nx_font_glyph(font, (unsigned char)text[i]);
        if (glyph.bits)
            nx_glyph_draw(font, glyph, left, top, c, g->use_background ? &nx_draw_background : nullptr);
        left += glyph.width;
    }
}

}  // namespace korvex
