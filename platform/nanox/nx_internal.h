// nx_internal.h - the engine's tables, shared by its files.
//
// Windows, contexts and fonts live in fixed tables; an id is its slot's index plus one, so 0
// names none. Window 1 is the root, made by nx_open. Everything is touched only by the one
// drawing task.
#pragma once
#include "nanox_driver.h"

namespace korvex {

constexpr int NX_WINDOW_MAX = 8, NX_GC_MAX = 16, NX_FONT_MAX = 16;

struct nx_window {
    bool used;
    bool mapped;
    nx_id parent;         // 0 for the root
    int32_t x, y;         // inside the parent
    int32_t width, height;
    int32_t border;
    nx_colour background, border_colour;
};

struct nx_gc {
    bool used;
    bool use_background;
    int32_t mode;
    nx_colour foreground, background;
    nx_id font;
};

struct nx_font {
    bool used;
    const nx_font_desc *desc;
    uint32_t attributes;
};

struct nx_engine {
    nx_screen_device *screen;           // the drivers nx_open opens
    const nx_kbd_driver *keyboard_driver;
    const nx_mouse_driver *mouse_driver;
    bool open;
    nx_screen_device *psd;              // the open screen
    bool keyboard, mouse;  // their drivers opened
    nx_window windows[NX_WINDOW_MAX];
    nx_gc gcs[NX_GC_MAX];
    nx_font fonts[NX_FONT_MAX];
    int32_t clip_x1, clip_y1, clip_x2, clip_y2;  // inclusive; x2 < x1 when nothing shows
};
extern nx_engine nx_state;

// The record of an id, or null when the id names none (or the engine is closed).
nx_window *nx_window_of(nx_id id);
nx_gc *nx_gc_of(nx_id id);
// The font a context draws with (the default font for none).
const nx_font_desc *nx_gc_font(const nx_gc *gc);
// A window's origin on the screen, and whether it and all its ancestors are mapped.
void nx_window_origin(nx_id id, int32_t *x, int32_t *y);
bool nx_window_shows(nx_id id);

// Fills the clipped rectangle (inclusive corners) with pixel c through the device.
void nx_fill_clipped(int x1, int y1, int x2, int y2, nx_pixel c);
// Draws the clipped part of a row from x1 to x2 (x1 <= x2) through the device.
void nx_hline_clipped(nx_screen_device *psd, int x1, int x2, int y, nx_pixel c);

// One glyph of a font: its bytes (height rows of `stride` bytes) and width.
struct nx_glyph {
    const uint8_t *bits;
    int32_t width, stride;
};
nx_glyph nx_font_glyph(const nx_font_desc *font, unsigned char c);

// Forgets the colours looked up on the palette (it has changed).
void nx_colour_forget();

// The result of a raster operation on one pixel value (see NX_MODE_*), masked to `mask`.
nx_pixel nx_raster(int mode, nx_pixel d, nx_pixel c, nx_pixel b, nx_pixel mask);

}  // namespace korvex
