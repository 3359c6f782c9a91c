// dev_tty0.cpp - tty0: the text console drawn with the 8 x 16 console font into a display.
//
// The console is one record for the device, set up afresh by each successful DEV_LINK (the
// last link wins) from the lower device's description of display 1 (a frame-buffer device
// selects its display 1 for the lower entry; lcd0 describes the whole screen). The text area
// has width / 8 columns and height / 16 - 1 rows; the text row below the last one, which the
// console never writes, scrolls in as the new last row. The cursor persists across opens.
// Before any link nothing is drawn and the cursor does not move.
#include <cstring>
#include "drivers/fb/dev_fb.h"

namespace korvex {

tty0_console tty0;

constexpr int GLYPH_W = 8, GLYPH_H = 16;

static int tty_load(int) {
    tty0 = tty0_console{};
    return 0;
}

static int tty_open(int16_t e, uint32_t) {
    open_file_table[e].position = 0;
    return 0;
}

static int tty_close(int16_t) { return 0; }
static int32_t tty_read(int16_t, void *, int32_t) { return -1; }
static int32_t tty_seek(int16_t, int32_t, int) { return -1; }

static const uint8_t *tty_glyph(uint8_t c) {
    static const uint8_t blank[GLYPH_H] = {};
    if (c < CONSOLE_FONT_FIRST || c > CONSOLE_FONT_LAST)
        return blank;  // no glyph: the cell is cleared
    return console_font + (c - CONSOLE_FONT_FIRST) * CONSOLE_GLYPH_BYTES;
}

static void tty_draw(uint8_t c) {
    const tty0_console &t = tty0;
    const uint8_t *g = tty_glyph(c);
    int32_t x = t.column * GLYPH_W, y = t.row * GLYPH_H;
    if (t.depth == 8) {
        uint8_t *p = t.frame + (x + t.x_origin) + (y + t.y_origin) * t.line_length;
        for (int i = 0; i < GLYPH_H; i++, p += t.line_length) {
            uint8_t px[8];
            for (int b = 0; b < 8; b++)
                px[b] = g[i] & (0x80 >> b) ? 0xFF : 0x00;
            memcpy(p, px, 4);  // two 32-bit words
            memcpy(p + 4, px + 4, 4);
        }
    } else if (t.depth == 1) {
        uint8_t *p = t.frame + x / 8 + t.x_origin + (y / 8 + t.y_origin) * t.line_length;
        for (int i = 0; i < GLYPH_H; i++, p += t.line_length / 8)
            *p = g[i];
    }
}

// Text rows 1 to rows move up one row; the row below the last becomes the new last row.
static void tty_scroll() {
    const tty0_console &t = tty0;
    int32_t line_bytes = t.line_length * t.depth / 8, bytes = t.width * t.depth / 8;
    uint8_t *top = t.frame + t.y_origin * line_bytes;
    for (int32_t i = 0; i < t.rows * GLYPH_H; i++)
        memmove(top + i * line_bytes, top + (i + GLYPH_H) * line_bytes, (size_t)bytes);
}

static void tty_put(uint8_t c) {
    tty0_console &t = tty0;
    switch (c) {
    case 8: t.column -= t.column > 0; break;
    case 9: t.column = (t.column & ~7) + 8; break;
    case 10: t.column = 0; t.row++; break;
    case 13: t.column = 0; break;
    default: tty_draw(c); t.column++; break;
    }
    if (t.column >= t.columns) {
        t.column = 0;
        t.row++;
    }
    while (t.row >= t.rows) {
        tty_scroll();
        t.row--;
    }
}

static int32_t tty_write(int16_t e, const void *data, int32_t count) {
    if (tty0.set)
        for (int32_t i = 0; i < count; i++)
            tty_put(((const uint8_t *)data)[i]);
    return open_file_table[e].lower_write < 0 ? -1 : count;
}

// DEV_LINK {lower descriptor}: the console on the lower device's display 1.
static int tty_link(int16_t e) {
    const open_file &f = open_file_table[e];
    open_file *lower = vfs_entry(f.lower_write);
    if (!(f.flags & OPEN_WRITE) || !lower || !lower->dev || !lower->dev->ioctl)
        return -1;
    display_desc d{};
    intptr_t words[2] = {(intptr_t)&d, 1};
    if (lower->dev->ioctl(f.lower_write, FB_GET_INFO, words) < 0)
        return -1;
    int32_t columns = (int32_t)d.width / GLYPH_W, rows = (int32_t)d.height / GLYPH_H - 1;
    if (!d.frame || columns < 1 || rows < 1 || d.line_length < d.width)
        return -1;  // no display the console can use
    tty0 = tty0_console{true, 0, 0, columns, rows, d.frame, 0, 0, (int32_t)d.width,
                        (int32_t)d.height, d.depth, (int32_t)d.line_length};
    return 0;
}

static int tty_ioctl(int16_t e, uint32_t request, intptr_t *) {
    return request == DEV_LINK ? tty_link(e) : -1;
}

constexpr device_desc dev_tty0_desc = [] {
    device_desc d{};
    d.name = "tty0\0";
    d.kind = NODE_BLOCK;
    d.load = tty_load;
    d.open = tty_open;
    d.close = tty_close;
    d.read = tty_read;
    d.write = tty_write;
    d.seek = tty_seek;
    d.ioctl = tty_ioctl;
    return d;
}();

}  // namespace korvex
