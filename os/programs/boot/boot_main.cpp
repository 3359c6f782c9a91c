// boot_main.cpp - the boot program's command line and the device it works on.
//
//     boot [-e] [-w] [-f] [-r] [-a 0xOFFSET] [-v N] DEVICE
//
// Arguments that begin with '-' are groups of letters; -a and -v take the next argument. One
// action is done per run: -e alone when a device is given; with -r the device becomes
// standard input (and -w, when also given, runs on that instead of the restart); with -w it
// becomes standard output. Without a device -w and -r work on the descriptors the program was
// started with.
//
// Messages and status: usage and device errors print their text and end with 0, as callers
// read the text ("ok" after "erase device"); a failed erase or input read, a corrupted copy
// and every failure of -r end non-zero.
#include "drivers/flash/dev_flash.h"
#include "fs/vfs.h"
#include "programs/boot/boot.h"
#include "programs/programs.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr unsigned BOOT_OPT_A = 1, BOOT_OPT_V = 2, BOOT_OPT_E = 4, BOOT_OPT_R = 8,
                   BOOT_OPT_W = 16, BOOT_OPT_F = 32;

struct boot_options {
    unsigned bits;
    const char *device;
    uint32_t start;
    int verbose;
};

// Scans the arguments; false after "not enough parameter" (printed).
static bool boot_scan(int argc, char *argv[], boot_options *o) {
    for (int i = 1; i < argc && argv[i]; i++) {
        if (argv[i][0] != '-') {
            o->device = argv[i];
            continue;
        }
        for (const char *c = argv[i] + 1; *c; c++) {
            unsigned bit = *c == 'a' ? BOOT_OPT_A : *c == 'v' ? BOOT_OPT_V : *c == 'e' ? BOOT_OPT_E
                         : *c == 'r' ? BOOT_OPT_R : *c == 'w' ? BOOT_OPT_W : *c == 'f' ? BOOT_OPT_F : 0;
            o->bits |= bit;
            if (bit != BOOT_OPT_A && bit != BOOT_OPT_V)
                continue;
            if (i + 1 >= argc || !argv[i + 1]) {
                printf("error: //not enough parameter\r\n");
                return false;
            }
            const char *value = argv[++i];
            if (bit == BOOT_OPT_A) {
                unsigned start = 0;
                if (sscanf(value, "0x%x", &start) == 1)
                    o->start = start;
            } else {
                o->verbose = (int)atol(value);
            }
        }
    }
    return true;
}

// Moves fd onto standard descriptor std.
static void boot_move_fd(int fd, int std) {
    close(std);
    dup(fd);
    close(fd);
}

int boot_main(int argc, char *argv[]) {
    boot_options o{};
    if (!boot_scan(argc, argv, &o))
        return 0;
    if (o.device) {
        int fd = open(o.device, OPEN_READ | OPEN_WRITE);
        if (fd < 0) {
            printf("error: cannot open device:%s\r\n", o.device);
            return 0;
        }
        uint32_t size = 0;
        if (ioctl(fd, HDE_GET_SIZE, &size) < 0) {
            printf("error: cannot get size of device\r\n");
            return 0;
        }
        if (o.bits & BOOT_OPT_E) {
            printf("erase device %s %lu bytes ....\r\n", o.device, (unsigned long)size);
            if (ioctl(fd, HDE_ERASE_ALL) < 0) {
                printf("error: cannot erase device\r\n");
                return -1;
            }
            printf("ok\r\n");
            return 0;
        }
        if (o.bits & BOOT_OPT_R)
            boot_move_fd(fd, 0);
        else if (o.bits & BOOT_OPT_W)
            boot_move_fd(fd, 1);
    }
    if (o.bits & BOOT_OPT_W)
        return boot_write(o.start, o.bits & BOOT_OPT_F ? BOOT_MARK_FORCED : BOOT_MARK_PLAIN);
    if (o.bits & BOOT_OPT_R)
        return boot_restart(o.verbose);
    return 0;
}

}  // namespace korvex
