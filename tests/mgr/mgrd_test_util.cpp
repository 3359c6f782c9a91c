// mgrd_test_util.cpp - mgrd's start-up for its tests (mgrd_test_util.h).
#include "mgrd_test_util.h"
#include <gtest/gtest.h>
#include <cstring>
#include "drivers/device.h"
#include "drivers/tty/dev_tty.h"
#include "gui/gui_graphics.h"
#include "gui/gui_screen.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_start.h"
#include "ulib/syscalls.h"

namespace korvex {

// Closing descriptors 0 to 2 first frees them, so the keys opened first can land on 0 and the LCD
// on 1, which the asserts below demand and which mgrd reads and writes through.
void mgrd_open_display() {
    for (int fd = 0; fd < 3; fd++)
        close(fd);
    ASSERT_EQ(open("/dev/kb0", OPEN_READ | OPEN_NONBLOCK), 0);
    ASSERT_EQ(open("/dev/lcd0", OPEN_WRITE), 1);
    gui_init_graphics();
}

// Both records are zeroed before linking; log_fd is then set to -1 because the zero left by memset
// would name descriptor 0, the keyboard, as the log.
void mgrd_open_state(gui_ctx *ctx, mgr_state *st) {
    memset(ctx, 0, sizeof *ctx);
    memset(st, 0, sizeof *st);
    ctx->state = st;
    mgr_state_ref = st;
    st->cur_record = &mgr_record;
    st->log_fd = -1;
}

// The same R8C descriptor is stored as both the read and write descriptor. The speed is set on
// ttys2 before the R8C is linked over it.
void mgrd_link_r8c(mgr_state *st) {
    int tty = open("/dev/ttys2", OPEN_READ | OPEN_WRITE);
    int fd = open("/dev/r8c", OPEN_READ | OPEN_WRITE);
    ASSERT_GE(tty, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ioctl(tty, TTY_SET_SPEED, 57600), 0);
    ASSERT_EQ(ioctl(fd, DEV_LINK, tty), 0);
    st->r8c_rd_fd = st->r8c_wr_fd = fd;
    st->r8c_regs[R8C_ENABLE_INTERRUPT] = R8C_MASK_IDLE;
    mgr_r8c_put_u16(st, R8C_BOUND_VOLTAGE, R8C_BOUND_VOLTAGE_DEFAULT);
    mgr_r8c_put_u16(st, R8C_BOUND_TEMP, R8C_BOUND_TEMP_DEFAULT);
    mgr_r8c_put_u16(st, R8C_BOUND_BATT, R8C_BOUND_BATT_DEFAULT);
}

// The table is installed before gui_start, which then leaves the empty screen open.
void mgrd_start_screens(gui_ctx *ctx) {
    gui_install_screens(gui_screen_table);
    gui_start(ctx);
    backlight_on = 1;
}

}  // namespace korvex
