// sovak_screen_fb.h - the graphics engine's screen driver for the LCD, over the frame-buffer
// device "/dev/fb/fb", with the null keyboard and mouse drivers (keys reach the program
// through its own screen loop, not through the engine).
//
// Open takes the geometry, frame address and colour map from the device (FB_GET_INFO), lets
// the engine's linear sub-driver for the depth do the work and replaces its pixel, line and
// rectangle operations with byte-a-pixel ones that apply every raster operation. The engine
// calls them with the drawing in progress's mode (nx_draw_mode) and background. A call that
// breaks a precondition (a point off the panel, ends out of order, a colour the screen does
// not have, no frame) is reported on standard error as
//     User assertion failed: "<condition>", at <source file>:<line>
// and draws nothing. fb_sovak_drawimage puts an in-memory 8-bit picture straight into the
// frame (its bytes are already palette indices).
#pragma once
#include "nanox_driver.h"

namespace korvex {

extern nx_screen_device sovak_screen_fb;
extern const nx_kbd_driver sovak_kbd_null;
extern const nx_mouse_driver sovak_mouse_null;

// The screen-device operations.
nx_screen_device *fb_sovak_open(nx_screen_device *psd);  // psd, or null
void fb_sovak_close(nx_screen_device *psd);
void fb_sovak_getscreeninfo(nx_screen_device *psd, nx_screen_info *info);
void fb_sovak_setpalette(nx_screen_device *psd, int first, int count, nx_palette_entry *palette);
void fb_sovak_setportrait(nx_screen_device *psd);
void fb_sovak_drawpixel(nx_screen_device *psd, int x, int y, nx_pixel c);
void fb_sovak_drawhline(nx_screen_device *psd, int x1, int x2, int y, nx_pixel c);
void fb_sovak_drawvline(nx_screen_device *psd, int x, int y1, int y2, nx_pixel c);
void fb_sovak_fillrect(nx_screen_device *psd, int x1, int y1, int x2, int y2, nx_pixel c);

// Draws an 8-bit image with its top left corner at (x, y) of the screen: bytes equal to its
// transparent colour are skipped, the others written with the raster operation; only what the
// drawing in progress's clip rectangle shows is drawn. Needs x >= 0, y >= 0 and the whole
// image on the panel.
void fb_sovak_drawimage(nx_screen_device *psd, int x, int y, const nx_image_hdr *image);
// The same on a window with a context: at the window's origin plus (x, y), clipped to it.
void fb_sovak_drawimage_window(nx_id id, nx_id gc, int x, int y, const nx_image_hdr *image);

}  // namespace korvex
