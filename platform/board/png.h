// png.h - the PNG writer of the LCD's pictures: the control socket's screenshots and film, and
// the panel page's pictures. 8-bit RGB, each line with filter 0, the image data deflated by
// zlib: the LCD is mostly large areas of a few colours, so a picture is a few KiB.
#pragma once
#include <cstdint>
#include <string>

// width x height pixels of red, green, blue bytes, line by line, as a PNG file's bytes; empty
// when the size is not a picture's or zlib fails.
std::string png_encode_rgb(int width, int height, const uint8_t *rgb);

// The same written to path, replacing it whole: written to a temporary name beside it and
// renamed over it, so a reader never sees half a picture. 0, or -1 with errno set.
int png_write_rgb(const char *path, int width, int height, const uint8_t *rgb);
