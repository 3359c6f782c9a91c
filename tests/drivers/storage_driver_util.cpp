// storage_driver_util.cpp - the board start-up of the storage drivers' tests.
#include "storage_driver_util.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "board.h"
#include "bus.h"
#include "drivers/device.h"
#include "fs/ufs/ufs.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/startup.h"
#include "kernel_harness.h"
#include "rtos.h"
#include "test_temp_dir.h"
#include "ulib/syscalls.h"

namespace korvex {

static std::string s_dir;
static void (*s_fn)();
// Set only when fn returns, so it tells a finished power-on from one the board ended.
static bool s_ran;
static bool s_ended;  // the board ended the power-on (board_exit)

// The board ends the power-on: the CPU goes back to the test, the tasks stay where they were.
static void storage_board_end(board_exit_reason) {
    s_ended = true;
    cpu_stop();
}

static void storage_boot() {
    board_config cfg;
    cfg.state_dir = s_dir.c_str();
    bus_set_strict(true);
    ASSERT_EQ(board_init(&cfg), 0);
    board_set_exit_hook(storage_board_end);
    kernel_booting = 1;
    vfs_init();
    vfs_lock_init();
    vfs_mount_root();
    // The folders the start-up makes before the statistics, the I2C bus and the device nodes.
    for (const char *d : {"/dev", "/dev/hd", "/etc", "/mem"})
        vfs_mkdir(d, 0);
    kernel_stats_init();
    kernel_i2c_init();
    kernel_dev_nodes();
    kernel_booting = 0;
}

bool storage_power_on(const storage_fixture &f, void (*fn)()) {
    s_dir = f.dir;
    s_fn = fn;
    s_ran = false;
    s_ended = false;
    cpu_heap_reset();  // a new power-on: nothing of the last one's heap is in use
    int pid = kernel_harness_run([] {
        storage_boot();
        s_fn();
        s_ran = true;
        cpu_stop();
    });
    board_set_exit_hook(nullptr);
    // The test body always runs as the first process of its power-on.
    EXPECT_EQ(pid, 1);
    // If neither flag is set, the CPU stopped for some other reason; the result is false in that
    // case too.
    EXPECT_TRUE(s_ran || s_ended) << "the power-on ran to its end or the board ended it";
    // False when the board ended the power-on, so a test can expect a cut with EXPECT_FALSE.
    return s_ran;
}

std::string storage_fixture::state(const char *name, uint64_t offset, size_t count) const {
    std::string bytes(count, '\0');
    FILE *fp = fopen(path(name).c_str(), "rb");
    // A missing file reads as empty; a file shorter than offset plus count gives back only the
    // bytes it has.
    if (!fp)
        return "";
    fseeko(fp, (off_t)offset, SEEK_SET);
    bytes.resize(fread(&bytes[0], 1, count, fp));
    fclose(fp);
    return bytes;
}

void storage_fixture::state_write(const char *name, uint64_t offset, const std::string &bytes) const {
    // Opening for update keeps the bytes around the written range; only a missing file is created.
    FILE *fp = fopen(path(name).c_str(), "r+b");
    if (!fp)
        fp = fopen(path(name).c_str(), "w+b");
    ASSERT_NE(fp, nullptr);
    fseeko(fp, (off_t)offset, SEEK_SET);
    fwrite(bytes.data(), 1, bytes.size(), fp);
    fclose(fp);
}

void storage_fixture::SetUp() {
    dir = test_temp_dir_make("storage_test");
    ASSERT_FALSE(dir.empty());
    // 32768 bytes of 0xFF as the EEPROM's state file: the chip is fitted and blank.
    state_write(STATE_EEPROM, 0, std::string(32768, '\xFF'));
}

void storage_fixture::TearDown() { test_temp_dir_remove(dir); }

bool node_exists(const char *path) {
    stat_record st;
    return stat(path, &st) == 0;
}

int sd_stack() {
    int sd = open("/dev/sd", OPEN_READ | OPEN_WRITE);
    int host = open("/dev/mci", OPEN_READ | OPEN_WRITE);
    // Both nodes must open and the link of sd over mci must succeed before sd is attached under
    // /dev/hd.
    if (sd < 0 || host < 0 || ioctl(sd, DEV_LINK, host) < 0)
        return -1;
    if (fattach(sd, "/dev/hd/sd0") < 0)
        return -1;
    return sd;
}

// Truncated to 32 bits; the difference of two readings stays right across a wrap because the
// arithmetic is unsigned.
uint32_t ticks() { return (uint32_t)cyg_current_time(); }

// The bytes of a volume as the device of a volume check.
static long bytes_read(void *ctx, uint32_t off, void *buf, uint32_t count) {
    auto *bytes = static_cast<std::string *>(ctx);
    // An offset at or past the end fails; a transfer reaching past the end is cut short, so 20
    // bytes at 90 of a 100-byte volume gives 10.
    if (off >= bytes->size())
        return -1;
    size_t n = std::min<size_t>(count, bytes->size() - off);
    memcpy(buf, bytes->data() + off, n);
    return long(n);
}

static long bytes_write(void *ctx, uint32_t off, const void *buf, uint32_t count) {
    auto *bytes = static_cast<std::string *>(ctx);
    // Same bounds as reading, so the volume never grows.
    if (off >= bytes->size())
        return -1;
    size_t n = std::min<size_t>(count, bytes->size() - off);
    memcpy(&(*bytes)[off], buf, n);
    return long(n);
}

// The volume in bytes mounted as vol; false when it does not mount.
static bool bytes_mount(ufs_volume *vol, std::string *bytes) {
    // The device size is the string's length, so the volume can only be as large as the bytes
    // given.
    ufs_device dev{bytes_read, bytes_write, bytes, uint32_t(bytes->size()), nullptr};
    return ufs_mount(vol, &dev, 0) >= 0;
}

// bytes is taken by value, so the mount and any repair work on a copy; -100 is kept apart from the
// check's own results.
int ufs_check_bytes(std::string bytes) {
    ufs_volume vol;
    if (!bytes_mount(&vol, &bytes))
        return -100;
    int r = ufs_check(&vol);
    ufs_umount(&vol);
    return r;
}

std::set<std::string> ufs_root_names(std::string bytes) {
    // A set, so the names come back sorted and each one once.
    std::set<std::string> names;
    ufs_volume vol;
    if (!bytes_mount(&vol, &bytes))
        return names;
    // The zeroed file is loaded by ufs_load_inode and then read entry by entry until ufs_readdir
    // returns nonzero; if the load fails, the set stays empty.
    ufs_file root{};
    char name[UFS_NAME_MAX + 1];
    uint32_t inode;
    if (ufs_load_inode(&vol, &root) >= 0)
        while (ufs_readdir(&vol, &root, name, &inode) == 0)
            if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0)
                names.insert(name);
    ufs_umount(&vol);
    return names;
}

}  // namespace korvex
