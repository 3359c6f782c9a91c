// display_test_util.cpp - the board-and-devices start-up of the display driver tests.
#include "display_test_util.h"
#include <cstdio>
#include <cstring>
#include "bus.h"
#include "drivers/lcd/dev_lcd.h"
#include "fs/vfs.h"
#include "fs/vfs_syscall.h"
#include "kernel/errors.h"
#include "kernel_harness.h"
#include "test_temp_dir.h"
#include "ulib/io_stats.h"

namespace korvex {

std::vector<board_exit_reason> display_ends;
static std::string s_dir;
static void (*s_fn)();

static void display_record_end(board_exit_reason reason) {
    display_ends.push_back(reason);
    cpu_stop();
}

static void display_nodes() {
    vfs_mkdir("/dev/fb", 0);
    for (int n = 0; n < DEVICE_COUNT; n++) {
        const device_desc *d = device_table[n];
        if (!d || (d->load && d->load(0) < 0))
            continue;
        char path[40] = "/dev/";
        strncat(path, d->name, sizeof path - 6);
        vfs_mknod(path, d->kind, n);
    }
}

static void display_boot() {
    board_config cfg;
    cfg.state_dir = s_dir.c_str();
    bus_set_strict(true);
    ASSERT_EQ(board_init(&cfg), 0);
    board_set_exit_hook(display_record_end);
    kernel_booting = 1;
    vfs_init();
    vfs_lock_init();
    vfs_mount_root();
    vfs_mkdir("/dev", 0);
    display_nodes();
    io_stats_init();
    kernel_booting = 0;
}

void display_run(const display_fixture &f, void (*fn)()) {
    s_dir = f.dir;
    s_fn = fn;
    kernel_harness_run([] {
        display_boot();
        s_fn();
        cpu_stop();
    });
}

void display_fixture::SetUp() {
    dir = test_temp_dir_make("display_test");
    ASSERT_FALSE(dir.empty());
    display_ends.clear();
}

void display_fixture::TearDown() { test_temp_dir_remove(dir); }

uint8_t *display_frame(int lcd_fd) {
    uint8_t *frame = nullptr;
    dioctl(lcd_fd, LCD_GET_FRAME, (intptr_t)&frame);
    return frame;
}

}  // namespace korvex
