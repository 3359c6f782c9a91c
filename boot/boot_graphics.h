// boot_graphics.h - the boot firmware's screen: its driver for the graphics engine over the
// frame-buffer device, and the set-up and image drawing that bootloader and bmp use.
//
// The driver (bootfb_*) describes the display that "/dev/fb/fb" gives and lets the engine's
// own linear sub-driver for the depth draw straight into the frame memory; it keeps the
// frame-buffer descriptor open from its open on. The set-up makes, once per running image, the
// screen objects that every program of the image shares: the 320 x 240 main window, seven
// graphics contexts, the seven fonts and the top band window. They live in the toolkit's record
// (gui_gfx, gui/gui_graphics.h), so the toolkit's text routines (gui_draw_text,
// gui_set_inverse_text) draw on this screen as they do in korvex-app:
//     context 1  image        foreground white, copy           boot_draw_image
//     context 2               foreground black, copy
//     context 3               foreground white, copy
//     context 4  inverted     foreground black, copy inverted  boot_draw_image, inverted
//     context 5               foreground black, equivalence
//     context 6  text         foreground black, copy           gui_draw_text
//     context 7               foreground black, copy
// all with a white background that is not drawn. Nothing is locked: the programs that draw
// run one after the other (the start-up script runs bmp to its end before bootloader).
#pragma once
#include "gui/gui_graphics.h"
#include "nanox_driver.h"

namespace korvex {

// The screen device the boot image opens the engine on.
extern nx_screen_device bootfb_screen;

// Opens "/dev/fb/fb" for writing, describes its display in the record and installs the
// engine's linear sub-driver for the depth (initialised). The record, or null when the
// device or its description cannot be had or the engine has no sub-driver for the depth
// ("Driver initialize failed" on standard error).
nx_screen_device *bootfb_open(nx_screen_device *psd);
void bootfb_close(nx_screen_device *psd);  // nothing: the frame stays usable
void bootfb_getscreeninfo(nx_screen_device *psd, nx_screen_info *info);
// Fills the engine's palette from the display's, entry for entry (first and count are not
// used: the display's palette is fixed). The array holds NX_PALETTE_MAX entries.
void bootfb_setpalette(nx_screen_device *psd, int first, int count, nx_palette_entry *palette);
// Applies the portrait mode stored in the record.
void bootfb_setportrait(nx_screen_device *psd);

// The boot image's screen objects, made once; later calls return at once. When the engine
// cannot be opened, prints "Can't open graphics" on standard output and leaves them unmade
// (the next call tries again).
void boot_init_graphics();
// Draws the image file the record names at (x, y), its width x height, into the main window
// through the inverted context when `inverted` is non-zero; an empty name draws nothing.
void boot_draw_image(int x, int y, const gui_image *image, int inverted);

}  // namespace korvex
