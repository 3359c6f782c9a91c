// startup_probe_image.cpp - a firmware image for the start-up system test: the kernel's own
// start-up with an image's built-in volume and os configuration (built once as korvex-app and
// once as korvex-boot), and a program table whose one row is the program the boot file starts
// first ("initd"): the start-up probe. On the console it says what the start-up left, a line
// each, then sleeps:
//   "probe: IMAGE"            korvex-app or korvex-boot
//   "probe: /mnt B N"         block size and blocks (statvfs) on /mnt (32 264: the RAM
//   "probe: /etc B N"         root's own, nothing mounted there)
//   "probe: /kernel A B C"    the names in /kernel
//   "probe: ttys2 yes|no"     whether /dev/ttys2 exists
#include <cstdio>
#include <cstring>
#include "drivers/ramdisk/dev_ramdisk.h"
#include "fs/vfs.h"
#include "image.h"
#include "kernel/image_config.h"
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

static void say_volume(const char *dir) {
    statvfs_record r{};
    char line[64];
    if (statvfs(dir, &r) < 0)
        snprintf(line, sizeof line, "probe: %s none", dir);
    else
        snprintf(line, sizeof line, "probe: %s %u %u", dir, (unsigned)r.block_size, (unsigned)r.blocks);
    say(line);
}

static int startup_probe_main(int, char *[]) {
    s_console = open("/dev/ttys0", OPEN_WRITE);
    say(IMAGE_BOOT ? "probe: korvex-boot" : "probe: korvex-app");
    say_volume("/mnt");
    say_volume("/etc");
    char line[128] = "probe: /kernel";
    if (DIR *d = opendir("/kernel")) {
        while (vfs_dirent *e = readdir(d)) {
            strncat(line, " ", sizeof line - strlen(line) - 1);
            strncat(line, e->name, sizeof line - strlen(line) - 1);
        }
        closedir(d);
    }
    say(line);
    stat_record st;
    say(stat("/dev/ttys2", &st) == 0 ? "probe: ttys2 yes" : "probe: ttys2 no");
    for (;;)
        usleep(1000000);
}

static const program_entry s_rows[] = {{"initd", startup_probe_main, 10, 8192, PROGRAM_SYSTEM, 0}};
static const program_table_t s_table = {s_rows, 1};

}  // namespace korvex

extern "C" void cyg_user_start() {
    using namespace korvex;
    cpu_heap_configure(32u << 20);
    dev_hda_image_set(rootfs_image, rootfs_image_size);
    kernel_program_table_use(&s_table);
    kernel_start();
}
