// gui_probe.cpp - the text probe: the text rendered from the glyph tables, compared cell by
// cell with a screenshot.
#include "gui_probe.h"
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include "gui/gui_fonts.h"
#include "nanox_driver.h"

namespace korvex {

static std::string s_why;

// The font record of an engine font name; null for an unknown name.
static const nx_font_desc *probe_font(const char *name) {
    if (!name || !*name)
        return nx_default_font();
    for (int i = 0; gui_font_table[i]; i++)
        if (strcmp(gui_font_table[i]->name, name) == 0)
            return gui_font_table[i];
    return nullptr;
}

// The glyph a code is drawn with (the default character for a code the font lacks): its index,
// -1 for none; and its width.
static int probe_glyph(const nx_font_desc *f, unsigned char c, int *width) {
    for (unsigned code : {(unsigned)c, (unsigned)f->default_char}) {
        if (code < f->first_char || code >= (unsigned)f->first_char + f->char_count)
            continue;
        int i = (int)(code - f->first_char);
        *width = f->widths ? f->widths[i] : f->max_width;
        if (*width > 0)
            return i;
    }
    *width = 0;
    return -1;
}

static bool probe_bit(const nx_font_desc *f, int glyph, int width, int x, int y) {
    int stride = (width + 7) / 8;
    uint32_t at = f->offsets ? f->offsets[glyph] : (uint32_t)glyph * f->height * ((f->max_width + 7) / 8);
    return f->bits[at + (uint32_t)(y * stride + x / 8)] & (0x80 >> (x % 8));
}

static int probe_width(const nx_font_desc *f, const char *text) {
    int width = 0;
    for (const char *p = text; *p; p++) {
        int w;
        probe_glyph(f, (unsigned char)*p, &w);
        width += w;
    }
    return width;
}

void gui_probe_size(const char *font, const char *text, int *width, int *height) {
    const nx_font_desc *f = probe_font(font);
    *width = f ? probe_width(f, text) : -1;
    *height = f ? f->height : -1;
}

static uint32_t probe_pixel(const gui_probe_picture &shot, int x, int y) {
    const uint8_t *p = shot.rgb + 3 * ((size_t)y * shot.width + x);
    return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
}

// Compares the text at (x, y); with `explain`, keeps the reason of a mismatch.
static bool probe_at(const gui_probe_picture &shot, const nx_font_desc *f, const char *text, int x,
                     int y, uint32_t ink, bool explain) {
    if (x < 0 || y < 0 || x + probe_width(f, text) > shot.width || y + f->height > shot.height) {
        if (explain)
            s_why = "the text's cells leave the picture";
        return false;
    }
    for (const char *p = text; *p; p++) {
        int w, glyph = probe_glyph(f, (unsigned char)*p, &w);
        for (int gy = 0; glyph >= 0 && gy < f->height; gy++)
            for (int gx = 0; gx < w; gx++) {
                bool set = probe_bit(f, glyph, w, gx, gy);
                uint32_t shown = probe_pixel(shot, x + gx, y + gy);
                if (set == (shown == ink))
                    continue;
                if (explain) {
                    char line[160];
                    ::snprintf(line, sizeof line, "'%c' at (%d, %d): pixel (%d, %d) shows 0x%06x, %s 0x%06x",
                             *p, x, y, x + gx, y + gy, shown, set ? "the glyph sets" : "the glyph leaves clear of",
                             ink);
                    s_why = line;
                }
                return false;
            }
        x += w;
    }
    return true;
}

bool gui_probe_text(const gui_probe_picture &shot, const char *font, const char *text, int x,
                    int y, uint32_t ink) {
    const nx_font_desc *f = probe_font(font);
    if (!f) {
        s_why = std::string("no font \"") + font + "\"";
        return false;
    }
    s_why.clear();
    return probe_at(shot, f, text, x, y, ink, true);
}

// The first pixel the text sets, relative to the top left corner of its first cell, in *x and
// *y; false when it sets none (blanks only).
static bool probe_first_set(const nx_font_desc *f, const char *text, int *x, int *y) {
    for (int cell = 0; *text; text++) {
        int w, glyph = probe_glyph(f, (unsigned char)*text, &w);
        for (int gy = 0; glyph >= 0 && gy < f->height; gy++)
            for (int gx = 0; gx < w; gx++)
                if (probe_bit(f, glyph, w, gx, gy)) {
                    *x = cell + gx;
                    *y = gy;
                    return true;
                }
        cell += w;
    }
    return false;
}

// A place is compared whole only where the text's first set pixel shows the ink: screenshots
// are searched many times a second while a test waits for a screen.
bool gui_probe_find(const gui_probe_picture &shot, const char *font, const char *text,
                    uint32_t ink, int *x, int *y) {
    const nx_font_desc *f = probe_font(font);
    if (!f)
        return false;
    int width = probe_width(f, text), set_x = 0, set_y = 0;
    bool sets = probe_first_set(f, text, &set_x, &set_y);
    for (int py = 0; py + f->height <= shot.height; py++)
        for (int px = 0; px + width <= shot.width; px++)
            if ((!sets || probe_pixel(shot, px + set_x, py + set_y) == ink) &&
                probe_at(shot, f, text, px, py, ink, false)) {
                *x = px;
                *y = py;
                return true;
            }
    return false;
}

static gui_probe_picture probe_picture(const png_image &shot) {
    return gui_probe_picture{shot.rgb.data(), shot.width, shot.height};
}

bool gui_probe_text(const png_image &shot, const char *font, const char *text, int x, int y,
                    uint32_t ink) {
    return gui_probe_text(probe_picture(shot), font, text, x, y, ink);
}

bool gui_probe_find(const png_image &shot, const char *font, const char *text, uint32_t ink,
                    int *x, int *y) {
    return gui_probe_find(probe_picture(shot), font, text, ink, x, y);
}

std::string gui_probe_why() { return s_why; }

}  // namespace korvex
