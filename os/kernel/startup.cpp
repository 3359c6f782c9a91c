// startup.cpp - kernel_start and its steps for the tables, the root file system and the clock.
//
// The root gets its directories first, then kofs on /kernel, then the program links under
// /bin. A link whose program is not a row of the image's program table is not made ("init"
// never is).
#include "drivers/rtt/dev_rtt.h"
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/ktime.h"
#include "kernel/object.h"
#include "kernel/process.h"
#include "kernel/startup.h"
#include "kernel/sync.h"
#include "kernel/syscall.h"
#include "ulib/io_stats.h"

namespace korvex {

static const char *const ROOT_DIRS[] = {"/bin", "/usr", "/etc", "/var", "/mnt", "/mem", "/etc2"};

static const struct {
    const char *path, *program;
} ROOT_LINKS[] = {
    {"/bin/init", "init"}, {"/bin/mkfs", "mkfs"}, {"/bin/mount", "mount"},
    {"/bin/umount", "umount"}, {"/bin/lsh", "lsh"},
};

constexpr int OBJECT_POOL_START = 10;

int kernel_start() {
    kernel_booting = 1;
    kernel_process_table_init();
    vfs_init();
    vfs_lock_init();
    kernel_trap_install();
    kernel_mutex_init(&kernel_lock, nullptr);
    kernel_stats_init();
    kernel_rootfs_populate();
    kernel_usr_image_mount();
    kernel_i2c_init();
    kernel_dev_nodes();
    kernel_object_pool_init();
    kernel_boot_clock();
    kernel_mount_list();
    int r = kernel_boot_run();
    kernel_booting = 0;
    return r;
}

void kernel_stats_init() {
    syscall_stats_init();
    io_stats_init();
}

void kernel_rootfs_populate() {
    vfs_mount_root();
    vfs_mkdir("/dev", 0);
    vfs_mkdir("/dev/hd", 0);
    vfs_mkdir("/kernel", 0);
    vfs_mount(FS_KOFS, nullptr, "/kernel");
    for (const char *dir : ROOT_DIRS)
        vfs_mkdir(dir, 0);
    vfs_scan_dir("/");
    for (const auto &l : ROOT_LINKS)
        kernel_program_link_write(l.path, l.program);
}

void kernel_object_pool_init() { object_pool_fill(OBJECT_POOL_START); }

// The clock device reads "/dev/rtc0", "/dev/rtc1" or "/dev/rtt0", whichever opens first; none
// leaves the wall clock at 1970 plus the uptime.
void kernel_boot_clock() {
    kernel_clock_device = &dev_clock_ops;
    kernel_clock_init();
}

}  // namespace korvex
