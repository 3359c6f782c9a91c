// sovak_screen_fb.cpp - the screen-device record of the LCD driver: open, close, screen
// information, palette and portrait modes.
//
// The driver keeps the descriptor of "/dev/fb/fb" from open on (set_palette asks the device
// again) and its own copy of the engine's linear sub-driver with the four drawing operations
// replaced; that copy is the device's org_subdriver, through which the portrait sub-drivers
// draw. Close leaves the device open, so the frame stays usable; the next open closes that
// descriptor before it opens its own, so open and close may follow each other any number of
// times.
#include <cstring>
#include "gui/gui_fonts.h"
#include "nanox/fb_screen_device.h"
#include "nanox/sovak_raster.h"
#include "nanox/sovak_screen_fb.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr uint32_t SOVAK_FLAGS = NX_SCREEN_DISPLAY | NX_SCREEN_FRAME;

static nx_subdriver sovak_subdriver;

nx_screen_device sovak_screen_fb = [] {
    nx_screen_device d{};
    d.builtin_fonts = gui_font_table;
    d.open = fb_sovak_open;
    d.close = fb_sovak_close;
    d.get_screen_info = fb_sovak_getscreeninfo;
    d.set_palette = fb_sovak_setpalette;
    d.set_portrait = fb_sovak_setportrait;
    return d;
}();

bool sovak_assert_failed(const char *condition, const char *file, int line) {
    const char *name = strrchr(file, '/');
    fprintf(stderr, "User assertion failed: \"%s\", at %s:%d\n", condition, name ? name + 1 : file,
            line);
    return false;
}

// The pixel type and bytes a pixel of a depth; 0 bytes for a depth the driver does not know.
static void sovak_format(int32_t bpp, int32_t *pixtype, int32_t *bytes) {
    switch (bpp) {
    case 8: *pixtype = NX_PIXEL_PALETTE, *bytes = 1; return;
    case 16: *pixtype = NX_PIXEL_TRUE565, *bytes = 2; return;
    case 24: *pixtype = NX_PIXEL_TRUE888, *bytes = 3; return;
    case 32: *pixtype = NX_PIXEL_TRUE0888, *bytes = 4; return;
    }
    *pixtype = 0, *bytes = 0;
}

// The record's geometry and format from the device's description.
static void sovak_describe(nx_screen_device *psd, const display_desc &d) {
    psd->xres = psd->xvirtres = (int32_t)d.width;
    psd->yres = psd->yvirtres = (int32_t)d.height;
    psd->planes = 1;
    psd->bpp = d.depth;
    psd->ncolors = psd->bpp <= 23 ? 1 << psd->bpp : 16777216;
    psd->size = 0;
    psd->flags = SOVAK_FLAGS;
    psd->addr = d.frame;
    int32_t bytes;
    sovak_format(psd->bpp, &psd->pixtype, &bytes);
    psd->linelen = (int32_t)d.line_length * (bytes ? bytes : 1);
    if (!bytes)
        nx_error("Unsupported %d color (%d bpp) truecolor framebuffer\n", (int)psd->ncolors,
                 (int)psd->bpp);
}

// The engine's linear sub-driver with the driver's own drawing, installed and initialised.
static bool sovak_install(nx_screen_device *psd) {
    const nx_subdriver *linear = nx_select_fb_subdriver(psd);
    if (!linear)
        return false;
    sovak_subdriver = *linear;
    sovak_subdriver.draw_pixel = fb_sovak_drawpixel;
    sovak_subdriver.draw_hline = fb_sovak_drawhline;
    sovak_subdriver.draw_vline = fb_sovak_drawvline;
    sovak_subdriver.fill_rect = fb_sovak_fillrect;
    if (!nx_set_subdriver(psd, &sovak_subdriver, true))
        return false;
    psd->org_subdriver = &sovak_subdriver;
    return true;
}

nx_screen_device *fb_sovak_open(nx_screen_device *psd) {
    display_desc d{};
    if (!fb_screen_attach(&d))
        return nullptr;
    sovak_describe(psd, d);
    if (!sovak_install(psd)) {
        nx_error("Driver initialize failed\r\n");
        fb_screen_detach();
        return nullptr;
    }
    return psd;
}

void fb_sovak_close(nx_screen_device *) { printf("%s\n", "fb_sovak_close"); }

void fb_sovak_getscreeninfo(nx_screen_device *psd, nx_screen_info *info) {
    fb_screen_info(psd, info);
}

void fb_sovak_setpalette(nx_screen_device *, int, int, nx_palette_entry *palette) {
    fb_screen_palette(palette);
}

void fb_sovak_setportrait(nx_screen_device *psd) { fb_screen_portrait(psd); }

}  // namespace korvex
