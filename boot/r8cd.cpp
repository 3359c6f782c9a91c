// r8cd.cpp - r8cd: binds the board supervisor's serial line under its register-window driver
// by hand, publishes the pair as "/dev/r8c0", prints the supervisor's version, arms its alarm
// interrupt and reports each alarm byte it raises.
//
//     r8cd [-v VERBOSITY]
//
// The line is the node "dev/r8cs2" (relative: the working directory is the root); korvex-boot
// makes no such node, so on a delivered instrument the program ends at once unless an operator
// made one. Set-up failures print their line and end with -1; after the set-up the program
// watches for ever. With a verbosity other than 0 it reports each alarm and every failed
// window transfer.
//
// The alarm interrupt is armed by writing 0xff to the supervisor's enable_interrupt register
// (56), as the measurement manager does; register 48 is a calibration register of the
// supervisor and is left alone.
#include "drivers/device.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/format.h"
#include "ulib/select.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr uint32_t R8CD_RATE = 57600;
constexpr int R8CD_REG_VERSION = 0, R8CD_REG_ALARM = 2, R8CD_REG_ENABLE_INTERRUPT = 56;
constexpr uint8_t R8CD_ALL_ALARMS = 0xff;
constexpr long R8CD_IDLE_US = 2000;

// The -v options: 0 or the verbosity; -1 when a -v has no value (reported).
static int r8cd_options(int argc, char *argv[], int *verbose) {
    for (int i = 1; i < argc && argv[i]; i++) {
        if (argv[i][0] != '-')
            continue;
        for (const char *p = argv[i] + 1; *p; p++) {
            if (*p != 'v')
                continue;
            if (i + 1 >= argc || !argv[i + 1]) {
                printf("error: //not enough parameter\r\n");
                return -1;
            }
            *verbose = atoi(argv[++i]);
        }
    }
    return 0;
}

// The serial line stacked under the window driver and attached as "/dev/r8c0"; the attached
// node keeps the pair after both descriptors are closed. 0, or -1 (reported).
static int r8cd_bind() {
    int line = open("dev/r8cs2", (int)(OPEN_READ | OPEN_WRITE));
    if (line < 0) {
        printf("error: cannot open device r8cs2\r\n");
        return -1;
    }
    int window = open("dev/r8c", (int)(OPEN_READ | OPEN_WRITE));
    if (window < 0) {
        printf("error: cannot open device r8c\r\n");
        close(line);
        return -1;
    }
    ioctl(line, TTY_SET_SPEED, R8CD_RATE);
    ioctl(window, DEV_LINK, line);
    fattach(window, "/dev/r8c0");
    close(window);
    close(line);
    return 0;
}

static void r8cd_add(fd_set *set, int fd) { set->bits[fd / 32] |= 1u << (fd % 32); }

// Reads the alarm byte after an event (the read clears the window's event flag).
static void r8cd_read_alarm(int in, int verbose) {
    uint8_t alarm = 0;
    lseek(in, R8CD_REG_ALARM, 0);
    if (read(in, &alarm, 1) < 1) {
        if (verbose)
            printf("\r\nerror: cannot read r8c0\r\n");
        return;
    }
    if (verbose)
        printf("\r\nr8c.alarm=0x%02x\r\n", alarm);
}

[[noreturn]] static void r8cd_watch(int in, int mem, int verbose) {
    fd_set set{};
    for (;;) {
        r8cd_add(&set, in);
        r8cd_add(&set, mem);
        if (select(mem + 1, &set, nullptr, nullptr, nullptr) <= 0) {
            usleep(R8CD_IDLE_US);
            continue;
        }
        if (FD_ISSET(in, &set))
            r8cd_read_alarm(in, verbose);
        // "/dev/mem" watches no zone here, so it is never marked ready.
    }
}

int r8cd_main(int argc, char *argv[]) {
    int verbose = 0;
    if (r8cd_options(argc, argv, &verbose) < 0)
        return 0;
    if (r8cd_bind() < 0)
        return -1;
    int in = open("/dev/r8c0", (int)(OPEN_READ | OPEN_NONBLOCK));
    if (in < 0) {
        printf("error: cannot open device /dev/r8cs2 in read mode\r\n");
        return -1;
    }
    int out = open("/dev/r8c0", (int)OPEN_WRITE);
    if (out < 0) {
        printf("error: cannot open device /dev/r8cs2 in write mode\r\n");
        return -1;
    }
    uint8_t version[2];
    lseek(in, R8CD_REG_VERSION, 0);
    if (read(in, version, 2) != 2) {
        if (verbose)
            printf("\r\nerror: cannot read r8c0\r\n");
        return -1;
    }
    printf("\r\nr8c.version=0x%04x\r\n", version[0] | version[1] << 8);
    uint8_t arm = R8CD_ALL_ALARMS;
    lseek(out, R8CD_REG_ENABLE_INTERRUPT, 0);
    if (write(out, &arm, 1) != 1) {
        if (verbose)
            printf("\r\nerror: cannot write r8c0\r\n");
        return -1;
    }
    printf("\r\nr8c.enable_interrupt=0x%02x\r\n", arm);
    int mem = open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE | OPEN_NONBLOCK));
    if (mem < 0) {
        printf("error: cannot open device /dev/mem\r\n");
        return -1;
    }
    r8cd_watch(in, mem, verbose);
}

}  // namespace korvex
