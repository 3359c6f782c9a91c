// initd_display.cpp - the display divided into two frame-buffer displays.
//
// The frame-buffer device is linked over the LCD with a description of the whole panel, then
// published under /dev/fb/fb0 and /dev/fb/fb1; each of these selects a half of the panel, fb0
// the upper and fb1 the lower. Standard output is offered fb0: the text console tty0 then
// writes into the upper half, a serial line refuses. No result is looked at: without a display
// the start goes on as it is.
#include "drivers/device.h"
#include "drivers/lcd/dev_lcd.h"
#include "fs/vfs.h"
#include "programs/initd/initd.h"
#include "ulib/syscalls.h"

namespace korvex {

// The description of the whole panel, as the frame-buffer device is to keep it.
static void display_panel(int lcd, display_desc *panel) {
    *panel = display_desc{};
    panel->lower_entry = -1;
    ioctl(lcd, LCD_GET_FRAME, &panel->frame);
    ioctl(lcd, FB_GET_INFO, panel);
    panel->palette = nullptr;
    panel->palette_entries = 0;
    panel->lower_entry = -1;
    panel->next = nullptr;
}

// A half of the panel: its height halved, placed by the frame-buffer device.
static void display_half(const display_desc *panel, display_desc *half) {
    *half = *panel;
    half->height = panel->height / 2;
    half->frame = nullptr;
    half->frame_size = 0;
}

void initd_display_setup() {
    display_desc panel, upper, lower;
    int lcd = open("/dev/lcd0", OPEN_WRITE, 0);
    display_panel(lcd, &panel);
    display_half(&panel, &upper);
    display_half(&panel, &lower);
    int fb = open("/dev/fb/fb", OPEN_WRITE, 0);
    int palette_entries = 0;
    const lcd_colour *palette = nullptr;
    ioctl(lcd, LCD_GET_PALETTE, &palette_entries, &palette);
    panel.palette_entries = (uint32_t)palette_entries;
    panel.palette = palette;
    ioctl(fb, DEV_LINK, lcd, &panel);
    fattach(fb, "/dev/fb/fb0");
    fattach(fb, "/dev/fb/fb1");
    close(fb);
    close(lcd);
    int fb0 = open("/dev/fb/fb0", OPEN_WRITE, 0);
    int fb1 = open("/dev/fb/fb1", OPEN_WRITE, 0);
    ioctl(fb0, FB_SELECT, &upper, 1);
    ioctl(fb1, FB_SELECT, &lower, 2);
    close(fb1);
    ioctl(1, DEV_LINK, fb0);
}

}  // namespace korvex
