// storage_image.cpp - a firmware image for the storage system test: the kernel's own start-up
// with korvex-app's built-in volume, and a program table whose one row is the program the boot
// file starts first ("initd"): the storage probe. On the console it says, one line each:
//   "probe: etc mounted at boot" or "probe: etc formatted"  (a blank EEPROM gets a volume)
//   "probe: etc N"     N: the count read from /etc/count plus one, written back before the line
//   "probe: card T N"  the same on the card volume /mem (ufsx on /dev/hd/sd0, made when the
//                      window holds none), T the card's type (1 SD, 2 SDHC, 3 MMC)
//   "probe: failed at WHAT" when a step fails
// The files stay open and nothing is unmounted: the power may be cut at any moment after a
// line. Then the program sleeps.
#include <cstdio>
#include <cstring>
#include "drivers/device.h"
#include "drivers/ramdisk/dev_ramdisk.h"
#include "drivers/sd/dev_sd.h"
#include "fs/vfs.h"
#include "image.h"
#include "kernel/program.h"
#include "kernel/startup.h"
#include "rootfs/rootfs.h"
#include "rtos.h"
#include "ulib/syscalls.h"

namespace korvex {

static int s_console = -1;

static void say(const char *text) {
    write(s_console, text, (int)strlen(text));
    write(s_console, "\r\n", 2);
}

// Reads the decimal count in path (0 when there is none), writes it plus one back; the new
// count, or -1. The file stays open.
static int count_up(const char *path) {
    int fd = open(path, OPEN_READ | OPEN_WRITE | OPEN_CREATE);
    if (fd < 0)
        return -1;
    char text[16] = {};
    int n = read(fd, text, (int)sizeof text - 1);
    int count = 0;
    for (int i = 0; i < n && text[i] >= '0' && text[i] <= '9'; i++)
        count = count * 10 + (text[i] - '0');
    count++;
    int len = snprintf(text, sizeof text, "%d", count);
    if (lseek(fd, 0, 0) != 0 || write(fd, text, len) != len)
        return -1;
    return count;
}

static bool etc_probe() {
    bool at_boot = umount("/etc") == 0;
    if (mount(FS_UFS, "/dev/hd/hde", "/etc") < 0) {
        mkfs_params p = {100, 499, 64, 32768};
        if (mkfs(FS_UFS, "/dev/hd/hde", &p) < 0 || mount(FS_UFS, "/dev/hd/hde", "/etc") < 0)
            return false;
        say("probe: etc formatted");
    } else if (at_boot) {
        say("probe: etc mounted at boot");
    }
    int count = count_up("/etc/count");
    char line[32];
    snprintf(line, sizeof line, "probe: etc %d", count);
    say(line);
    return count > 0;
}

static bool card_probe() {
    int sd = open("/dev/sd", OPEN_READ | OPEN_WRITE);
    int host = open("/dev/mci", OPEN_READ | OPEN_WRITE);
    if (sd < 0 || host < 0 || ioctl(sd, DEV_LINK, host) < 0 || fattach(sd, "/dev/hd/sd0") < 0)
        return false;
    if (mount(FS_UFSX, "/dev/hd/sd0", "/mem") < 0) {
        mkfs_params p = {256, 4000, 512, SD_WINDOW};
        if (mkfs(FS_UFSX, "/dev/hd/sd0", &p) < 0 || mount(FS_UFSX, "/dev/hd/sd0", "/mem") < 0)
            return false;
    }
    uint32_t type = 0;
    ioctl(sd, SD_GET_TYPE, &type);
    int count = count_up("/mem/count");
    char line[40];
    snprintf(line, sizeof line, "probe: card %u %d", (unsigned)type, count);
    say(line);
    return count > 0;
}

static int storage_probe_main(int, char *[]) {
    s_console = open("/dev/ttys0", OPEN_WRITE);
    if (!etc_probe())
        say("probe: failed at etc");
    else if (!card_probe())
        say("probe: failed at card");
    for (;;)
        usleep(1000000);
}

static const program_entry s_rows[] = {{"initd", storage_probe_main, 10, 8192, PROGRAM_SYSTEM, 0}};
static const program_table_t s_table = {s_rows, 1};

}  // namespace korvex

extern "C" void cyg_user_start() {
    using namespace korvex;
    cpu_heap_configure(32u << 20);
    dev_hda_image_set(rootfs_image, rootfs_image_size);
    kernel_program_table_use(&s_table);
    kernel_start();
}
