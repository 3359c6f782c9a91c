// nx_draw.cpp - filled rectangles, lines and points through the screen driver.
//
// Each call prepares drawing on its drawable (clip rectangle, raster operation, background),
// clips what it draws and hands the device rows, columns or pixels in screen coordinates.
// Rows and columns go to the device as such; other lines are stepped pixel by pixel
// (Bresenham).
#include "nx_internal.h"

namespace korvex {

void nx_fill_rect(nx_id drawable, nx_id gc, int x, int y, int width, int height) {
    nx_drawable d;
    if (width <= 0 || height <= 0 || nx_prepare_drawing(drawable, gc, &d) != NX_DRAW_WINDOW)
        return;
    nx_pixel c = nx_find_colour(nx_gc_of(gc)->foreground);
    nx_fill_clipped(d.x + x, d.y + y, d.x + x + width - 1, d.y + y + height - 1, c);
}

static void nx_pixel_clipped(nx_screen_device *psd, int x, int y, nx_pixel c) {
    if (psd->draw_pixel && nx_clip_point(psd, x, y))
        psd->draw_pixel(psd, x, y, c);
}

void nx_hline_clipped(nx_screen_device *psd, int x1, int x2, int y, nx_pixel c) {
    const nx_engine &s = nx_state;
    if (y < s.clip_y1 || y > s.clip_y2 || !psd->draw_hline)
        return;
    x1 = x1 < s.clip_x1 ? s.clip_x1 : x1;
    x2 = x2 > s.clip_x2 ? s.clip_x2 : x2;
    if (x1 <= x2)
        psd->draw_hline(psd, x1, x2, y, c);
}

// A column from y1 to y2 (y1 <= y2), clipped.
static void nx_vline_clipped(nx_screen_device *psd, int x, int y1, int y2, nx_pixel c) {
    const nx_engine &s = nx_state;
    if (x < s.clip_x1 || x > s.clip_x2 || !psd->draw_vline)
        return;
    y1 = y1 < s.clip_y1 ? s.clip_y1 : y1;
    y2 = y2 > s.clip_y2 ? s.clip_y2 : y2;
    if (y1 <= y2)
        psd->draw_vline(psd, x, y1, y2, c);
}

static void nx_line_stepped(nx_screen_device *psd, int x1, int y1, int x2, int y2, nx_pixel c) {
    int dx = x2 > x1 ? x2 - x1 : x1 - x2, sx = x1 < x2 ? 1 : -1;
    int dy = y2 > y1 ? y1 - y2 : y2 - y1, sy = y1 < y2 ? 1 : -1;
    int e = dx + dy;
    for (;;) {
        nx_pixel_clipped(psd, x1, y1, c);
        if (x1 == x2 && y1 == y2)
            return;
        int e2 = 2 * e;
        if (e2 >= dy) {
            e += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            e += dx;
            y1 += sy;
        }
    }
}

void nx_line(nx_id drawable, nx_id gc, int x1, int y1, int x2, int y2) {
    nx_drawable d;
    if (nx_prepare_drawing(drawable, gc, &d) != NX_DRAW_WINDOW)
        return;
    nx_pixel c = nx_find_colour(nx_gc_of(gc)->foreground);
    x1 += d.x, x2 += d.x, y1 += d.y, y2 += d.y;
    if (y1 == y2)
        nx_hline_clipped(d.psd, x1 < x2 ? x1 : x2, x1 < x2 ? x2 : x1, y1, c);
    else if (x1 == x2)
        nx_vline_clipped(d.psd, x1, y1 < y2 ? y1 : y2, y1 < y2 ? y2 : y1, c);
    else
        nx_line_stepped(d.psd, x1, y1, x2, y2, c);
}

void nx_point(nx_id drawable, nx_id gc, int x, int y) {
    nx_drawable d;
    if (nx_prepare_drawing(drawable, gc, &d) != NX_DRAW_WINDOW)
        return;
    nx_pixel_clipped(d.psd, d.x + x, d.y + y, nx_find_colour(nx_gc_of(gc)->foreground));
}

}  // namespace korvex
