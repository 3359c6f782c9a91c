// gui_test_util.h - the whole board with its devices and the displays as the start-up builds
// them, for the tests of the graphics engine, the LCD screen driver and the graphics layer.
//
// gui_run(fn) runs fn as process 1 on a fresh CPU in virtual time after the board and device
// start-up of the display tests (display_test_util.h), initd's display division (fb/fb linked
// over lcd0 with the panel's description and palette, its two halves added) and a ufs volume
// on the RAM disk mounted on /mnt (for pictures and the captured streams); fn then draws through the engine exactly as a program of the firmware does, and looks
// at the panel through the LCD controller's model.
#pragma once
#include <cstdint>
#include <string>
#include "display_test_util.h"
#include "gui_probe.h"

namespace korvex {

struct gui_fixture : display_fixture {};

void gui_run(const gui_fixture &f, void (*fn)());

// Display 0's frame: where the screen driver draws (and what the panel shows).
uint8_t *gui_frame();
// The panel as it shows now (lcdc_render, into a buffer kept until the next call).
gui_probe_picture gui_screen();
uint32_t gui_screen_pixel(int x, int y);  // 0xRRGGBB of the last gui_screen
// The panel written as a PNG file (lcdc_screenshot); "" or the reason it failed.
std::string gui_screenshot(const std::string &path);

// Opens descriptors 0, 1 and 2 of the calling process on /mnt/in, /mnt/out and /mnt/err;
// gui_stream_text(1 or 2) is what has been written on one of them since.
void gui_streams_open();
std::string gui_stream_text(int fd);

// A file through the system's calls, from inside gui_run.
void gui_put_file(const char *path, const std::string &bytes);
// A file of the host (a build product), "" when it cannot be read.
std::string gui_host_file(const std::string &path);

// The bytes of an uncompressed BMP file: the 54 header bytes for a width, a height (negative:
// stored top-down), a depth, `colours` palette entries of `palette` (0xRRGGBB), then the
// given pixel rows as they are stored.
std::string gui_bmp_bytes(int32_t width, int32_t height, int bpp, const uint32_t *palette,
                          int colours, const std::string &rows);

}  // namespace korvex
