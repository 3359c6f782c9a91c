// picture.h - a picture being made by mkpicture, and its written forms.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace picture {

// width x height colours 0xRRGGBB, row by row from the top.
struct canvas {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    void put(int x, int y, uint32_t colour) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[(size_t)y * width + x] = colour;
    }
};

// The BMP file of a canvas at 1, 4 or 8 bits a pixel: the 14-byte file header, the 40-byte
// information header, the palette (black and white; sixteen standard colours; the panel's 256
// colours), then the rows bottom-up (or top-down, with a negative height), each padded to four
// bytes. Each pixel takes the nearest palette colour.
std::string bmp_file(const canvas &c, int bpp, bool top_down);

// A firmware source defining the engine image `name` (korvex::nx_image_hdr) of the canvas:
// one byte a pixel, the index of the nearest of the panel's colours, rows from the top.
// `transparent` is the index left out when drawn, or -1 for none.
std::string image_source(const canvas &c, const std::string &name, int transparent,
                         const std::string &command);

// The PNG file of a canvas at one bit a pixel in grey (white where a pixel's grey is at least
// half way), its image data deflated: a picture to look at on a PC. Throws picture::error for
// an empty canvas.
std::string png_file(const canvas &c);

// The index of the panel colour nearest to a colour.
int panel_index(uint32_t colour);

}  // namespace picture
