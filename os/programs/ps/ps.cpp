// ps.cpp - lists the processes and, with -v, the kernel's system-call and device statistics.
//
// Everything comes from /dev/proc, read one record at a time in its three sections: the
// process records (a read of 0 is an empty slot), the 67 system-call records and the 31
// device records (one without a name has seen no transfer and is skipped). "sys" and "io"
// choose the statistics, but only after a "-v" (ps sys -v shows both: verbose with nothing
// chosen means both). Durations are counts of the 32768 Hz timer, rates bytes per second,
// shown in kilobytes per second.
//
// A process record is a copy of the kernel's; its argument vector points into the live
// record, which may be freed while ps prints. The command shown is therefore read from the
// copy's own command line, whose first word is argument 0.
#include <cstring>
#include "drivers/misc/dev_misc.h"
#include "fs/vfs.h"
#include "kernel/process.h"
#include "kernel/syscall.h"
#include "programs/programs.h"
#include "ulib/io_stats.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr double PS_SECONDS_PER_COUNT = 3.125e-5;
constexpr double PS_KILOBYTE = 1024.0;

static_assert(sizeof(kernel_process) == PROC_PROCESS_RECORD, "ps reads whole process records");
static_assert(sizeof(syscall_stat) == PROC_SYSCALL_RECORD && sizeof(io_stats_record) == PROC_DEVICE_RECORD,
              "ps reads whole statistics records");

struct ps_choice {
    bool sys;
    bool io;
};

// The statistics chosen on the command line: 0, or -1 for a null argument.
static int ps_parse(int argc, char *argv[], ps_choice *c) {
    bool verbose = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!a)
            return -1;
        if (a[0] == '-')
            verbose |= strchr(a + 1, 'v') != nullptr;
        else if (verbose && strcmp(a, "sys") == 0)
            c->sys = true;
        else if (verbose && strcmp(a, "io") == 0)
            c->io = true;
    }
    if (verbose && !c->sys && !c->io)
        c->sys = c->io = true;
    return 0;
}

static void ps_list_processes(int fd) {
    printf("  %4s %4s %4s  %8s   %.32s\r\n", "PID", "PPID", "PGID", "STIME", "COMMAND");
    kernel_process p;
    for (int n; (n = read(fd, &p, sizeof p)) >= 0;) {
        if (n == 0)
            continue;
        char when[TIME_TEXT_SIZE];
        time_t start = (time_t)p.start_time;
        ctime_r(&start, when);
        printf("%4d %4d %4d  %.8s   %.32s\r\n", p.pid, p.parent, p.group, when + 11, p.cmdline);
    }
}

static void ps_list_syscalls(int fd) {
    printf("\r\nkernel syscall statistics\r\n");
    printf("%-24s %-10s\r\n", "syscall name", "time (s)");
    syscall_stat s;
    while (read(fd, &s, sizeof s) > 0)
        printf("%-24s %10f\r\n", s.name ? s.name : "", s.duration * PS_SECONDS_PER_COUNT);
}

// One direction of a device record: element op (IO_READ or IO_WRITE) of its arrays.
static void ps_print_io(const io_stats_record &r, const char *dir, int op) {
    printf("%-8s %s %10.0f %6u %10f %10.1f %10.1f %10.1f\r\n", r.name, dir, (double)r.count[op],
           (unsigned)r.size[op], r.duration[op] * PS_SECONDS_PER_COUNT, r.average[op] / PS_KILOBYTE,
           r.maximum[op] / PS_KILOBYTE, r.minimum[op] / PS_KILOBYTE);
}

static void ps_list_devices(int fd) {
    printf("\r\nio statistics\r\n");
    printf("%-8s io %10s %-6s %-10s %-10s %-10s %-10s\r\n", "dev", "nb", "size", "time (s)", "rate avg",
           "rate max ", "rate min");
    io_stats_record r;
    while (read(fd, &r, sizeof r) > 0) {
        if (!r.name)
            continue;
        ps_print_io(r, "RD", IO_READ);
        ps_print_io(r, "WR", IO_WRITE);
    }
    printf("\r\n size: Bytes\r\n rate: KBytes/s\r\n");
}

int ps_main(int argc, char *argv[]) {
    ps_choice choice{};
    if (ps_parse(argc, argv, &choice) < 0)
        return -1;
    int fd = open("/dev/proc", OPEN_READ);
    if (fd < 0)
        return -1;
    if (ioctl(fd, PROC_SECTION_PROCESSES) < 0)
        return 0;
    ps_list_processes(fd);
    if (choice.sys) {
        if (ioctl(fd, PROC_SECTION_SYSCALLS) < 0)
            return 0;
        ps_list_syscalls(fd);
    }
    if (choice.io) {
        if (ioctl(fd, PROC_SECTION_DEVICES) < 0)
            return 0;
        ps_list_devices(fd);
    }
    return 0;
}

}  // namespace korvex
