// display_test_util.cpp - the board-and-devices start-up of the display driver tests.
#include "display_test_util.h"
#include <cstdio>
#include "driver_boot_util.h"
#include "drivers/lcd/dev_lcd.h"
#include "fs/vfs.h"
#include "fs/vfs_syscall.h"
#include "kernel_harness.h"
#include "test_temp_dir.h"

namespace korvex {

// display_record_end appends each reason the board gives for ending; SetUp clears it.
std::vector<board_exit_reason> display_ends;
static std::string s_dir;
static void (*s_fn)();

// cpu_stop ends the harness run, so display_run returns after a board exit.
static void display_record_end(board_exit_reason reason) {
    display_ends.push_back(reason);
    cpu_stop();
}

static void display_nodes() {
    vfs_mkdir("/dev/fb", 0);
    for (int n = 0; n < DEVICE_COUNT; n++)
        driver_node(n);
}

// The lambda captures nothing, so the fixture folder and fn reach it through s_dir and s_fn;
// cpu_stop after fn ends the run.
void display_run(const display_fixture &f, void (*fn)()) {
    s_dir = f.dir;
    s_fn = fn;
    kernel_harness_run([] {
        board_set_exit_hook(display_record_end);
        driver_boot(s_dir, display_nodes);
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

// Stays nullptr when LCD_GET_FRAME fails.
uint8_t *display_frame(int lcd_fd) {
    uint8_t *frame = nullptr;
    dioctl(lcd_fd, LCD_GET_FRAME, (intptr_t)&frame);
    return frame;
}

}  // namespace korvex
