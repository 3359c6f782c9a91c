// nx_open.cpp - opening and closing the engine on the program's drivers, turning the screen.
//
// Open asks the screen driver the program named (nx_set_drivers) to open, then the keyboard and mouse drivers (a driver that
// says its device is absent is left out), learns the palette of an 8-bit screen from the
// driver and makes the root window as large as the screen. Close undoes it in reverse.
#include <cstring>
#include "nx_internal.h"

namespace korvex {

nx_engine nx_state;
nx_palette_entry nx_palette[NX_PALETTE_MAX];
int nx_palette_size;

// The palette the engine offers a driver that takes one: 3 bits of red and green, 2 of blue.
static void nx_palette_standard(int entries) {
    for (int i = 0; i < entries; i++) {
        nx_palette[i].red = (uint8_t)((i >> 5 & 7) * 255 / 7);
        nx_palette[i].green = (uint8_t)((i >> 2 & 7) * 255 / 7);
        nx_palette[i].blue = (uint8_t)((i & 3) * 255 / 3);
        nx_palette[i].unused = 0;
    }
}

static void nx_palette_learn(nx_screen_device *psd) {
    nx_colour_forget();
    nx_palette_size = 0;
    if (psd->pixtype != NX_PIXEL_PALETTE || psd->bpp > 8)
        return;
    nx_palette_size = 1 << psd->bpp;
    nx_palette_standard(nx_palette_size);
    if (psd->set_palette)
        psd->set_palette(psd, 0, nx_palette_size, nx_palette);
}

// The root window: the whole screen as drawn, black, mapped.
static void nx_root_fit(nx_screen_device *psd) {
    nx_window &root = nx_state.windows[NX_ROOT_WINDOW - 1];
    root = nx_window{};
    root.used = root.mapped = true;
    root.width = psd->xvirtres;
    root.height = psd->yvirtres;
    root.background = NX_BLACK;
}

// Opens the keyboard and mouse drivers; false when one that is there fails.
static bool nx_input_open() {
    const nx_kbd_driver *kbd = nx_state.keyboard_driver;
    const nx_mouse_driver *mouse = nx_state.mouse_driver;
    int k = kbd && kbd->open ? kbd->open() : -2;
    if (k == -1)
        return false;
    int m = mouse && mouse->open ? mouse->open() : -2;
    if (m == -1) {
        if (k >= 0 && kbd->close)
            kbd->close();
        return false;
    }
    nx_state.keyboard = k >= 0;
    nx_state.mouse = m >= 0;
    return true;
}

void nx_set_drivers(nx_screen_device *screen, const nx_kbd_driver *keyboard,
                    const nx_mouse_driver *mouse) {
    if (nx_state.open)
        return;
    nx_state.screen = screen;
    nx_state.keyboard_driver = keyboard;
    nx_state.mouse_driver = mouse;
}

int nx_open() {
    if (nx_state.open)
        return 0;
    nx_screen_device *psd = nx_state.screen;
    if (!psd || !psd->open || !psd->open(psd))
        return -1;
    if (!nx_input_open()) {
        if (psd->close)
            psd->close(psd);
        return -1;
    }
    memset(nx_state.windows, 0, sizeof nx_state.windows);
    memset(nx_state.gcs, 0, sizeof nx_state.gcs);
    memset(nx_state.fonts, 0, sizeof nx_state.fonts);
    nx_state.psd = psd;
    nx_palette_learn(psd);
    nx_root_fit(psd);
    nx_state.open = true;
    return 0;
}

void nx_close() {
    if (!nx_state.open)
        return;
    if (nx_state.mouse && nx_state.mouse_driver->close)
        nx_state.mouse_driver->close();
    if (nx_state.keyboard && nx_state.keyboard_driver->close)
        nx_state.keyboard_driver->close();
    if (nx_state.psd->close)
        nx_state.psd->close(nx_state.psd);
    nx_state.open = false;
    nx_state.psd = nullptr;
}

void nx_set_portrait(int32_t mode) {
    if (!nx_state.open)
        return;
    nx_screen_device *psd = nx_state.psd;
    psd->portrait = mode;
    if (psd->set_portrait)
        psd->set_portrait(psd);
    nx_window &root = nx_state.windows[NX_ROOT_WINDOW - 1];
    root.width = psd->xvirtres;
    root.height = psd->yvirtres;
}

void nx_get_screen_info(nx_screen_info *info) {
    *info = nx_screen_info{};
    if (!nx_state.open)
        return;
    if (nx_state.psd->get_screen_info)
        nx_state.psd->get_screen_info(nx_state.psd, info);
    info->portrait = nx_state.psd->portrait;
}

}  // namespace korvex
