// setup_screens_util.cpp - the setup screens on the board with the display.
#include "setup_screens_util.h"
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include "board_link.h"
#include "fs/vfs.h"
#include "drivers/device.h"
#include "kernel/startup.h"
#include "mgr/mgr_blocks.h"
#include "toolkit_test_util.h"
#include "ulib/syscalls.h"

// A blank EEPROM in the state folder, written by the host (outside the firmware's namespace,
// where fopen is its own).
static bool host_blank_eeprom(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::string blank(STATE_EEPROM_SIZE, '\xFF');
    bool ok = std::fwrite(blank.data(), 1, blank.size(), f) == blank.size();
    return std::fclose(f) == 0 && ok;
}

namespace korvex {

void setup_screens_fixture::SetUp() {
    gui_fixture::SetUp();
    ASSERT_TRUE(host_blank_eeprom(path(::STATE_EEPROM)));
}

void ss_start(bool memory) {
    if (memory) {
        ASSERT_NO_FATAL_FAILURE(ms_start());
    } else {
        tk_open_display();
        ASSERT_NO_FATAL_FAILURE(ms_start_context());
    }
    // The EEPROM's partition as the kernel makes it at start (its I2C bus first), with a new
    // volume of the factory's geometry on /etc.
    mkdir("/dev/hd", 0);
    kernel_i2c_init();
    for (int n = 0; n < DEVICE_COUNT; n++) {
        const device_desc *d = device_table[n];
        if (d && strcmp(device_driver_name(d), "eeprom_24xxx_0") == 0 && d->load(0) >= 0)
            vfs_mknod("/dev/hd/hde", d->kind, n);
    }
    mkdir("/etc", 0);
    mkfs_params p = {100, 499, 64, 32768};
    ASSERT_EQ(mkfs(FS_UFS, "/dev/hd/hde", &p), 0);
    ASSERT_EQ(mount(FS_UFS, "/dev/hd/hde", "/etc"), 0);
    setup_load(&ms_state.setup_values, 0);
    setup_unpack_measure(&ms_state, 0);
    ms_state.mem_fd = open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK));
    ASSERT_GE(ms_state.mem_fd, 0);
    mgr_register_blocks(ms_state.mem_fd);
    ms_ctx.board_fd = open("/dev/board", (int)OPEN_WRITE);
    ASSERT_GE(ms_ctx.board_fd, 0);
    ms_state.log_fd = ms_state.pc_port_fd = ms_state.saved_fd = -1;
    ms_state.r8c_rd_fd = ms_state.r8c_wr_fd = -1;
}

int ss_pc_open() { return open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE)); }

void ss_pc_flags(int pc, uint8_t session_active, uint8_t write_inhibit) {
    pclink_flags f{session_active, write_inhibit};
    ASSERT_EQ(mgr_block_write(pc, MGR_ADDR_PCLINK_FLAGS, &f, 2), 2);
}

void ss_pc_read(int pc, uint8_t *session_active, uint8_t *write_inhibit) {
    pclink_flags f{0xEE, 0xEE};
    lseek(pc, MGR_ADDR_PCLINK_FLAGS, 0);
    EXPECT_EQ(read(pc, &f, 2), 2);
    *session_active = f.session_active;
    *write_inhibit = f.write_inhibit;
}

void ss_mem_event() {
    ms_ctx.working = 1ull << ms_state.mem_fd;
    gui_dispatch(&ms_ctx, 0, GUI_EV_FD, 2);
    ms_ctx.working = 0;
}

bool ss_setup_file(const char *path, setup *out) {
    std::string bytes = ms_file(path);
    if (bytes.size() != sizeof *out)
        return false;
    memcpy(out, bytes.data(), sizeof *out);
    return true;
}

uint32_t ss_now() { return (uint32_t)time(nullptr); }

}  // namespace korvex
