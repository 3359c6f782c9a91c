// nanox_driver.h - the graphics engine's side that screen, keyboard and mouse drivers plug into.
//
// A program that links the engine names its drivers with nx_set_drivers before it opens the
// engine. The screen driver fills the screen-device record at
// open: geometry, pixel format, frame address, and its drawing operations, which it normally
// takes from one of the engine's sub-drivers (nx_select_fb_subdriver, nx_set_subdriver) and
// may replace with its own. The engine calls the drawing operations with coordinates already
// clipped to the screen (inclusive end points, x1 <= x2, y1 <= y2) and with nx_draw_mode and
// nx_draw_background set from the drawing's context; a driver drawing on its own (an image
// operation) asks nx_prepare_drawing, nx_clip_area and nx_clip_point.
//
// The portrait sub-drivers draw a turned screen through the sub-driver that open chose
// (org_subdriver): left turns the picture a quarter to the left, right to the right, down
// upside down.
#pragma once
#include <cstdint>
#include "nanox.h"

namespace korvex {

struct nx_screen_device;

// Pixel types.
constexpr int32_t NX_PIXEL_PALETTE = 2, NX_PIXEL_TRUE0888 = 3, NX_PIXEL_TRUE888 = 4,
                  NX_PIXEL_TRUE565 = 5;
// Screen flags: the device is a display (not memory); the driver draws in frame memory.
constexpr uint32_t NX_SCREEN_DISPLAY = 0x01, NX_SCREEN_FRAME = 0x04;
// Portrait modes.
constexpr int32_t NX_PORTRAIT_NONE = 0, NX_PORTRAIT_LEFT = 1, NX_PORTRAIT_RIGHT = 2,
                  NX_PORTRAIT_DOWN = 4;

using nx_draw_pixel_fn = void(nx_screen_device *psd, int x, int y, nx_pixel c);
using nx_read_pixel_fn = nx_pixel(nx_screen_device *psd, int x, int y);
using nx_draw_hline_fn = void(nx_screen_device *psd, int x1, int x2, int y, nx_pixel c);
using nx_draw_vline_fn = void(nx_screen_device *psd, int x, int y1, int y2, nx_pixel c);
using nx_fill_rect_fn = void(nx_screen_device *psd, int x1, int y1, int x2, int y2, nx_pixel c);

// A sub-driver: the drawing operations for one frame layout. init checks the device's frame
// and returns false when it cannot draw on it.
struct nx_subdriver {
    bool (*init)(nx_screen_device *psd);
    nx_draw_pixel_fn *draw_pixel;
    nx_read_pixel_fn *read_pixel;
    nx_draw_hline_fn *draw_hline;
    nx_draw_vline_fn *draw_vline;
    nx_fill_rect_fn *fill_rect;
};

// The screen-device record. The driver owns it; the engine reads it and calls its operations
// from the drawing task. An empty operation slot means "not supported".
struct nx_screen_device {
    // Set by open.
    int32_t xres, yres;          // pixels of the panel
    int32_t xvirtres, yvirtres;  // the screen as drawn: swapped by the left and right portraits
    int32_t planes, bpp;
    int32_t ncolors;
    int32_t size;                // bytes of frame memory the driver allocated; 0: the device's
    int32_t linelen;             // bytes from one line of the frame to the next
    int32_t pixtype;             // NX_PIXEL_*; 0: none the engine knows
    uint32_t flags;              // NX_SCREEN_*
    uint8_t *addr;               // the frame's first pixel
    const nx_subdriver *org_subdriver;          // the one open installed
    const nx_font_desc *const *builtin_fonts;   // ended by a null pointer
    // Set by the engine before set_portrait.
    int32_t portrait;
    // Operations.
    nx_screen_device *(*open)(nx_screen_device *psd);  // psd, or null when it fails
    void (*close)(nx_screen_device *psd);
    void (*get_screen_info)(nx_screen_device *psd, nx_screen_info *info);
    // Gives the engine the palette (or programs the one it passes): count entries from first.
    void (*set_palette)(nx_screen_device *psd, int first, int count, nx_palette_entry *palette);
    nx_draw_pixel_fn *draw_pixel;
    nx_read_pixel_fn *read_pixel;
    nx_draw_hline_fn *draw_hline;
    nx_draw_vline_fn *draw_vline;
    nx_fill_rect_fn *fill_rect;
    void (*set_portrait)(nx_screen_device *psd);
};

// Keyboard and mouse drivers. open returns 0, -2 when there is no such device (the engine goes
// on without it), or -1 when it fails.
struct nx_kbd_driver {
    int (*open)();
    void (*close)();
    void (*get_modifier_info)(uint32_t *modifiers, uint32_t *current);
    int (*read)(uint32_t *key, uint32_t *modifiers, uint32_t *scan_code);  // 1 a key, 0 none
    int (*poll)();
};
struct nx_mouse_driver {
    int (*open)();
    void (*close)();
    int (*get_button_info)();
    void (*get_default_accel)(int *scale, int *threshold);
    int (*read)(int *dx, int *dy, int *dz, int *buttons);  // 1 a movement, 0 none
    int (*poll)();
};

// The drivers the next nx_open opens, chosen by the program that links the engine (a null
// keyboard or mouse: none). Changes nothing while the engine is open.
void nx_set_drivers(nx_screen_device *screen, const nx_kbd_driver *keyboard,
                    const nx_mouse_driver *mouse);

// The raster operation and background of the drawing in progress (nx_prepare_drawing).
extern int nx_draw_mode;
extern nx_pixel nx_draw_background;
// The palette of an 8-bit screen, as the driver's set_palette left it (nx_palette_size entries).
extern nx_palette_entry nx_palette[NX_PALETTE_MAX];
extern int nx_palette_size;

// The engine's linear sub-driver for the device's bits per pixel: 8 bits draws everything with
// every raster operation; 16, 24 and 32 bits only check the frame (a driver draws those
// itself). Null for any other depth.
const nx_subdriver *nx_select_fb_subdriver(const nx_screen_device *psd);
// Puts sub's operations into the device; with init, runs sub's init first and installs nothing
// when it fails. true when installed.
bool nx_set_subdriver(nx_screen_device *psd, const nx_subdriver *sub, bool init);
extern const nx_subdriver nx_fb_portrait_left, nx_fb_portrait_right, nx_fb_portrait_down;

// Prepares drawing on a drawable with a context: the clip rectangle becomes the drawable's
// visible part, nx_draw_mode and nx_draw_background the context's. Returns the drawable's kind
// and, for a window, fills *out with the screen device and the window's origin and size.
constexpr int NX_DRAW_NONE = 0, NX_DRAW_WINDOW = 1, NX_DRAW_PIXMAP = 2;  // no pixmaps here
struct nx_drawable {
    nx_screen_device *psd;
    int32_t x, y;           // origin on the screen
    int32_t width, height;
};
int nx_prepare_drawing(nx_id id, nx_id gc, nx_drawable *out);

// The clip rectangle of the drawing in progress against an area (inclusive corners) or a point.
constexpr int NX_CLIP_INVISIBLE = 0, NX_CLIP_VISIBLE = 1, NX_CLIP_PARTLY = 2;
int nx_clip_area(nx_screen_device *psd, int x1, int y1, int x2, int y2);
bool nx_clip_point(nx_screen_device *psd, int x, int y);
// After a driver drew on its own: puts back what the drawing covered of the engine's pointer.
// The engine here shows no pointer (its mouse is a null driver), so nothing needs restoring.
void nx_fix_cursor(nx_screen_device *psd);

// The screen's pixel for a colour.
nx_pixel nx_find_colour(nx_colour colour);
// The engine's error output: the calling task's standard error.
void nx_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The engine's default font: the 8 x 16 console font, its code 127 the Greek capital delta
// (its glyphs are put together at the first call).
const nx_font_desc *nx_default_font();

}  // namespace korvex
