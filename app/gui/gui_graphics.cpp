// gui_graphics.cpp - the layer's start: the engine, the window, the contexts and the fonts.
#include <cstring>
#include "gui/gui_graphics.h"
#include "nanox/sovak_screen_fb.h"
#include "ulib/stdio.h"

namespace korvex {

// caret_x starts at -1, so gui_hide_caret does nothing before the first caret. The font ids start
// at 0.
gui_graphics gui_gfx = {false, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, -1, 0, 0, 0};

// The index of each entry is also the index of its font in gui_gfx.fonts.
const gui_font_name gui_font_names[GUI_FONT_COUNT] = {
    {"Arial_6x12", "Arial", 16},
    {"Arial_Unit_32", "ArialUnit32", 32},
    {"Arial_Digit_32", "ArialDigit32", 32},
    {"Terminal_6x8", "Terminal", 8},
    {"Liberation_Mono_16", "LiberationMono", 16},
    {"Liberation_Mono_8x16", "LiberationMono_8_16", 16},
    {"Font_6x9", "Font6x9", 9},
};

// These attributes are set again on whichever font gui_set_font makes current.
constexpr uint32_t GUI_FONT_ATTRIBUTES = NX_FONT_KERNING | NX_FONT_SMOOTH;

// A context with the layer's common settings: white background, not drawn.
static nx_id gui_new_gc(nx_colour foreground, int mode) {
    nx_id gc = nx_new_gc();
    nx_set_gc_foreground(gc, foreground);
    nx_set_gc_background(gc, NX_WHITE);
    nx_set_gc_use_background(gc, false);
    nx_set_gc_mode(gc, mode);
    return gc;
}

static void gui_make_contexts() {
    gui_gfx.image_gc = gui_new_gc(NX_BLACK, NX_MODE_COPY);
    gui_gfx.inverted_image_gc = gui_new_gc(NX_BLACK, NX_MODE_COPY_INVERTED);
    gui_gfx.line_gc = gui_new_gc(NX_BLACK, NX_MODE_COPY);
    gui_gfx.point_gc = gui_new_gc(NX_BLACK, NX_MODE_COPY);
    gui_gfx.white_gc = gui_new_gc(NX_WHITE, NX_MODE_COPY);
    gui_gfx.black_gc = gui_new_gc(NX_BLACK, NX_MODE_COPY);
    gui_gfx.invert_gc = gui_new_gc(NX_BLACK, NX_MODE_EQUIV);
    gui_gfx.text_gc = gui_new_gc(NX_BLACK, NX_MODE_COPY);
}

void gui_init_graphics() {
    // After a successful open, later calls return here.
    if (gui_gfx.initialised)
        return;
    nx_set_drivers(&sovak_screen_fb, &sovak_kbd_null, &sovak_mouse_null);
    if (nx_open() < 0) {
        printf("Can't open graphics\r\n");
        return;
    }
    gui_gfx.window = nx_new_window(NX_ROOT_WINDOW, 0, 0, GUI_SCREEN_WIDTH, GUI_SCREEN_HEIGHT, 0,
                                   NX_WHITE, NX_BLACK);
    gui_make_contexts();
    // Fonts are created in table order, which keeps gui_gfx.fonts aligned with gui_font_names.
    for (int i = 0; i < GUI_FONT_COUNT; i++)
        gui_gfx.fonts[i] = nx_create_font(gui_font_names[i].engine_name, gui_font_names[i].height);
    nx_map_window(gui_gfx.window);
    // The caret is reset here so the first gui_hide_caret finds nothing to invert back.
    gui_gfx.caret_x = -1;
    gui_gfx.initialised = true;
}

nx_id gui_font_by_name(const char *name) {
    // A null name or any name not in the table gives 0. For example, "Font_8x16" gives 0, the
    // engine's default font.
    for (int i = 0; name && i < GUI_FONT_COUNT; i++)
        if (strcmp(name, gui_font_names[i].widget_name) == 0)
            return gui_gfx.fonts[i];
    return 0;
}

void gui_set_font(const char *name) {
    // A null name selects font 0, which is how painters return to the default font after drawing.
    nx_id font = gui_font_by_name(name);
    nx_set_font_attr(font, GUI_FONT_ATTRIBUTES, 0);
    nx_set_gc_font(gui_gfx.text_gc, font);
}

void gui_clear_screen() { nx_clear_area(gui_gfx.window, 0, 0, GUI_SCREEN_WIDTH, GUI_SCREEN_HEIGHT); }

}  // namespace korvex
