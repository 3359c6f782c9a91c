// bmp_write.h - plain generated pictures as uncompressed BMP files.
#pragma once
#include <cstdint>
#include <string>

namespace mkrootfs {

// The bytes of a BMP file of width x height pixels at 4 or 8 bits per pixel, with a 40-byte
// information header and a full palette: a frame around vertical bars of the palette's first
// sixteen colours.
std::string bmp_picture(uint32_t width, uint32_t height, uint32_t bits_per_pixel);

}  // namespace mkrootfs
