// nx_gc.cpp - graphics contexts: colours, raster operation, background, font.
#include "nx_internal.h"

namespace korvex {

// Keeps graphics contexts in the fixed table nx_state.gcs, where an id is the slot index plus one.
// nx_new_gc claims a slot; every setter and nx_get_gc_info finds its record through nx_gc_of and
// does nothing for an unknown id or a closed engine.
nx_gc *nx_gc_of(nx_id id) {
    if (!nx_state.open || id < 1 || id > NX_GC_MAX || !nx_state.gcs[id - 1].used)
        return nullptr;
    return &nx_state.gcs[id - 1];
}

nx_id nx_new_gc() {
    if (!nx_state.open)
        return 0;
    // Takes the lowest free slot and returns 0 when all NX_GC_MAX are used.
    for (int i = 0; i < NX_GC_MAX; i++) {
        nx_gc &g = nx_state.gcs[i];
        if (g.used)
            continue;
        // Zeroing leaves font 0, which draws with the default font.
        g = nx_gc{};
        g.used = true;
        g.use_background = true;
        g.mode = NX_MODE_COPY;
        g.foreground = NX_BLACK;
        g.background = NX_WHITE;
        return i + 1;
    }
    return 0;
}

void nx_set_gc_foreground(nx_id gc, nx_colour colour) {
    if (nx_gc *g = nx_gc_of(gc))
        g->foreground = colour;
}

void nx_set_gc_background(nx_id gc, nx_colour colour) {
    if (nx_gc *g = nx_gc_of(gc))
        g->background = colour;
}

void nx_set_gc_use_background(nx_id gc, bool on) {
    if (nx_gc *g = nx_gc_of(gc))
        g->use_background = on;
}

void nx_set_gc_mode(nx_id gc, int mode) {
    nx_gc *g = nx_gc_of(gc);
    // A mode outside 0 to NX_MODE_LAST is ignored, and the old mode stays.
    if (g && mode >= 0 && mode <= NX_MODE_LAST)
        g->mode = mode;
}

void nx_set_gc_font(nx_id gc, nx_id font) {
    // The font id is not checked here; one that names no font draws with the default font.
    if (nx_gc *g = nx_gc_of(gc))
        g->font = font;
}

bool nx_get_gc_info(nx_id gc, nx_gc_info *info) {
    const nx_gc *g = nx_gc_of(gc);
    if (!g)
        return false;
    info->gc = gc;
    info->mode = g->mode;
    info->font = g->font;
    info->foreground = g->foreground;
    info->background = g->background;
    info->use_background = g->use_background;
    return true;
}

}  // namespace korvex
