// nx_window.cpp - windows, and the clip rectangle of the drawing in progress.
//
// A window's place is relative to its parent; its screen origin is the sum along the chain up
// to the root. Drawing on a window is clipped to the window's own rectangle, its ancestors'
// and the screen as drawn; a window that is not shown (it or an ancestor unmapped) takes no
// drawing. The clip rectangle may be empty (x2 < x1): then nothing is drawn.
#include "nx_internal.h"

namespace korvex {

nx_window *nx_window_of(nx_id id) {
    if (!nx_state.open || id < 1 || id > NX_WINDOW_MAX || !nx_state.windows[id - 1].used)
        return nullptr;
    return &nx_state.windows[id - 1];
}

void nx_window_origin(nx_id id, int32_t *x, int32_t *y) {
    *x = *y = 0;
    for (const nx_window *w = nx_window_of(id); w; w = nx_window_of(w->parent)) {
        *x += w->x;
        *y += w->y;
    }
}

bool nx_window_shows(nx_id id) {
    const nx_window *w = nx_window_of(id);
    if (!w)
        return false;
    for (; w; w = nx_window_of(w->parent))
        if (!w->mapped)
            return false;
    return true;
}

nx_id nx_new_window(nx_id parent, int x, int y, int width, int height, int border,
                    nx_colour background, nx_colour border_colour) {
    if (!nx_window_of(parent) || width <= 0 || height <= 0 || border < 0)
        return 0;
    for (int i = 0; i < NX_WINDOW_MAX; i++) {
        nx_window &w = nx_state.windows[i];
        if (w.used)
            continue;
        w = nx_window{};
        w.used = true;
        w.parent = parent;
        w.x = x;
        w.y = y;
        w.width = width;
        w.height = height;
        w.border = border;
        w.background = background;
        w.border_colour = border_colour;
        return i + 1;
    }
    return 0;
}

// The clip rectangle: the window's visible part on the screen as drawn, inside every ancestor.
static void nx_clip_to_window(nx_id id) {
    nx_engine &s = nx_state;
    s.clip_x1 = s.clip_y1 = 0;
    s.clip_x2 = s.psd->xvirtres - 1;
    s.clip_y2 = s.psd->yvirtres - 1;
    for (nx_id a = id; nx_window_of(a); a = nx_window_of(a)->parent) {
        const nx_window *w = nx_window_of(a);
        int32_t x, y;
        nx_window_origin(a, &x, &y);
        s.clip_x1 = x > s.clip_x1 ? x : s.clip_x1;
        s.clip_y1 = y > s.clip_y1 ? y : s.clip_y1;
        s.clip_x2 = x + w->width - 1 < s.clip_x2 ? x + w->width - 1 : s.clip_x2;
        s.clip_y2 = y + w->height - 1 < s.clip_y2 ? y + w->height - 1 : s.clip_y2;
    }
}

// Clears a shown window to its background with its border around it, then its mapped children.
static void nx_window_expose(nx_id id) {
    nx_window *w = nx_window_of(id);
    int32_t x, y;
    nx_window_origin(id, &x, &y);
    nx_draw_mode = NX_MODE_COPY;
    if (w->border > 0) {
        nx_clip_to_window(w->parent);
        nx_pixel c = nx_find_colour(w->border_colour);
        int32_t b = w->border, x2 = x + w->width - 1, y2 = y + w->height - 1;
        nx_fill_clipped(x - b, y - b, x2 + b, y - 1, c);
        nx_fill_clipped(x - b, y2 + 1, x2 + b, y2 + b, c);
        nx_fill_clipped(x - b, y, x - 1, y2, c);
        nx_fill_clipped(x2 + 1, y, x2 + b, y2, c);
    }
    nx_clip_to_window(id);
    nx_fill_clipped(x, y, x + w->width - 1, y + w->height - 1, nx_find_colour(w->background));
    for (int i = 0; i < NX_WINDOW_MAX; i++)
        if (nx_state.windows[i].used && nx_state.windows[i].parent == id && nx_state.windows[i].mapped)
            nx_window_expose(i + 1);
}

void nx_map_window(nx_id id) {
    nx_window *w = nx_window_of(id);
    if (!w || w->mapped)
        return;
    w->mapped = true;
    if (nx_window_shows(id))
        nx_window_expose(id);
}

void nx_clear_area(nx_id id, int x, int y, int width, int height) {
    const nx_window *w = nx_window_of(id);
    if (!w || !nx_window_shows(id) || width <= 0 || height <= 0)
        return;
    int32_t ox, oy;
    nx_window_origin(id, &ox, &oy);
    nx_clip_to_window(id);
    nx_draw_mode = NX_MODE_COPY;
    nx_fill_clipped(ox + x, oy + y, ox + x + width - 1, oy + y + height - 1,
                    nx_find_colour(w->background));
}

int nx_prepare_drawing(nx_id id, nx_id gc, nx_drawable *out) {
    const nx_gc *g = nx_gc_of(gc);
    const nx_window *w = nx_window_of(id);
    if (!g || !w || !nx_window_shows(id))
        return NX_DRAW_NONE;
    nx_clip_to_window(id);
    nx_draw_mode = g->mode;
    nx_draw_background = nx_find_colour(g->background);
    out->psd = nx_state.psd;
    nx_window_origin(id, &out->x, &out->y);
    out->width = w->width;
    out->height = w->height;
    return NX_DRAW_WINDOW;
}

int nx_clip_area(nx_screen_device *, int x1, int y1, int x2, int y2) {
    const nx_engine &s = nx_state;
    if (x2 < s.clip_x1 || x1 > s.clip_x2 || y2 < s.clip_y1 || y1 > s.clip_y2)
        return NX_CLIP_INVISIBLE;
    if (x1 >= s.clip_x1 && x2 <= s.clip_x2 && y1 >= s.clip_y1 && y2 <= s.clip_y2)
        return NX_CLIP_VISIBLE;
    return NX_CLIP_PARTLY;
}

bool nx_clip_point(nx_screen_device *, int x, int y) {
    const nx_engine &s = nx_state;
    return x >= s.clip_x1 && x <= s.clip_x2 && y >= s.clip_y1 && y <= s.clip_y2;
}

void nx_fix_cursor(nx_screen_device *) {}

void nx_fill_clipped(int x1, int y1, int x2, int y2, nx_pixel c) {
    const nx_engine &s = nx_state;
    if (x1 < s.clip_x1)
        x1 = s.clip_x1;
    if (y1 < s.clip_y1)
        y1 = s.clip_y1;
    if (x2 > s.clip_x2)
        x2 = s.clip_x2;
    if (y2 > s.clip_y2)
        y2 = s.clip_y2;
    if (x1 > x2 || y1 > y2 || !s.psd->fill_rect)
        return;
    s.psd->fill_rect(s.psd, x1, y1, x2, y2, c);
}

}  // namespace korvex
