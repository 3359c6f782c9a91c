// sovak_image.cpp - in-memory 8-bit pictures written straight into the frame.
//
// The engine's clip test of the whole picture decides: nothing shows, all of it shows (each
// row is copied, or with a transparent colour or another raster operation, written byte by
// byte), or part of it (each pixel is tested against the clip rectangle). Stored rows are pitch
// bytes apart; a bottom-up picture's first stored row is its last screen row.
#include <cstddef>
#include <cstring>
#include "nanox/sovak_raster.h"
#include "nanox/sovak_screen_fb.h"

namespace korvex {

// One stored row onto screen row y from x; with `partly`, each pixel's point tested.
static void sovak_image_row(nx_screen_device *psd, int x, int y, const uint8_t *src, int width,
                            uint32_t transparent, bool partly) {
    uint8_t *dst = psd->addr + (ptrdiff_t)y * psd->linelen + x;
    if (!partly && transparent > 0xFF && nx_draw_mode == NX_MODE_COPY) {
        memcpy(dst, src, (size_t)width);
        return;
    }
    uint8_t b = (uint8_t)nx_draw_background;
    for (int i = 0; i < width; i++) {
        if (src[i] == transparent || (partly && !nx_clip_point(psd, x + i, y)))
            continue;
        dst[i] = sovak_raster(nx_draw_mode, dst[i], src[i], b);
    }
}

void fb_sovak_drawimage(nx_screen_device *psd, int x, int y, const nx_image_hdr *image) {
    if (!SOVAK_REQUIRE(image != nullptr) || !SOVAK_REQUIRE(x >= 0) ||
        !SOVAK_REQUIRE(x + image->width - 1 < psd->xres) || !SOVAK_REQUIRE(y >= 0) ||
        !SOVAK_REQUIRE(y + image->height <= psd->yres))
        return;
    int clip = nx_clip_area(psd, x, y, x + image->width - 1, y + image->height - 1);
    if (clip != NX_CLIP_INVISIBLE) {
        bool bottom_up = image->compression & NX_IMAGE_BOTTOM_UP;
        for (int r = 0; r < image->height; r++) {
            int row = bottom_up ? y + image->height - 1 - r : y + r;
            sovak_image_row(psd, x, row, image->bits + (ptrdiff_t)r * image->pitch, image->width,
                            image->transparent, clip == NX_CLIP_PARTLY);
        }
    }
    nx_fix_cursor(psd);
}

void fb_sovak_drawimage_window(nx_id id, nx_id gc, int x, int y, const nx_image_hdr *image) {
    nx_drawable d;
    int kind = nx_prepare_drawing(id, gc, &d);
    if (kind == NX_DRAW_WINDOW || kind == NX_DRAW_PIXMAP)
        fb_sovak_drawimage(d.psd, d.x + x, d.y + y, image);
}

}  // namespace korvex
