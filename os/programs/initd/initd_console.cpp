// initd_console.cpp - initd's standard streams and its banner.
#include "fs/vfs.h"
#include "kernel/sysctl.h"
#include "programs/initd/initd.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

static const char NULL_DEVICE[] = "/dev/null";

int initd_console_open(const initd_options *o) {
    // Input, output and the duplicate are opened in this order, so a process starting with no
    // descriptors gets 0, 1 and 2.
    if (!o->input || open(o->input, OPEN_READ, 0) < 0)
        return -1;
    if (!o->output)
        return -1;
    int out = open(o->silent ? NULL_DEVICE : o->output, OPEN_WRITE, 0);
    // When silent, both output and its duplicate (standard error) go to the null device.
    if (out < 0 || dup(out) < 0)
        return -1;
    return 0;
}

void initd_banner() {
    printf("mireth (sovak) posix os\r\n$Revision: 1.1.1.1 $ $Date: 2015/06/11 09:06:34 $\r\n");
    printf("\r\n\nversion %s kernel compilation date: %s - %s\r\n", kernel_release,
           kernel_build_date, kernel_build_time);
    time_t now = time(nullptr);
    printf("\r\n%s\r\n\r\n", ctime(&now));
    printf("\r\ntype ctrl-x: .init script not run or any key to continue\r\n");
    // Flushed so the whole banner shows before the key wait begins.
    fflush(stdout);
}

}  // namespace korvex
