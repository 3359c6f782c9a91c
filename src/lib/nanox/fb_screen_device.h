// fb_screen_device.h - what the two screen drivers over the frame-buffer device "/dev/fb/fb"
// share: the application's LCD driver (sovak_screen_fb.h) and the boot firmware's
// (boot/boot_graphics.h). The device stays open from a driver's open on, for the palette to be
// asked again; the screen information, the palette and the portrait modes are the same for
// both. Each image builds this file with its own system calls and has one driver, which owns
// the one kept descriptor. Runs on the thread that drives the engine.
#pragma once
#include "drivers/lcd/dev_lcd.h"
#include "nanox_driver.h"

namespace korvex {

// The built-in fonts the screen information reports.
constexpr int32_t FB_SCREEN_BUILTIN_FONTS = 18;

// Opens "/dev/fb/fb" for writing and reads its description into d, keeping the descriptor (one
// an earlier open kept is closed first). True on success; false, with nothing kept, when the
// device cannot be opened or described.
bool fb_screen_attach(display_desc *d);
// Closes the kept descriptor, if any.
void fb_screen_detach();
// The record's virtual geometry, depth, colours and pixel type, and the built-in fonts.
void fb_screen_info(const nx_screen_device *psd, nx_screen_info *info);
// Fills the engine's palette (NX_PALETTE_MAX entries) from the display's, entry for entry;
// nothing without a kept descriptor or a display palette.
void fb_screen_palette(nx_palette_entry *palette);
// Applies the record's portrait mode: the engine's turning sub-drivers over its own one, the
// virtual geometry swapped for left and right.
void fb_screen_portrait(nx_screen_device *psd);

}  // namespace korvex
