// nx_subdriver.cpp - the engine's linear sub-drivers, and installing a sub-driver.
//
// A linear frame holds its lines one after another, linelen bytes apart. The 8-bit sub-driver
// draws every operation with every raster operation, one byte a pixel. The 16, 24 and 32-bit
// ones only check the frame at init: the drivers of such screens draw themselves.
#include <cstddef>
#include <cstring>
#include "nx_internal.h"

namespace korvex {

static bool linear_init(nx_screen_device *psd) {
    int32_t bytes = (psd->bpp + 7) / 8;
    return psd->addr && psd->xres > 0 && psd->yres > 0 && psd->linelen >= psd->xres * bytes;
}

static uint8_t *linear8_at(nx_screen_device *psd, int x, int y) {
    return psd->addr + (ptrdiff_t)y * psd->linelen + x;
}

static void linear8_draw_pixel(nx_screen_device *psd, int x, int y, nx_pixel c) {
    uint8_t *p = linear8_at(psd, x, y);
    *p = (uint8_t)nx_raster(nx_draw_mode, *p, c, nx_draw_background, 0xFF);
}

static nx_pixel linear8_read_pixel(nx_screen_device *psd, int x, int y) {
    return *linear8_at(psd, x, y);
}

static void linear8_draw_hline(nx_screen_device *psd, int x1, int x2, int y, nx_pixel c) {
    uint8_t *p = linear8_at(psd, x1, y);
    if (nx_draw_mode == NX_MODE_COPY) {
        memset(p, (int)c, (size_t)(x2 - x1 + 1));
        return;
    }
    for (int x = x1; x <= x2; x++, p++)
        *p = (uint8_t)nx_raster(nx_draw_mode, *p, c, nx_draw_background, 0xFF);
}

static void linear8_draw_vline(nx_screen_device *psd, int x, int y1, int y2, nx_pixel c) {
    for (int y = y1; y <= y2; y++)
        linear8_draw_pixel(psd, x, y, c);
}

static void linear8_fill_rect(nx_screen_device *psd, int x1, int y1, int x2, int y2, nx_pixel c) {
    for (int y = y1; y <= y2; y++)
        linear8_draw_hline(psd, x1, x2, y, c);
}

static const nx_subdriver linear8 = {linear_init, linear8_draw_pixel, linear8_read_pixel,
                                     linear8_draw_hline, linear8_draw_vline, linear8_fill_rect};
static const nx_subdriver linear_checked = {linear_init, nullptr, nullptr, nullptr, nullptr, nullptr};

const nx_subdriver *nx_select_fb_subdriver(const nx_screen_device *psd) {
    switch (psd->bpp) {
    case 8: return &linear8;
    case 16:
    case 24:
    case 32: return &linear_checked;
    }
    return nullptr;
}

bool nx_set_subdriver(nx_screen_device *psd, const nx_subdriver *sub, bool init) {
    if (!sub || (init && sub->init && !sub->init(psd)))
        return false;
    psd->draw_pixel = sub->draw_pixel;
    psd->read_pixel = sub->read_pixel;
    psd->draw_hline = sub->draw_hline;
    psd->draw_vline = sub->draw_vline;
    psd->fill_rect = sub->fill_rect;
    return true;
}

}  // namespace korvex
