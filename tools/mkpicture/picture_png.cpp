// picture_png.cpp - a canvas as a black-and-white PNG file, for pictures meant to be looked at
// on a PC (the documentation's gallery of messages): one bit a pixel, grey scale, each row
// with filter 0, the image data deflated by zlib at its best compression.
#include <zlib.h>
#include "picture.h"
#include "picture_draw.h"

namespace picture {

namespace {

void put32(std::string &s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        s += (char)(v >> shift & 0xFF);
}

void chunk(std::string &file, const char *type, const std::string &data) {
    put32(file, (uint32_t)data.size());
    std::string body = std::string(type, 4) + data;
    file += body;
    put32(file, (uint32_t)crc32(0, (const Bytef *)body.data(), (uInt)body.size()));
}

// A pixel is white when its grey (the mean of red, green and blue) is at least half way.
bool is_white(uint32_t colour) {
    return (colour >> 16 & 0xFF) + (colour >> 8 & 0xFF) + (colour & 0xFF) >= 3 * 128;
}

}  // namespace

std::string png_file(const canvas &c) {
    if (c.width < 1 || c.height < 1)
        throw error("a PNG needs at least one pixel");
    size_t row = ((size_t)c.width + 7) / 8;
    std::string raw;
    raw.reserve((row + 1) * c.height);
    for (int y = 0; y < c.height; y++) {
        raw += '\0';  // filter 0
        for (size_t byte = 0; byte < row; byte++) {
            unsigned bits = 0;
            for (int b = 0; b < 8; b++) {
                int x = (int)(byte * 8) + b;
                bool white = x < c.width && is_white(c.pixels[(size_t)y * c.width + x]);
                bits |= (unsigned)white << (7 - b);
            }
            raw += (char)bits;
        }
    }
    uLongf size = compressBound((uLong)raw.size());
    std::string packed(size, '\0');
    if (compress2((Bytef *)&packed[0], &size, (const Bytef *)raw.data(), (uLong)raw.size(),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw error("the PNG's image data cannot be compressed");
    packed.resize(size);
    std::string header;
    put32(header, (uint32_t)c.width);
    put32(header, (uint32_t)c.height);
    header += std::string("\x01\x00\x00\x00\x00", 5);  // 1 bit, grey, deflate, filter, no interlace
    std::string file = "\x89PNG\r\n\x1a\n";
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", "");
    return file;
}

}  // namespace picture
