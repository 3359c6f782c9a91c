// png_read.h - a PNG reader for the tests that look at screenshots.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A decoded PNG: 8-bit RGB pixels, or the reason it could not be read. Reads what the LCD's
// PNG writer makes (png.h: 8-bit RGB, filter 0, deflated) with zlib, and checks every CRC and
// the Adler-32.
struct png_image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    uint32_t pixel(int x, int y) const {  // 0xRRGGBB
        size_t i = 3 * ((size_t)y * width + x);
        return (uint32_t)rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
    }
};
png_image png_read(const std::string &bytes);
