// glyph_signs.cpp - the direct- and alternating-current signs, drawn where the face has none.
//
// Both sit on the middle of the capitals, a sixth of the box in from each side. DC: a solid bar
// above a bar of three dashes. AC: one period of a sine wave, traced with a round pen.
#include <algorithm>
#include <cmath>
#include "glyph_font.h"

namespace glyphs {

static void ink(glyph *g, int height, int x, int y) {
    if (x >= 0 && y >= 0 && x < g->width && y < height)
        g->pixels[(size_t)y * g->width + x] = 1;
}

static void bar(glyph *g, int height, int x1, int x2, int y, int stroke) {
    for (int r = y; r < y + stroke; r++)
        for (int x = x1; x <= x2; x++)
            ink(g, height, x, r);
}

// The row of the capitals' middle: caps are about seven tenths of the ascent high.
static int sign_middle(int ascent) { return ascent - ascent * 7 / 20; }

void sign_draw_dc(glyph *g, int height, int ascent, int stroke) {
    int left = g->width / 6, right = g->width - 1 - g->width / 6;
    int gap = std::max(2, stroke);
    int mid = sign_middle(ascent);
    int top = mid - gap / 2 - stroke, low = mid + (gap + 1) / 2;
    bar(g, height, left, right, top, stroke);
    int span = right - left + 1, dash = std::max(1, (span - 2 * stroke) / 3);
    int space = (span - 3 * dash) / 2;
    for (int k = 0; k < 3; k++) {
        int x1 = left + k * (dash + space);
        bar(g, height, x1, std::min(right, x1 + dash - 1), low, stroke);
    }
}

void sign_draw_ac(glyph *g, int height, int ascent, int stroke) {
    int left = g->width / 6, right = g->width - 1 - g->width / 6;
    double amplitude = std::max(1.0, ascent * 0.16);
    double r = stroke / 2.0;
    int mid = sign_middle(ascent);
    const double pi = 3.14159265358979323846;
    for (int step = 0; step <= 400; step++) {
        double t = step / 400.0;
        double cx = left + t * (right - left), cy = mid - amplitude * std::sin(2 * pi * t);
        for (int y = (int)std::floor(cy - r); y <= (int)std::ceil(cy + r); y++)
            for (int x = (int)std::floor(cx - r); x <= (int)std::ceil(cx + r); x++) {
                double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                if (dx * dx + dy * dy <= r * r + 0.25)
                    ink(g, height, x, y);
            }
    }
}

}  // namespace glyphs
