// nanox.h - the graphics engine's client calls, as a program of the firmware makes them.
//
// The engine is a library linked into the program (single-process): windows, graphics
// contexts with their colours, raster operation and font, fonts by name, text, lines, points,
// filled rectangles and pictures from BMP files, drawn through the screen driver the program
// supplies (nanox_driver.h). It runs on the system's own calls: files are read with open/read,
// messages go to the calling task's standard error, and its tables are fixed (no heap).
//
// Coordinates are pixels relative to the drawable's top left corner; a drawing is clipped to
// its window, the window's ancestors and the screen. Colours are 0xRRGGBB values, drawn as the nearest colour the
// screen has (at 8 bits, the nearest entry of the palette the screen driver reported). A
// window draws only while it and all its ancestors are mapped. Windows are not clipped by
// their siblings or children: the firmware draws into one window at a time.
//
// Single-threaded: one task draws (the engine keeps no lock).
#pragma once
#include <cstdint>

namespace korvex {

using nx_id = int32_t;       // a window, graphics context or font; 0 names none
using nx_colour = uint32_t;  // 0xRRGGBB
using nx_pixel = uint32_t;   // a pixel value of the screen (a palette index at 8 bits)

constexpr nx_colour NX_BLACK = 0x000000, NX_WHITE = 0xFFFFFF;
constexpr nx_colour nx_rgb(uint8_t red, uint8_t green, uint8_t blue) {
    return (nx_colour)red << 16 | (nx_colour)green << 8 | blue;
}

// The window that covers the whole screen, there from nx_open on.
constexpr nx_id NX_ROOT_WINDOW = 1;

// Raster operations: what drawing colour c makes of a screen pixel d (b: the context's
// background). 17 to 26 are compositing modes; at 8 bits 17, 19 and 23 copy, 21, 22 and 25
// clear, 18, 20, 24 and 26 leave the pixel.
constexpr int NX_MODE_COPY = 0;            // c
constexpr int NX_MODE_XOR = 1;             // d ^ c
constexpr int NX_MODE_OR = 2;              // d | c
constexpr int NX_MODE_AND = 3;             // d & c
constexpr int NX_MODE_CLEAR = 4;           // 0
constexpr int NX_MODE_SET = 5;             // all ones
constexpr int NX_MODE_EQUIV = 6;           // ~(d ^ c)
constexpr int NX_MODE_NOR = 7;             // ~(d | c)
constexpr int NX_MODE_NAND = 8;            // ~(d & c)
constexpr int NX_MODE_INVERT = 9;          // ~d
constexpr int NX_MODE_COPY_INVERTED = 10;  // ~c
constexpr int NX_MODE_OR_INVERTED = 11;    // d | ~c
constexpr int NX_MODE_AND_INVERTED = 12;   // d & ~c
constexpr int NX_MODE_OR_REVERSE = 13;     // c | ~d
constexpr int NX_MODE_AND_REVERSE = 14;    // c & ~d
constexpr int NX_MODE_NOOP = 15;           // d
constexpr int NX_MODE_XOR_BACKGROUND = 16; // d ^ c ^ b
constexpr int NX_MODE_LAST = 26;

// Where the y of a text is: its baseline, its top row, or the row below it.
constexpr uint32_t NX_TEXT_BASELINE = 0x00, NX_TEXT_TOP = 0x01, NX_TEXT_BOTTOM = 0x02;

// Font attributes. Kept with the font and reported; a bitmap font is drawn as it is.
constexpr uint32_t NX_FONT_KERNING = 0x01, NX_FONT_SMOOTH = 0x02;

struct nx_palette_entry {
    uint8_t red, green, blue, unused;
};
constexpr int NX_PALETTE_MAX = 256;

// A picture in memory, its pixels already values of the screen (one byte each, palette
// indices of an 8-bit screen).
struct nx_image_hdr {
    int32_t width, height;      // pixels
    int32_t planes, bpp;        // 1 and 8
    int32_t pitch;              // bytes from one stored row to the next
    int32_t bytes_per_pixel;    // 1
    uint32_t compression;       // NX_IMAGE_BOTTOM_UP: the last screen row is stored first
    int32_t palette_size;       // entries of palette
    uint32_t transparent;       // the pixel value that is not drawn; NX_NO_TRANSPARENT: none
    const nx_palette_entry *palette;
    const uint8_t *bits;
};
constexpr uint32_t NX_IMAGE_BOTTOM_UP = 0x01;
constexpr uint32_t NX_NO_TRANSPARENT = 0xFFFFFFFF;

// A bitmap font in memory: what a screen driver offers as its built-in fonts. A glyph is
// `height` rows of (width + 7) / 8 bytes, the leftmost pixel in the top bit; a character
// outside the font, or of width 0, is drawn as default_char.
struct nx_font_desc {
    const char *name;
    int16_t max_width, height, ascent;  // pixels; ascent: rows above the baseline
    uint16_t first_char, char_count;
    uint16_t default_char;
    const uint8_t *bits;
    const uint32_t *offsets;  // a glyph's first byte in bits; null: glyph i at i x its size
    const uint8_t *widths;    // null: every glyph max_width wide
};

struct nx_gc_info {
    nx_id gc;
    int32_t mode;
    nx_id font;  // 0: the default font
    nx_colour foreground, background;
    bool use_background;  // text fills its cells with the background first
};

struct nx_font_info {
    nx_id font;
    int32_t max_width, height, baseline;  // pixels; baseline: rows above it
    bool fixed;                           // every character as wide
    uint32_t attributes;
    uint8_t widths[256];                  // the advance of every character code
};

// What the screen is, as its driver reports it.
struct nx_screen_info {
    int32_t rows, cols;  // the screen as drawn (its virtual resolution)
    int32_t planes, bpp;
    int32_t ncolors;
    int32_t pixtype;
    int32_t fonts;       // built-in fonts
    int32_t portrait;    // NX_PORTRAIT_*
};

// Opens the engine on the program's screen driver (a second call does nothing). 0, or -1
// when the screen (or a keyboard or mouse that is there) cannot be opened.
int nx_open();
void nx_close();
// Turns the screen (NX_PORTRAIT_* of nanox_driver.h); the root window takes its new size.
void nx_set_portrait(int32_t mode);
// What the screen driver reports of the screen; all zero while the engine is closed.
void nx_get_screen_info(nx_screen_info *info);

// A window inside `parent` at (x, y), width x height, with a border of `border` pixels
// around it; unmapped. Its id, or 0 when the parent is none or the table is full.
nx_id nx_new_window(nx_id parent, int x, int y, int width, int height, int border,
                    nx_colour background, nx_colour border_colour);
// Maps a window: once it shows, its border is drawn and it is cleared to its background (so
// are its mapped children).
void nx_map_window(nx_id window);
// Fills width x height pixels at (x, y) of a window with its background.
void nx_clear_area(nx_id window, int x, int y, int width, int height);

// A new context: copy mode, foreground black, background white, background drawn, the
// default font. Its id, or 0 when the table is full.
nx_id nx_new_gc();
void nx_set_gc_foreground(nx_id gc, nx_colour colour);
void nx_set_gc_background(nx_id gc, nx_colour colour);
void nx_set_gc_use_background(nx_id gc, bool on);
void nx_set_gc_mode(nx_id gc, int mode);  // 0 to NX_MODE_LAST; others are ignored
void nx_set_gc_font(nx_id gc, nx_id font);
bool nx_get_gc_info(nx_id gc, nx_gc_info *info);

// The built-in font named `name` (exactly), or the default font for any other name; the
// height is that of the font. Its id, or 0 when the table is full.
nx_id nx_create_font(const char *name, int height);
void nx_set_font_attr(nx_id font, uint32_t set, uint32_t clear);
bool nx_get_font_info(nx_id font, nx_font_info *info);

// Draws count characters of text (count < 0: up to its end) in the context's font and
// foreground at (x, y), y placed by the NX_TEXT_* flags.
void nx_text(nx_id drawable, nx_id gc, int x, int y, const char *text, int count, uint32_t flags);
// Width, height and baseline (rows above it) of the text in the context's font.
void nx_get_gc_text_size(nx_id gc, const char *text, int count, uint32_t flags, int *width,
                         int *height, int *base);

void nx_fill_rect(nx_id drawable, nx_id gc, int x, int y, int width, int height);
// A line from (x1, y1) to (x2, y2), both ends drawn.
void nx_line(nx_id drawable, nx_id gc, int x1, int y1, int x2, int y2);
void nx_point(nx_id drawable, nx_id gc, int x, int y);
// Draws the BMP file at path (1, 4 or 8 bits a pixel, uncompressed, stored bottom-up or
// top-down) at (x, y), scaled to width x height. A file that cannot be read whole or is no
// such picture draws nothing and is reported once on standard error.
void nx_draw_image_from_file(nx_id drawable, nx_id gc, int x, int y, int width, int height,
                             const char *path);

}  // namespace korvex
