// gui_draw.cpp - texts, lines, fills, inversion, points and the caret in widget coordinates.
//
// Rectangles are given by their corners, both included; texts by their top row. The caret is
// an inverted box, so drawing it twice restores what was there: gui_hide_caret inverts the
// remembered box once and forgets it.
#include "gui/gui_graphics.h"

namespace korvex {

static int gui_abs(int v) { return v < 0 ? -v : v; }

void gui_draw_text(const char *text, int x, int y) {
    if (text)
        nx_text(gui_gfx.window, gui_gfx.text_gc, x, y, text, -1, NX_TEXT_TOP);
}

void gui_erase_text(const char *text, int x, int y) {
    if (!text)
        return;
    int w, h, base;
    nx_get_gc_text_size(gui_gfx.text_gc, text, -1, NX_TEXT_BASELINE, &w, &h, &base);
    nx_fill_rect(gui_gfx.window, gui_gfx.white_gc, x, y, w, h);
}

void gui_text_size(const char *text, int *width, int *height, int *baseline) {
    *width = *height = *baseline = 0;
    if (text)
        nx_get_gc_text_size(gui_gfx.text_gc, text, -1, NX_TEXT_BASELINE, width, height, baseline);
}

// The current font's information; zero when the engine is not open.
static nx_font_info gui_current_font() {
    nx_gc_info gc{};
    nx_font_info font{};
    if (nx_get_gc_info(gui_gfx.text_gc, &gc))
        nx_get_font_info(gc.font, &font);
    return font;
}

int gui_char_width() { return gui_current_font().max_width; }

int gui_char_height() { return gui_current_font().height; }

void gui_set_inverse_text(int on) {
    nx_set_gc_mode(gui_gfx.text_gc, on == 1 ? NX_MODE_COPY_INVERTED : NX_MODE_COPY);
}

void gui_hline(int y, int x1, int x2) { nx_line(gui_gfx.window, gui_gfx.line_gc, x1, y, x2, y); }

void gui_vline(int x, int y1, int y2) { nx_line(gui_gfx.window, gui_gfx.line_gc, x, y1, x, y2); }

void gui_fill_white(int x1, int y1, int x2, int y2) {
    nx_fill_rect(gui_gfx.window, gui_gfx.white_gc, x1, y1, gui_abs(x2 - x1 + 1), gui_abs(y2 - y1 + 1));
}

void gui_fill_black(int x1, int y1, int x2, int y2) {
    nx_fill_rect(gui_gfx.window, gui_gfx.black_gc, x1, y1, gui_abs(x2 - x1 + 1), gui_abs(y2 - y1 + 1));
}

void gui_invert_rect(int x1, int y1, int x2, int y2) {
    nx_fill_rect(gui_gfx.window, gui_gfx.invert_gc, x1, y1, x2 - x1 + 1, y2 - y1 + 1);
}

void gui_set_line_colour(nx_colour colour) { nx_set_gc_foreground(gui_gfx.line_gc, colour); }

void gui_set_point_colour(nx_colour colour) { nx_set_gc_foreground(gui_gfx.point_gc, colour); }

void gui_point(int x, int y) { nx_point(gui_gfx.window, gui_gfx.point_gc, x, y); }

void gui_caret(int x, int y, int w) {
    int h = gui_char_height();
    nx_fill_rect(gui_gfx.window, gui_gfx.invert_gc, x, y, w, h);
    gui_gfx.caret_x = x;
    gui_gfx.caret_y = y;
    gui_gfx.caret_width = w;
    gui_gfx.caret_height = h;
}

void gui_hide_caret() {
    if (gui_gfx.caret_x == -1)
        return;
    nx_fill_rect(gui_gfx.window, gui_gfx.invert_gc, gui_gfx.caret_x, gui_gfx.caret_y,
                 gui_gfx.caret_width, gui_gfx.caret_height);
    gui_gfx.caret_x = -1;
}

}  // namespace korvex
