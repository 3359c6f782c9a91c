// fb_screen_device.cpp - the screen-device operations both frame-buffer drivers share.
#include "nanox/fb_screen_device.h"
#include "ulib/syscalls.h"

namespace korvex {

// Keeps the one descriptor of the frame-buffer device between calls. Attach opens the device and
// fills in its description, detach closes it, and the palette call asks the device again through
// it. The screen-information and portrait calls work from the screen record alone, so only the
// palette call needs a successful attach first.
static int fb_screen_fd = -1;

bool fb_screen_attach(display_desc *d) {
    fb_screen_detach();  // left open by an earlier open: not kept twice
    int fd = open("/dev/fb/fb", (int)OPEN_WRITE);
    if (fd < 0)
        return false;
    // A failed description closes the new descriptor, so nothing stays kept.
    if (ioctl(fd, FB_GET_INFO, d, 0) < 0) {
        close(fd);
        return false;
    }
    fb_screen_fd = fd;
    return true;
}

void fb_screen_detach() {
    if (fb_screen_fd < 0)
        return;
    close(fb_screen_fd);
    fb_screen_fd = -1;
}

void fb_screen_info(const nx_screen_device *psd, nx_screen_info *info) {
    info->rows = psd->yvirtres;
    info->cols = psd->xvirtres;
    info->planes = psd->planes;
    info->bpp = psd->bpp;
    info->ncolors = psd->ncolors;
    info->pixtype = psd->pixtype;
    info->fonts = FB_SCREEN_BUILTIN_FONTS;
}

void fb_screen_palette(nx_palette_entry *palette) {
    display_desc d{};
    if (fb_screen_fd < 0 || ioctl(fb_screen_fd, FB_GET_INFO, &d, 0) < 0 || !d.palette)
        return;
    // Copies the smaller of the two counts, leaving any later engine entries as they were.
    uint32_t entries = d.palette_entries < NX_PALETTE_MAX ? d.palette_entries : NX_PALETTE_MAX;
    for (uint32_t i = 0; i < entries; i++) {
        palette[i].red = d.palette[i].red;
        palette[i].green = d.palette[i].green;
        palette[i].blue = d.palette[i].blue;
    }
}

void fb_screen_portrait(nx_screen_device *psd) {
    int32_t mode = psd->portrait;
    if (mode == NX_PORTRAIT_NONE)
        return;
    // Left or right swaps the virtual sizes: for example, 320 by 240 becomes 240 wide by 320 high.
    if (mode & (NX_PORTRAIT_LEFT | NX_PORTRAIT_RIGHT)) {
        psd->xvirtres = psd->yres;
        psd->yvirtres = psd->xres;
        nx_set_subdriver(psd, mode & NX_PORTRAIT_LEFT ? &nx_fb_portrait_left
                                                      : &nx_fb_portrait_right, false);
        return;
    }
    // Any other mode that is set is drawn upside down, keeping the real geometry.
    psd->xvirtres = psd->xres;
    psd->yvirtres = psd->yres;
    nx_set_subdriver(psd, &nx_fb_portrait_down, false);
}

}  // namespace korvex
