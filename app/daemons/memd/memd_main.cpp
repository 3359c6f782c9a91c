// memd_main.cpp - memd's options, its devices and its two threads.
#include "daemons/memd/memd.h"
#include "drivers/device.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "ulib/pthread.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

struct memd_options {
    bool input, output;       // -i, -o given
    const char *in, *out;     // their devices, when named
    bool receive_only;        // -c
};

// An option letter takes the next word as its device when that word is not an option.
memd_options memd_scan(int argc, char *argv[]) {
    memd_options o{};
    for (int i = 1; i < argc && argv[i]; i++) {
        const char *w = argv[i];
        if (w[0] != '-' || !w[1] || w[2])
            continue;  // not one of memd's options
        const char *next = i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-' ? argv[i + 1] : nullptr;
        switch (w[1]) {
        case 'i': o.input = true; o.in = next; break;
        case 'o': o.output = true; o.out = next; break;
        case 'c': o.receive_only = true; break;
        default: break;  // -s and unknown letters
        }
    }
    if (o.input && o.output) {
        o.in = o.in ? o.in : o.out;
        o.out = o.out ? o.out : o.in;
    }
    return o;
}

// Puts dev on descriptor fd (0 or 1): closes it and opens dev, which takes the lowest number.
int memd_standard(int fd, const char *dev, uint32_t flags) {
    close(fd);
    int got = dev ? open(dev, (int)flags) : -1;
    if (got == fd)
        return 0;
    if (got >= 0)
        close(got);
    fprintf(stderr, "error: cannot open %s\r\n", dev ? dev : "");
    return -1;
}

}  // namespace

int memd_main(int argc, char *argv[]) {
    memd_options o = memd_scan(argc, argv);
    if (o.input && memd_standard(0, o.in, OPEN_READ) < 0)
        return -1;
    if (o.output && memd_standard(1, o.out, OPEN_WRITE) < 0)
        return -1;
    ioctl(0, (int)TTY_SET_SPEED, MEMD_LINK_RATE);
    memd_ctx ctx{open("/dev/net/slip", (int)OPEN_READ), open("/dev/net/slip", (int)OPEN_WRITE),
                 -1, 0, false};
    if (ctx.slip_in < 0 || ctx.slip_out < 0) {
        fprintf(stderr, "error: cannot open device /dev/slip \r\n");
        return -1;
    }
    ctx.mem = open("/dev/mem", (int)(OPEN_READ | OPEN_WRITE));
    ioctl(ctx.slip_in, (int)DEV_LINK, 0);
    ioctl(ctx.slip_out, (int)DEV_LINK, 1);
    if (o.receive_only) {
        memd_receive(&ctx);
        return 0;
    }
    pthread_t receiver;
    pthread_attr_t attr{};
    attr.priority = MEMD_RECEIVER_PRIORITY;
    attr.stack_size = MEMD_RECEIVER_STACK;
    pthread_create(&receiver, &attr, memd_receiver_thread, &ctx);
    memd_send(&ctx, true);
    // The sender ended (a failed write): the receiver goes on, and ends with the process.
    while (!ctx.receiver_done)
        usleep(MEMD_IDLE_US);
    return 0;
}

}  // namespace korvex
