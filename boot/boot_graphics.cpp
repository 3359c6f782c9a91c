// boot_graphics.cpp - the boot image's screen objects and its image drawing.
//
// The objects are engine handles in static words common to every program of the image; the
// toolkit's record gui_gfx holds those its text routines and boot_draw_image use, and its
// initialised flag is the set-up's done flag. The contexts 2, 3, 5 and 7 and the top band
// window are made as the instrument's screen has them, for no drawing of this image.
#include "boot/boot_graphics.h"
#include "ulib/stdio.h"

namespace korvex {

gui_graphics gui_gfx = {false, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, -1, 0, 0, 0};

// The boot screen's contexts in the order they are made.
struct boot_gc_setting {
    nx_colour foreground;
    int mode;  // -1: the engine's default (copy), not set
};
constexpr int BOOT_GC_COUNT = 7;
static const boot_gc_setting boot_gc_settings[BOOT_GC_COUNT] = {
    {NX_WHITE, -1},                     // 1 images
    {NX_BLACK, -1},                     // 2
    {NX_WHITE, -1},                     // 3
    {NX_BLACK, NX_MODE_COPY_INVERTED},  // 4 inverted images
    {NX_BLACK, NX_MODE_EQUIV},          // 5
    {NX_BLACK, NX_MODE_COPY},           // 6 text
    {NX_BLACK, NX_MODE_COPY},           // 7
};

// The fonts, made by name in this order (the order of gui_gfx.fonts).
static const struct {
    const char *name;
    int height;
} boot_fonts[GUI_FONT_COUNT] = {
    {"Arial", 16},          {"ArialUnit32", 32},    {"ArialDigit32", 32},
    {"Terminal", 8},        {"LiberationMono", 16}, {"LiberationMono_8_16", 16},
    {"Font6x9", 9},
};

constexpr nx_colour BOOT_BAND_BACKGROUND = 0xC00000, BOOT_BAND_BORDER = 0x800000;
constexpr int BOOT_BAND_HEIGHT = 60;

static struct {
    nx_id gc[BOOT_GC_COUNT];
    nx_id band;  // the top band, made and never mapped
} boot_screen;

static nx_id boot_new_gc(const boot_gc_setting &s) {
    nx_id gc = nx_new_gc();
    nx_set_gc_foreground(gc, s.foreground);
    nx_set_gc_background(gc, NX_WHITE);
    nx_set_gc_use_background(gc, false);
    if (s.mode >= 0)
        nx_set_gc_mode(gc, s.mode);
    return gc;
}

void boot_init_graphics() {
    if (gui_gfx.initialised)
        return;
    nx_set_drivers(&bootfb_screen, nullptr, nullptr);
    if (nx_open() < 0) {
        printf("Can't open graphics\r\n");
        return;
    }
    gui_gfx.window = nx_new_window(NX_ROOT_WINDOW, 0, 0, GUI_SCREEN_WIDTH, GUI_SCREEN_HEIGHT, 0,
                                   NX_WHITE, NX_BLACK);
    for (int i = 0; i < BOOT_GC_COUNT; i++)
        boot_screen.gc[i] = boot_new_gc(boot_gc_settings[i]);
    gui_gfx.image_gc = boot_screen.gc[0];
    gui_gfx.inverted_image_gc = boot_screen.gc[3];
    gui_gfx.text_gc = boot_screen.gc[5];
    for (int i = 0; i < GUI_FONT_COUNT; i++)
        gui_gfx.fonts[i] = nx_create_font(boot_fonts[i].name, boot_fonts[i].height);
    boot_screen.band = nx_new_window(gui_gfx.window, 0, 0, GUI_SCREEN_WIDTH, BOOT_BAND_HEIGHT, 0,
                                     BOOT_BAND_BACKGROUND, BOOT_BAND_BORDER);
    nx_map_window(gui_gfx.window);
    gui_gfx.caret_x = -1;
    gui_gfx.initialised = true;
}

void boot_draw_image(int x, int y, const gui_image *image, int inverted) {
    if (!image->path[0])
        return;
    nx_id gc = inverted ? gui_gfx.inverted_image_gc : gui_gfx.image_gc;
    nx_draw_image_from_file(gui_gfx.window, gc, x, y, image->width, image->height, image->path);
}

}  // namespace korvex
