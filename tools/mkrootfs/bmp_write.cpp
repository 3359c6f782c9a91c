// bmp_write.cpp - plain generated pictures as uncompressed BMP files.
//
// Layout: the 14-byte file header, the 40-byte information header, 2^bpp palette entries of four
// bytes (blue, green, red, 0), then the rows from the bottom up, each padded to four bytes.
// Example: 320 x 240 at 4 bits is 14 + 40 + 64 + 160 x 240 = 38518 bytes.
#include "bmp_write.h"

namespace mkrootfs {

namespace {

// The sixteen colours of the 4-bit palette, red, green, blue.
constexpr uint8_t base_colours[16][3] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

void put16(std::string &s, uint32_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
}

void put32(std::string &s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Entries past the first sixteen: a 6 x 6 x 6 colour cube, then greys.
void put_palette(std::string &s, uint32_t entries) {
    for (uint32_t i = 0; i < entries; i++) {
        uint8_t r, g, b;
        if (i < 16) {
            r = base_colours[i][0], g = base_colours[i][1], b = base_colours[i][2];
        } else if (i < 16 + 216) {
            uint32_t c = i - 16;
            r = uint8_t(c / 36 * 51), g = uint8_t(c / 6 % 6 * 51), b = uint8_t(c % 6 * 51);
        } else {
            r = g = b = uint8_t((i - 232) * 10 + 8);
        }
        s += char(b);
        s += char(g);
        s += char(r);
        s += char(0);
    }
}

// Colour index of pixel (x, y), y counted from the top.
uint32_t pixel(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    if (x < 2 || y < 2 || x + 2 >= w || y + 2 >= h)
        return 0;                        // black frame
    return 1 + (x - 2) * 15 / (w - 4);   // bars of colours 1 to 15
}

}  // namespace

std::string bmp_picture(uint32_t width, uint32_t height, uint32_t bpp) {
    uint32_t entries = 1u << bpp;
    uint32_t row = (width * bpp + 31) / 32 * 4;
    uint32_t offset = 14 + 40 + entries * 4;
    std::string s = "BM";
    put32(s, offset + row * height);
    put32(s, 0);
    put32(s, offset);
    put32(s, 40);
    put32(s, width);
    put32(s, height);
    put16(s, 1);
    put16(s, bpp);
    put32(s, 0);               // no compression
    put32(s, row * height);
    put32(s, 2835);            // 72 dots per inch
    put32(s, 2835);
    put32(s, entries);
    put32(s, 0);
    put_palette(s, entries);
    for (uint32_t y = height; y-- > 0;) {
        std::string line(row, '\0');
        for (uint32_t x = 0; x < width; x++) {
            uint32_t c = pixel(x, y, width, height);
            if (bpp == 8)
                line[x] = char(c);
            else
                line[x / 2] = char(line[x / 2] | (x % 2 ? c : c << 4));
        }
        s += line;
    }
    return s;
}

}  // namespace mkrootfs
