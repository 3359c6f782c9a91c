// driver_boot_util.cpp - the board and VFS start-up of the driver tests.
#include "driver_boot_util.h"
#include <gtest/gtest.h>
#include <cstring>
#include "board.h"
#include "bus.h"
#include "drivers/device.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel_harness.h"
#include "ulib/io_stats.h"

namespace korvex {

void driver_node(int n) {
    const device_desc *d = device_table[n];
    // A missing row, or one whose load fails, gets no node; a row with no load function gets a
    // node without any check.
    if (!d || (d->load && d->load(0) < 0))
        return;
    char path[40] = "/dev/";
    // "/dev/" takes 5 of the 40 bytes, so at most 34 more characters plus the terminator fit.
    strncat(path, d->name, sizeof path - 6);
    vfs_mknod(path, d->kind, n);
}

void driver_boot(const std::string &state_dir, void (*nodes)()) {
    board_config cfg;
    cfg.state_dir = state_dir.c_str();
    bus_set_strict(true);
    ASSERT_EQ(board_init(&cfg), 0);
    // Set across the VFS bring-up and nodes(), and cleared once the statistics are ready.
    kernel_booting = 1;
    vfs_init();
    vfs_lock_init();
    vfs_mount_root();
    vfs_mkdir("/dev", 0);
    nodes();
    io_stats_init();
    kernel_booting = 0;
}

}  // namespace korvex
