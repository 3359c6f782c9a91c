// nx_colour.cpp - colours as screen pixels, raster operations, and the engine's error output.
//
// On a palette screen a colour becomes the nearest palette entry (least sum of squared
// differences of red, green and blue; the lowest index among equals); the last answer is kept
// until the palette changes. True-colour screens pack
// the colour into their pixel format.
#include <cstdarg>
#include "nx_internal.h"
#include "ulib/stdio.h"

namespace korvex {

int nx_draw_mode;
nx_pixel nx_draw_background;

// The last colour looked up and its entry: drawing asks for the same few colours over and over.
static struct {
    bool valid;
    nx_colour colour;
    nx_pixel pixel;
} nx_last_colour;

void nx_colour_forget() { nx_last_colour.valid = false; }

static nx_pixel nx_nearest_entry(nx_colour colour) {
    if (nx_last_colour.valid && nx_last_colour.colour == colour)
        return nx_last_colour.pixel;
    int r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
    nx_pixel best = 0;
    uint32_t best_distance = UINT32_MAX;
    for (int i = 0; i < nx_palette_size; i++) {
        int dr = r - nx_palette[i].red, dg = g - nx_palette[i].green, db = b - nx_palette[i].blue;
        uint32_t distance = (uint32_t)(dr * dr + dg * dg + db * db);
        if (distance < best_distance) {
            best_distance = distance;
            best = (nx_pixel)i;
        }
    }
    nx_last_colour = {true, colour, best};
    return best;
}

nx_pixel nx_find_colour(nx_colour colour) {
    const nx_screen_device *psd = nx_state.psd;
    switch (psd ? psd->pixtype : 0) {
    case NX_PIXEL_PALETTE: return nx_nearest_entry(colour);
    case NX_PIXEL_TRUE565:
        return (colour >> 8 & 0xF800) | (colour >> 5 & 0x07E0) | (colour >> 3 & 0x001F);
    case NX_PIXEL_TRUE888:
    case NX_PIXEL_TRUE0888: return colour & 0xFFFFFF;
    }
    return 0;
}

nx_pixel nx_raster(int mode, nx_pixel d, nx_pixel c, nx_pixel b, nx_pixel mask) {
    nx_pixel v;
    switch (mode) {
    case NX_MODE_COPY: case 17: case 19: case 23: v = c; break;
    case NX_MODE_XOR: v = d ^ c; break;
    case NX_MODE_OR: v = d | c; break;
    case NX_MODE_AND: v = d & c; break;
    case NX_MODE_CLEAR: case 21: case 22: case 25: v = 0; break;
    case NX_MODE_SET: v = ~0u; break;
    case NX_MODE_EQUIV: v = ~(d ^ c); break;
    case NX_MODE_NOR: v = ~(d | c); break;
    case NX_MODE_NAND: v = ~(d & c); break;
    case NX_MODE_INVERT: v = ~d; break;
    case NX_MODE_COPY_INVERTED: v = ~c; break;
    case NX_MODE_OR_INVERTED: v = d | ~c; break;
    case NX_MODE_AND_INVERTED: v = d & ~c; break;
    case NX_MODE_OR_REVERSE: v = c | ~d; break;
    case NX_MODE_AND_REVERSE: v = c & ~d; break;
    case NX_MODE_XOR_BACKGROUND: v = d ^ c ^ b; break;
    default: v = d; break;  // no-op and the compositing modes that keep the pixel
    }
    return v & mask;
}

void nx_error(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
}

}  // namespace korvex
