// sovak_draw.cpp - the driver's pixel, line and rectangle operations on the 8-bit frame.
//
// The pixel at (x, y) is the byte at addr + y x linelen + x. In copy mode, the usual one, a
// row is one memory fill and a pixel a plain store; every other mode reads each byte and
// writes the raster operation's result (sovak_raster.h). Each call checks its preconditions
// first and draws nothing when one fails.
#include <cstddef>
#include <cstring>
#include "nanox/sovak_raster.h"
#include "nanox/sovak_screen_fb.h"

namespace korvex {

static uint8_t *sovak_at(const nx_screen_device *psd, int x, int y) {
    return psd->addr + (ptrdiff_t)y * psd->linelen + x;
}

static void sovak_put(uint8_t *p, nx_pixel c) {
    *p = sovak_raster(nx_draw_mode, *p, (uint8_t)c, (uint8_t)nx_draw_background);
}

static void sovak_row(const nx_screen_device *psd, int x1, int x2, int y, nx_pixel c) {
    uint8_t *p = sovak_at(psd, x1, y);
    if (nx_draw_mode == NX_MODE_COPY) {
        memset(p, (int)c, (size_t)(x2 - x1 + 1));
        return;
    }
    for (int x = x1; x <= x2; x++)
        sovak_put(p++, c);
}

void fb_sovak_drawpixel(nx_screen_device *psd, int x, int y, nx_pixel c) {
    if (!SOVAK_REQUIRE(psd->addr != nullptr) || !SOVAK_REQUIRE(x >= 0 && x < psd->xres) ||
        !SOVAK_REQUIRE(y >= 0 && y < psd->yres) || !SOVAK_REQUIRE(c < (nx_pixel)psd->ncolors))
        return;
    uint8_t *p = sovak_at(psd, x, y);
    if (nx_draw_mode == NX_MODE_COPY)
        *p = (uint8_t)c;
    else
        sovak_put(p, c);
}

void fb_sovak_drawhline(nx_screen_device *psd, int x1, int x2, int y, nx_pixel c) {
    if (!SOVAK_REQUIRE(psd->addr != nullptr) || !SOVAK_REQUIRE(x1 >= 0 && x1 < psd->xres) ||
        !SOVAK_REQUIRE(x2 >= 0 && x2 < psd->xres) || !SOVAK_REQUIRE(x2 >= x1) ||
        !SOVAK_REQUIRE(y >= 0 && y < psd->yres) || !SOVAK_REQUIRE(c < (nx_pixel)psd->ncolors))
        return;
    sovak_row(psd, x1, x2, y, c);
}

void fb_sovak_drawvline(nx_screen_device *psd, int x, int y1, int y2, nx_pixel c) {
    if (!SOVAK_REQUIRE(psd->addr != nullptr) || !SOVAK_REQUIRE(x >= 0 && x < psd->xres) ||
        !SOVAK_REQUIRE(y1 >= 0 && y1 < psd->yres) || !SOVAK_REQUIRE(y2 >= 0 && y2 < psd->yres) ||
        !SOVAK_REQUIRE(y2 >= y1) || !SOVAK_REQUIRE(c < (nx_pixel)psd->ncolors))
        return;
    for (int y = y1; y <= y2; y++)
        sovak_put(sovak_at(psd, x, y), c);
}

void fb_sovak_fillrect(nx_screen_device *psd, int x1, int y1, int x2, int y2, nx_pixel c) {
    if (!SOVAK_REQUIRE(psd->addr != nullptr) || !SOVAK_REQUIRE(x1 >= 0 && x1 < psd->xres) ||
        !SOVAK_REQUIRE(x2 >= 0 && x2 < psd->xres) || !SOVAK_REQUIRE(y1 >= 0 && y1 < psd->yres) ||
        !SOVAK_REQUIRE(y2 >= 0 && y2 < psd->yres) || !SOVAK_REQUIRE(x2 >= x1) ||
        !SOVAK_REQUIRE(y2 >= y1) || !SOVAK_REQUIRE(c < (nx_pixel)psd->ncolors))
        return;
    for (int y = y1; y <= y2; y++)
        sovak_row(psd, x1, x2, y, c);
}

}  // namespace korvex
