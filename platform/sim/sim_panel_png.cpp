// sim_panel_png.cpp - the panel page's LCD pictures as compressed PNG files.
//
// The LCD is mostly large areas of a few colours: deflated by zlib (which korvex-sim has with
// cpp-httplib) a picture is a few KiB instead of the 230 KB of stored blocks the screenshot
// writer makes, so a page at twenty pictures a second stays usable over a slow forwarded link.
// Layout: the signature, IHDR (8-bit truecolour, no interlace), one IDAT holding the zlib
// stream of the scan lines (each its filter byte 0 and the pixels), IEND.
#include <zlib.h>
#include <cstring>
#include <vector>
#include "sim_panel.h"

namespace {

void put_be32(std::string &out, uint32_t v) {
    char b[4] = {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    out.append(b, 4);
}

void chunk(std::string &out, const char *type, const uint8_t *data, size_t len) {
    put_be32(out, (uint32_t)len);
    size_t at = out.size();
    out.append(type, 4);
    out.append((const char *)data, len);
    put_be32(out, (uint32_t)crc32(0, (const Bytef *)out.data() + at, (uInt)(len + 4)));
}

}  // namespace

std::string panel_png(int width, int height, const uint8_t *rgb) {
    size_t line = (size_t)width * 3;
    std::vector<uint8_t> raw((line + 1) * (size_t)height);
    for (int y = 0; y < height; y++) {
        raw[(line + 1) * y] = 0;
        memcpy(&raw[(line + 1) * y + 1], rgb + line * y, line);
    }
    uLongf zlen = compressBound((uLong)raw.size());
    std::vector<uint8_t> z(zlen);
    if (compress2(z.data(), &zlen, raw.data(), (uLong)raw.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        return std::string();
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    std::string out(signature, sizeof signature);
    uint8_t ihdr[13] = {(uint8_t)(width >> 24),  (uint8_t)(width >> 16),  (uint8_t)(width >> 8),
                        (uint8_t)width,          (uint8_t)(height >> 24), (uint8_t)(height >> 16),
                        (uint8_t)(height >> 8),  (uint8_t)height,
                        8,    // bits per sample
                        2,    // truecolour
                        0, 0, 0};
    chunk(out, "IHDR", ihdr, sizeof ihdr);
    chunk(out, "IDAT", z.data(), zlen);
    chunk(out, "IEND", nullptr, 0);
    return out;
}
