// bootfb.cpp - the boot firmware's screen driver: the screen-device record over "/dev/fb/fb",
// drawn by the engine's own linear sub-drivers.
//
// Open keeps the frame-buffer descriptor for the life of the image (the palette operation asks
// the device again); a second open closes the first one's descriptor before taking its own.
// The record's drawing slots are the sub-driver's, installed at open; the portrait operation
// puts the engine's turning sub-drivers over it, without initialising them again.
#include "boot/boot_graphics.h"
#include "gui/gui_fonts.h"
#include "nanox/fb_screen_device.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr uint32_t BOOTFB_FLAGS = NX_SCREEN_DISPLAY | NX_SCREEN_FRAME;  // 5

nx_screen_device bootfb_screen = [] {
    nx_screen_device d{};
    d.builtin_fonts = gui_font_table;
    d.open = bootfb_open;
    d.close = bootfb_close;
    d.get_screen_info = bootfb_getscreeninfo;
    d.set_palette = bootfb_setpalette;
    d.set_portrait = bootfb_setportrait;
    return d;
}();

// The depth table: the engine's pixel type and the bytes a pixel of each depth it draws.
struct bootfb_depth {
    int32_t bpp, pixtype, bytes;
};
static const bootfb_depth bootfb_depths[] = {
    {8, NX_PIXEL_PALETTE, 1},
    {16, NX_PIXEL_TRUE565, 2},
    {24, NX_PIXEL_TRUE888, 3},
    {32, NX_PIXEL_TRUE0888, 4},
};

// The record's geometry and format from the display's description.
static void bootfb_describe(nx_screen_device *psd, const display_desc &d) {
    psd->xres = psd->xvirtres = (int32_t)d.width;
    psd->yres = psd->yvirtres = (int32_t)d.height;
    psd->bpp = d.depth;
    psd->planes = 1;
    psd->ncolors = psd->bpp <= 23 ? 1 << psd->bpp : 0x1000000;
    psd->size = 0;
    psd->linelen = (int32_t)d.line_length;
    bool known = false;
    for (const bootfb_depth &k : bootfb_depths)
        if (k.bpp == psd->bpp) {
            psd->pixtype = k.pixtype;
            psd->linelen = (int32_t)d.line_length * k.bytes;
            known = true;
        }
    if (!known)
        fprintf(stderr, "Unsupported %d color (%d bpp) truecolor framebuffer\n",
                (int)psd->ncolors, (int)psd->bpp);
    psd->flags = BOOTFB_FLAGS;
    psd->addr = d.frame;
}

nx_screen_device *bootfb_open(nx_screen_device *psd) {
    display_desc d{};
    if (!fb_screen_attach(&d))
        return nullptr;
    bootfb_describe(psd, d);
    const nx_subdriver *linear = nx_select_fb_subdriver(psd);
    if (!linear || !nx_set_subdriver(psd, linear, true)) {
        fprintf(stderr, "Driver initialize failed\r\n");
        return nullptr;
    }
    psd->org_subdriver = linear;
    psd->addr = d.frame;
    return psd;
}

void bootfb_close(nx_screen_device *) {}

void bootfb_getscreeninfo(nx_screen_device *psd, nx_screen_info *info) {
    fb_screen_info(psd, info);
}

void bootfb_setpalette(nx_screen_device *, int, int, nx_palette_entry *palette) {
    fb_screen_palette(palette);
}

void bootfb_setportrait(nx_screen_device *psd) { fb_screen_portrait(psd); }

}  // namespace korvex
