// png.h - a PNG writer for the board's screenshots: 8-bit RGB, no filter, the image data in
// stored (uncompressed) deflate blocks, so that no compression library is needed.
#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 (the PNG and zlib polynomial 0xEDB88320) of len bytes, continuing from crc (0 to
// start), and the zlib Adler-32 sum, continuing from adler (1 to start).
uint32_t png_crc32(uint32_t crc, const uint8_t *p, size_t len);
uint32_t png_adler32(uint32_t adler, const uint8_t *p, size_t len);

// Writes width x height pixels of red, green, blue bytes, line by line, to path (replacing
// it). 0, or -1 with errno set.
int png_write_rgb(const char *path, int width, int height, const uint8_t *rgb);
