// sovak_null_input.cpp - the null keyboard and mouse drivers: the program reads its keys
// itself (the screen loop), so the engine is told there is neither device.
#include "nanox/sovak_screen_fb.h"

namespace korvex {

static int sovak_kbd_open() { return -2; }
static void sovak_kbd_close() {}
static int sovak_kbd_read(uint32_t *, uint32_t *, uint32_t *) { return 0; }

static void sovak_kbd_modifiers(uint32_t *modifiers, uint32_t *current) {
    if (modifiers)
        *modifiers = 0;
    if (current)
        *current = 0;
}

const nx_kbd_driver sovak_kbd_null = {sovak_kbd_open, sovak_kbd_close, sovak_kbd_modifiers,
                                      sovak_kbd_read, nullptr};

static int sovak_mouse_open() { return -2; }
static void sovak_mouse_close() {}
static int sovak_mouse_buttons() { return 0; }
static int sovak_mouse_read(int *, int *, int *, int *) { return 0; }
static int sovak_mouse_poll() { return 0; }

static void sovak_mouse_accel(int *scale, int *threshold) {
    *scale = 3;
    *threshold = 5;
}

const nx_mouse_driver sovak_mouse_null = {sovak_mouse_open, sovak_mouse_close, sovak_mouse_buttons,
                                          sovak_mouse_accel, sovak_mouse_read, sovak_mouse_poll};

}  // namespace korvex
