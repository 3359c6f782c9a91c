// gui_graphics.h - the graphics layer of the screen toolkit, over the graphics engine: one
// 320 x 240 window with a white background, eight graphics contexts, the seven fonts by the
// names widgets use, and drawing in widget coordinates (inclusive rectangles, text placed by
// its top row). It also keeps the one edit caret and reads BMP headers into image records.
//
// Contexts, all with a white background colour and text drawn without its background:
//     image            copy: pictures drawn normally
//     inverted image   foreground black, copy inverted (10)
//     line, point      foreground black unless gui_set_line_colour / gui_set_point_colour
//     white, black     fills
//     invert           foreground black, equivalence (6): a fill inverts what is there
//     text             foreground black, copy (or copy inverted while inverse text is on); its
//                      font is the current font
// Widget font names and the engine's fonts they stand for:
//     "Liberation_Mono_16" "LiberationMono"       "Liberation_Mono_8x16" "LiberationMono_8_16"
//     "Terminal_6x8"       "Terminal"             "Arial_Unit_32"        "ArialUnit32"
//     "Arial_Digit_32"     "ArialDigit32"         "Arial_6x12"           "Arial"
//     "Font_6x9"           "Font6x9"
//     "Font_8x16", any other name or none: the engine's default font (8 x 16)
// Painters select their widget's font, draw, and end with "Font_8x16".
//
// Used by the one task of the screen program; no lock.
#pragma once
#include <cstdint>
#include "nanox.h"

namespace korvex {

constexpr int GUI_SCREEN_WIDTH = 320, GUI_SCREEN_HEIGHT = 240;
constexpr int GUI_IMAGE_PATH_MAX = 64;  // bytes of a path, its terminating zero included
constexpr int GUI_BMP_HEADER = 54;      // bytes of a BMP's file and information headers

// A picture a widget draws: an image already in memory, else the BMP file at the path (decoded
// at every drawing), else nothing.
struct gui_image {
    int32_t width, height;           // pixels
    char path[GUI_IMAGE_PATH_MAX];   // "" for none
    const nx_image_hdr *image;       // 8-bit pixels of the panel's palette, or null
};

// The widget font names, in the order the fonts are made.
constexpr int GUI_FONT_COUNT = 7;
struct gui_font_name {
    const char *widget_name;
    const char *engine_name;
    int height;
};
extern const gui_font_name gui_font_names[GUI_FONT_COUNT];

// The layer's state, kept for the whole run.
struct gui_graphics {
    bool initialised;
    nx_id window;
    nx_id image_gc, inverted_image_gc, line_gc, point_gc, white_gc, black_gc, invert_gc, text_gc;
    nx_id fonts[GUI_FONT_COUNT];  // in the order of gui_font_names
    int32_t caret_x, caret_y, caret_width, caret_height;  // caret_x -1: no caret
};
extern gui_graphics gui_gfx;

// Opens the engine once on the LCD's screen driver (a later call does nothing), makes the window, contexts and fonts and
// maps the window. When the engine cannot be opened, prints "Can't open graphics" on standard
// output and leaves the layer uninitialised (the next call tries again).
void gui_init_graphics();

// The engine font of a widget font name; 0 (the default font) for any other name.
nx_id gui_font_by_name(const char *name);
// Makes the named font current (the text context's), with font attributes 3 set.
void gui_set_font(const char *name);

void gui_clear_screen();
// Text with its top row at y; nothing for a null text.
void gui_draw_text(const char *text, int x, int y);
// Fills white the box the text would cover at (x, y).
void gui_erase_text(const char *text, int x, int y);
// Width, height and baseline (rows above it) of the text in the current font; 0, 0, 0 for none.
void gui_text_size(const char *text, int *width, int *height, int *baseline);
int gui_char_width();   // widest character of the current font
int gui_char_height();  // its height
// on = 1: text is drawn inverted (copy inverted); any other value: normal.
void gui_set_inverse_text(int on);

void gui_hline(int y, int x1, int x2);
void gui_vline(int x, int y1, int y2);
// Filled rectangles at (x1, y1), abs(x2 - x1 + 1) wide and abs(y2 - y1 + 1) high.
void gui_fill_white(int x1, int y1, int x2, int y2);
void gui_fill_black(int x1, int y1, int x2, int y2);
// Inverts the rectangle at (x1, y1), x2 - x1 + 1 wide and y2 - y1 + 1 high.
void gui_invert_rect(int x1, int y1, int x2, int y2);
void gui_set_line_colour(nx_colour colour);
void gui_set_point_colour(nx_colour colour);
void gui_point(int x, int y);

// Inverts the box w wide and one character of the current font high at (x, y) and remembers
// it as the caret.
void gui_caret(int x, int y, int w);
// Inverts the remembered caret's box back and forgets it; nothing when there is none.
void gui_hide_caret();

// Draws an image record at (x, y): its in-memory image through the screen driver, else its
// file at its size; in the inverted image context when `inverted` is non-zero. PA26 is driven
// high while it draws.
void gui_draw_image(int x, int y, const gui_image *image, int inverted);
// The first 54 bytes of a file: 0, or -1 when it cannot be opened or is shorter.
int gui_read_bmp_header(const char *path, uint8_t buffer[GUI_BMP_HEADER]);
// Fills an image record from a BMP file's header: 0; 1 width not a multiple of 8; 2 wider than
// 320; 3 higher than 240; -1 no record, an unreadable file or a path the record cannot hold.
int gui_read_bmp_info(const char *path, gui_image *image);
// gui_read_bmp_info, and on 0 draws the image normally at (x, y). The check's result.
int gui_draw_bmp_file(const char *path, gui_image *image, int x, int y);

}  // namespace korvex
