// nx_portrait.cpp - the portrait sub-drivers: a turned screen drawn through the sub-driver
// that open chose (the device's org_subdriver).
//
// With the panel xres x yres, a point (x, y) as drawn lands on the panel at
//     left:  (y, yres - 1 - x)          right: (xres - 1 - y, x)
//     down:  (xres - 1 - x, yres - 1 - y)
// so a row drawn on a left or right screen is a column of the panel and the other way round.
#include "nx_internal.h"

namespace korvex {

template <int MODE> static void portrait_map(const nx_screen_device *psd, int *x, int *y) {
    int vx = *x, vy = *y;
    if (MODE == NX_PORTRAIT_LEFT) {
        *x = vy;
        *y = psd->yres - 1 - vx;
    } else if (MODE == NX_PORTRAIT_RIGHT) {
        *x = psd->xres - 1 - vy;
        *y = vx;
    } else {
        *x = psd->xres - 1 - vx;
        *y = psd->yres - 1 - vy;
    }
}

// The panel rectangle of a drawn one, corners in order.
template <int MODE>
static void portrait_rect(const nx_screen_device *psd, int *x1, int *y1, int *x2, int *y2) {
    portrait_map<MODE>(psd, x1, y1);
    portrait_map<MODE>(psd, x2, y2);
    if (*x1 > *x2) {
        int t = *x1;
        *x1 = *x2;
        *x2 = t;
    }
    if (*y1 > *y2) {
        int t = *y1;
        *y1 = *y2;
        *y2 = t;
    }
}

template <int MODE> static void portrait_draw_pixel(nx_screen_device *psd, int x, int y, nx_pixel c) {
    portrait_map<MODE>(psd, &x, &y);
    if (psd->org_subdriver->draw_pixel)
        psd->org_subdriver->draw_pixel(psd, x, y, c);
}

template <int MODE> static nx_pixel portrait_read_pixel(nx_screen_device *psd, int x, int y) {
    portrait_map<MODE>(psd, &x, &y);
    return psd->org_subdriver->read_pixel ? psd->org_subdriver->read_pixel(psd, x, y) : 0;
}

// A drawn row or column: on the panel a row when its corners share a line, else a column.
template <int MODE>
static void portrait_line(nx_screen_device *psd, int x1, int y1, int x2, int y2, nx_pixel c) {
    portrait_rect<MODE>(psd, &x1, &y1, &x2, &y2);
    const nx_subdriver *org = psd->org_subdriver;
    if (y1 == y2 && org->draw_hline)
        org->draw_hline(psd, x1, x2, y1, c);
    else if (y1 != y2 && org->draw_vline)
        org->draw_vline(psd, x1, y1, y2, c);
}

template <int MODE> static void portrait_draw_hline(nx_screen_device *psd, int x1, int x2, int y, nx_pixel c) {
    portrait_line<MODE>(psd, x1, y, x2, y, c);
}

template <int MODE> static void portrait_draw_vline(nx_screen_device *psd, int x, int y1, int y2, nx_pixel c) {
    portrait_line<MODE>(psd, x, y1, x, y2, c);
}

template <int MODE>
static void portrait_fill_rect(nx_screen_device *psd, int x1, int y1, int x2, int y2, nx_pixel c) {
    portrait_rect<MODE>(psd, &x1, &y1, &x2, &y2);
    if (psd->org_subdriver->fill_rect)
        psd->org_subdriver->fill_rect(psd, x1, y1, x2, y2, c);
}

template <int MODE> static constexpr nx_subdriver portrait_subdriver() {
    return nx_subdriver{nullptr, portrait_draw_pixel<MODE>, portrait_read_pixel<MODE>,
                        portrait_draw_hline<MODE>, portrait_draw_vline<MODE>,
                        portrait_fill_rect<MODE>};
}

const nx_subdriver nx_fb_portrait_left = portrait_subdriver<NX_PORTRAIT_LEFT>();
const nx_subdriver nx_fb_portrait_right = portrait_subdriver<NX_PORTRAIT_RIGHT>();
const nx_subdriver nx_fb_portrait_down = portrait_subdriver<NX_PORTRAIT_DOWN>();

}  // namespace korvex
