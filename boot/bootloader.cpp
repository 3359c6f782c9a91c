// bootloader.cpp - the boot-mode program, started in the background by the boot firmware's
// start-up script ("bootloader &") while the shell keeps the console.
//
// It draws the identifier of "/usr/etc/.build" over the splash once, then passes every
// 100 ms for ever: it samples the rotary switch (a non-blocking read of a freshly opened key
// device gives the switch's position, or an event queued since the open) and switches the
// instrument off at OFF; it drives PA25 from the power source and keeps "/var/.pres" present
// while an external supply is connected, rewriting it at each change and every 500 passes.
// Between passes it holds no descriptor.
#include "boot/boot_graphics.h"
#include "boot/bootloader.h"
#include "bus.h"
#include "drivers/board/dev_board.h"
#include "fs/vfs.h"
#include "kernel/fd.h"
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int BOOTLOADER_ID_MAX = 8;  // bytes of "/usr/etc/.build" drawn

static int bootloader_previous = -1;  // the state seen last; -1: none yet

void bootloader_set_output(int request) {
    if (request != (int)BOARD_PA25_HIGH && request != (int)BOARD_PA25_LOW)
        return;
    int fd = open("/dev/board", (int)OPEN_WRITE);
    if (fd < 0)
        return;
    ioctl(fd, request, 0);
    close(fd);
}

int bootloader_poll_power(int *mode) {
    int state = hw_read8(BOOTLOADER_STATUS) & BOOTLOADER_STATE_MASK;
    bootloader_set_output(state == 0 ? (int)BOARD_PA25_HIGH : (int)BOARD_PA25_LOW);
    *mode = state == 0 ? SUPPLY_MAINS : state == 2 ? SUPPLY_CHARGING : SUPPLY_BATTERY;
    if (state == bootloader_previous)
        return 0;
    bootloader_previous = state;
    return -1;
}

// The marker follows the supply mode; a failure waits for the next change or refresh.
static void bootloader_write_marker(int mode) {
    if (mode == SUPPLY_BATTERY) {
        remove(BOOTLOADER_MARKER);
        return;
    }
    int fd = open(BOOTLOADER_MARKER, (int)(OPEN_WRITE | OPEN_CREATE));
    if (fd >= 0)
        close(fd);
}

// The identifier: the first bytes of "/usr/etc/.build" up to its line end, or "V0.00.9". The
// file's line end would otherwise be drawn as the font's glyph for a missing character.
static void bootloader_draw_identifier() {
    int fd = open("/usr/etc/.build", (int)OPEN_READ);
    if (fd < 0) {
        gui_draw_text("V0.00.9", BOOTLOADER_TEXT_X, BOOTLOADER_TEXT_Y);
        return;
    }
    char text[BOOTLOADER_ID_MAX + 1];
    int n = read(fd, text, BOOTLOADER_ID_MAX);
    text[n > 0 ? n : 0] = '\0';
    for (char *c = text; *c; c++)
        if ((unsigned char)*c < ' ') {
            *c = '\0';
            break;
        }
    gui_draw_text(text, BOOTLOADER_TEXT_X, BOOTLOADER_TEXT_Y);
    close(fd);
}

// The key device's next byte without waiting: the switch's position, or a key event queued
// since the open. key keeps its value when the device cannot be opened.
static void bootloader_sample_keys(char *key) {
    int fd = open("/dev/kb0", (int)OPEN_READ);
    if (fd < 0) {
        printf("cannot open /dev/kb0\r\n");
        return;
    }
    int flags = fcntl(fd, FCNTL_GET_FLAGS);
    fcntl(fd, FCNTL_SET_FLAGS, flags | (int)OPEN_NONBLOCK);
    read(fd, key, 1);
    fcntl(fd, FCNTL_SET_FLAGS, flags);
    close(fd);
}

static void bootloader_switch_off() {
    int fd = open("/dev/board", (int)OPEN_READ);
    if (fd < 0)
        return;
    ioctl(fd, BOARD_SHUTDOWN, 0);
    close(fd);
}

int bootloader_main(int, char *[]) {
    boot_init_graphics();
    gui_set_inverse_text(0);
    bootloader_draw_identifier();
    gui_set_inverse_text(0);
    int refresh = BOOTLOADER_REFRESH_PASSES;
    char key = 0;
    int mode;
    bootloader_previous = -1;
    bootloader_poll_power(&mode);  // the first reading is always a change
    bootloader_write_marker(mode);
    for (;;) {
        bootloader_sample_keys(&key);
        if (key == BOOTLOADER_OFF_KEY)
            bootloader_switch_off();
        bool changed = bootloader_poll_power(&mode) != 0;
        refresh--;
        if (changed || refresh <= 0) {
            refresh = BOOTLOADER_REFRESH_PASSES;
            bootloader_write_marker(mode);
        }
        usleep(BOOTLOADER_PASS_US);
    }
}

}  // namespace korvex
