// nx_bmp.cpp - drawing BMP files: uncompressed pictures of 1, 4 or 8 bits a pixel with a
// palette, stored bottom-up (positive height) or top-down (negative height), whatever the
// file's name ends in.
//
// The whole file is checked before anything is drawn: its size, the "BM" signature, an
// information header of at least 40 bytes, the size, depth and compression, a palette and the
// pixel rows that lie inside the file. A file that fails is reported once on standard error
// and draws nothing; nothing is ever read beyond its end. The palette is mapped once onto the
// screen's colours; then the rows are read one at a time into a fixed buffer, scaled to the
// size asked for (each drawn pixel takes the nearest stored one) and drawn as runs of equal
// pixels through the device, with the context's raster operation.
#include "nx_internal.h"
#include "fs/vfs.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int BMP_FILE_HEADER = 14, BMP_INFO_MIN = 40, BMP_HEADERS = 54;
constexpr int32_t BMP_MAX_SIDE = 2048;  // pixels: a row of 8 bits fits the row buffer
constexpr int BMP_ROW_MAX = BMP_MAX_SIDE;

struct bmp_picture {
    int32_t width, height;  // height positive
    bool top_down;
    int bpp;
    uint32_t pixels_at, row_bytes;
    nx_pixel map[256];      // stored value -> screen pixel
};

static uint8_t bmp_row[BMP_ROW_MAX];

static uint32_t le16(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8; }
static uint32_t le32(const uint8_t *p) { return le16(p) | le16(p + 2) << 16; }

// Reads exactly n bytes from the position; false when the file gives fewer.
static bool bmp_read(int fd, void *buf, uint32_t n) {
    uint8_t *p = (uint8_t *)buf;
    while (n > 0) {
        int got = read(fd, p, (int)n);
        if (got <= 0)
            return false;
        p += got;
        n -= (uint32_t)got;
    }
    return true;
}

static bool bmp_read_at(int fd, uint32_t at, void *buf, uint32_t n) {
    return lseek(fd, (int)at, 0) == (int)at && bmp_read(fd, buf, n);
}

// The picture's shape from its headers; the reason it cannot be drawn, or null.
static const char *bmp_shape(const uint8_t *h, uint32_t size, bmp_picture *p) {
    uint32_t info = le32(h + 14);
    if (info < BMP_INFO_MIN || info > size - BMP_FILE_HEADER)
        return "unknown information header";
    int32_t width = (int32_t)le32(h + 18), height = (int32_t)le32(h + 22);
    if (width <= 0 || width > BMP_MAX_SIDE || height == 0 || height < -BMP_MAX_SIDE ||
        height > BMP_MAX_SIDE)
        return "unsupported size";
    p->bpp = (int)le16(h + 28);
    if (p->bpp != 1 && p->bpp != 4 && p->bpp != 8)
        return "unsupported depth";
    if (le32(h + 30) != 0)
        return "unsupported compression";
    p->width = width;
    p->top_down = height < 0;
    p->height = height < 0 ? -height : height;
    p->row_bytes = ((uint32_t)width * (uint32_t)p->bpp + 31) / 32 * 4;
    p->pixels_at = le32(h + 10);
    if ((uint64_t)p->pixels_at + (uint64_t)p->row_bytes * (uint32_t)p->height > size)
        return "pixels past the end of the file";
    return nullptr;
}

// Maps the palette onto the screen; the reason it cannot, or null.
static const char *bmp_palette(int fd, const uint8_t *h, uint32_t size, bmp_picture *p) {
    uint32_t entries = le32(h + 46), most = 1u << p->bpp;
    if (entries == 0)
        entries = most;
    if (entries > most)
        return "palette too large";
    uint32_t at = BMP_FILE_HEADER + le32(h + 14);
    if ((uint64_t)at + entries * 4 > size)
        return "palette past the end of the file";
    static uint8_t quads[256 * 4];
    if (!bmp_read_at(fd, at, quads, entries * 4))
        return "cannot read the palette";
    for (uint32_t i = 0; i < 256; i++) {
        const uint8_t *q = quads + 4 * i;
        p->map[i] = i < entries ? nx_find_colour(nx_rgb(q[2], q[1], q[0])) : nx_find_colour(NX_BLACK);
    }
    return nullptr;
}

// Checks the open file and fills p; the reason it cannot be drawn, or null.
static const char *bmp_check(int fd, bmp_picture *p) {
    int end = lseek(fd, 0, 2);
    if (end < 0)
        return "cannot read the file";
    uint32_t size = (uint32_t)end;
    uint8_t h[BMP_HEADERS];
    uint32_t have = size < BMP_HEADERS ? size : BMP_HEADERS;
    if (!bmp_read_at(fd, 0, h, have))
        return "cannot read the file";
    if (have < 2 || h[0] != 'B' || h[1] != 'M')
        return "not a BMP picture";
    if (have < BMP_HEADERS)
        return "file too short";
    if (const char *why = bmp_shape(h, size, p))
        return why;
    return bmp_palette(fd, h, size, p);
}

static nx_pixel bmp_value(const bmp_picture &p, int32_t sx) {
    switch (p.bpp) {
    case 8: return bmp_row[sx];
    case 4: return (uint32_t)(bmp_row[sx / 2] >> (sx % 2 ? 0 : 4)) & 0x0F;
    default: return (uint32_t)(bmp_row[sx / 8] >> (7 - sx % 8)) & 0x01;
    }
}

// Draws the row in bmp_row as screen row y, width pixels from x, in runs of equal pixels.
static void bmp_draw_row(const bmp_picture &p, int x, int y, int width) {
    int start = 0;
    nx_pixel run = p.map[bmp_value(p, 0)];
    for (int dx = 1; dx <= width; dx++) {
        nx_pixel c = dx < width ? p.map[bmp_value(p, (int32_t)((int64_t)dx * p.width / width))] : ~run;
        if (c == run)
            continue;
        nx_hline_clipped(nx_state.psd, x + start, x + dx - 1, y, run);
        start = dx;
        run = c;
    }
}

// Reads the rows in stored order and draws each on the screen rows it scales to.
static bool bmp_draw(int fd, const bmp_picture &p, int x, int y, int width, int height) {
    if (lseek(fd, (int)p.pixels_at, 0) != (int)p.pixels_at)
        return false;
    for (int32_t r = 0; r < p.height; r++) {
        if (!bmp_read(fd, bmp_row, p.row_bytes))
            return false;
        int32_t src = p.top_down ? r : p.height - 1 - r;
        int32_t first = (int32_t)(((int64_t)src * height + p.height - 1) / p.height);
        int32_t last = (int32_t)(((int64_t)(src + 1) * height + p.height - 1) / p.height) - 1;
        for (int32_t dy = first; dy <= last; dy++)
            bmp_draw_row(p, x, y + dy, width);
    }
    return true;
}

void nx_draw_image_from_file(nx_id drawable, nx_id gc, int x, int y, int width, int height,
                             const char *path) {
    nx_drawable d;
    if (!path || width <= 0 || height <= 0 || nx_prepare_drawing(drawable, gc, &d) != NX_DRAW_WINDOW)
        return;
    int fd = open(path, OPEN_READ);
    if (fd < 0) {
        nx_error("cannot draw %s: cannot open it\n", path);
        return;
    }
    static bmp_picture picture;
    const char *why = bmp_check(fd, &picture);
    if (!why && !bmp_draw(fd, picture, d.x + x, d.y + y, width, height))
        why = "cannot read the pixels";
    close(fd);
    if (why)
        nx_error("cannot draw %s: %s\n", path, why);
}

}  // namespace korvex
