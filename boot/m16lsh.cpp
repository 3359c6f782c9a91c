// m16lsh.cpp - m16lsh: the bridge between the console line and the measurement co-processor on
// "/dev/ttys1". It restarts the co-processor into one of its service modes and then relays the
// console to it, both ways, until the instrument restarts.
//
//     m16lsh [-r [N]] [-f] [-p]
//
// -r resets the co-processor: with N = 1 the EEPROM way (the production-mode request sent in a
// link frame over SLIP; an accepted reply, then a reset), with any other N the line-signal way
// (the production-mode line, with -p the boot-mode line too, then a reset). -f relays: 115200
// bit/s towards the co-processor's bootloader with -p, 9600 towards its production shell
// without. -p chooses the programming mode (the resident bootloader).
//
// Both images carry the program; korvex-app's is the older build: it knows only -r and -f, its
// reset always ends in the production mode ("m16 shell ready"), its relay says "arm7", moves
// chunks of up to 512 bytes and works on the line descriptors of its reset step, so it relays
// only after -r.
//
// The production-mode request goes at the firmware's link rate (512000 bit/s), which the EEPROM
// way sets on the line: opened by nobody else, the line would start at 9600 bit/s. The reply
// must be a whole link frame: its byte count the length field plus 6, its zero byte and CRC
// byte right, its length field 1; anything else ends the program with -1 before any reset.
#include <cstring>
#include "drivers/device.h"
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "kernel/fd.h"
#include "kernel/image_config.h"
#include "programs/programs.h"
#include "ulib/format.h"
#include "ulib/helpers.h"
#include "ulib/select.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"
#include "ulib/termios.h"

namespace korvex {

constexpr int M16LSH_RESET = 1, M16LSH_RELAY = 2, M16LSH_PROG = 4;
constexpr uint32_t LINES_EEPROM = 2, LINES_PRODUCTION = 6, LINES_PROGRAMMING = 7;
constexpr uint32_t SPEED_9600 = 13, SPEED_115200 = 0x1002;
constexpr uint16_t PRODUCTION_ADDRESS = 0x0100;  // prm_msrd
constexpr uint32_t LINK_RATE = 512000;           // bit/s of the co-processor firmware's link
constexpr int REQUEST_BYTES = 8, REPLY_MAX = 260, EXCHANGE_ALLOC = 262;
constexpr int RELAY_CHUNK = IMAGE_BOOT ? 256 : 512;
constexpr long RELAY_WAIT_US = 10000;
constexpr int NO_DEVICE = 1;  // the reset step found no line: the program ends with 0

// The line descriptors of the reset step; korvex-app's relay goes on with them.
struct m16lsh_line {
    int in = -1, out = -1;
};

static void m16lsh_close(int *fd) {
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

static int m16lsh_options(int argc, char *argv[], int *way) {
    int options = 0;
    for (int i = 1; i < argc && argv[i]; i++) {
        if (argv[i][0] != '-')
            continue;
        for (const char *p = argv[i] + 1; *p; p++) {
            if (*p == 'r') {
                options |= M16LSH_RESET;
                if (!p[1] && i + 1 < argc && argv[i + 1] && argv[i + 1][0] != '-')
                    *way = atoi(argv[++i]);
            } else if (*p == 'f') {
                options |= M16LSH_RELAY;
            } else if (*p == 'p' && IMAGE_BOOT) {
                options |= M16LSH_PROG;
            }
        }
    }
    return options;
}

// Opens the co-processor's line both ways: 0, or -1 with nothing left open.
static int m16lsh_open_line_quiet(m16lsh_line *l) {
    l->in = open("/dev/ttys1", (int)OPEN_READ);
    if (l->in >= 0)
        l->out = open("/dev/ttys1", (int)OPEN_WRITE);
    if (l->in >= 0 && l->out >= 0)
        return 0;
    m16lsh_close(&l->in);
    return -1;
}

// The same for the reset step: 0, or NO_DEVICE (reported).
static int m16lsh_open_line(m16lsh_line *l) {
    if (m16lsh_open_line_quiet(l) == 0)
        return 0;
    printf("error: cannot open device /dev/ttys1 \r\n");
    return NO_DEVICE;
}

// The production-mode request: {length 2, address 0x0100, 'x', 0, 0, CRC low byte}.
static void m16lsh_request(uint8_t *f) {
    const uint8_t head[6] = {2, 0, (uint8_t)PRODUCTION_ADDRESS, (uint8_t)(PRODUCTION_ADDRESS >> 8),
                             'x', 0};
    memcpy(f, head, sizeof head);
    uint16_t crc = 0xFFFF;
    for (uint8_t b : head)
        crc = crc16_update(crc, b);
    f[6] = 0;
    f[7] = (uint8_t)crc;
}

// Whether n received bytes are a whole reply frame of one data byte.
static bool m16lsh_reply_ok(const uint8_t *f, int n) {
    if (n <= 4)
        return false;
    int length = f[0] | f[1] << 8;
    if (n != length + 6 || f[n - 2] != 0)
        return false;
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < n - 2; i++)
        crc = crc16_update(crc, f[i]);
    return f[n - 1] == (uint8_t)crc && length == 1;
}

// The request sent over the linked SLIP descriptors and its reply checked: 0 or -1.
static int m16lsh_exchange(int slip_in, int slip_out) {
    printf("prepare m16c to switch in prod mode...\r\n");
    uint8_t *buf = (uint8_t *)malloc(EXCHANGE_ALLOC);
    if (!buf)
        return -1;
    m16lsh_request(buf);
    int rc = -1;
    if (write(slip_out, buf, REQUEST_BYTES) == REQUEST_BYTES)
        rc = m16lsh_reply_ok(buf, read(slip_in, buf, REPLY_MAX)) ? 0 : -1;
    free(buf);
    return rc;
}

// EEPROM way: 0 reset, NO_DEVICE, or -1 (no reset).
static int m16lsh_reset_eeprom(m16lsh_line *l) {
    printf("use eeprom to switch m16c in production mode\r\n");
    if (m16lsh_open_line(l) != 0)
        return NO_DEVICE;
    ioctl(l->in, TTY_SET_SPEED, LINK_RATE);
    int slip_in = open("/dev/net/slip", (int)OPEN_READ), slip_out = -1;
    if (slip_in >= 0)
        slip_out = open("/dev/net/slip", (int)OPEN_WRITE);
    int rc = 0;
    if (slip_in < 0 || slip_out < 0) {
        printf("error: cannot open device /dev/slip \r\n");
        rc = NO_DEVICE;
    } else if (ioctl(slip_in, DEV_LINK, l->in) < 0 || ioctl(slip_out, DEV_LINK, l->out) < 0 ||
               m16lsh_exchange(slip_in, slip_out) < 0) {
        rc = -1;
    } else {
        printf("m16c ready to switch in prod mode\r\n");
        printf("m16c reset. please wait some seconds...\r\n");
        ioctl(l->in, TTY_SET_LINES, LINES_EEPROM);
    }
    if (slip_out >= 0)
        ioctl(slip_out, DEV_UNLINK, 0);
    if (slip_in >= 0)
        ioctl(slip_in, DEV_UNLINK, 0);
    m16lsh_close(&slip_out);
    m16lsh_close(&slip_in);
    return rc;
}

// Line-signal way: 0 reset, or NO_DEVICE.
static int m16lsh_reset_lines(m16lsh_line *l, bool prog) {
    printf("use hardware signal to switch m16c in production mode\r\n");
    if (m16lsh_open_line(l) != 0)
        return NO_DEVICE;
    if (prog) {
        printf("m16c65 ready to switch in prog mode\r\n");
        printf("m16c65 reset. please wait some seconds...\r\n");
    } else {
        printf("m16c ready to switch in prod mode\r\n");
        printf("m16c reset. please wait some seconds...\r\n");
    }
    ioctl(l->in, TTY_SET_LINES, prog ? LINES_PROGRAMMING : LINES_PRODUCTION);
    return 0;
}

// Writes a whole chunk to standard output; a failed write drops the rest.
static void m16lsh_put(const uint8_t *buf, int n) {
    for (int at = 0; at < n;) {
        int w = write(1, buf + at, n - at);
        if (w <= 0)
            return;
        at += w;
    }
}

static void m16lsh_add(fd_set *set, int fd) { set->bits[fd / 32] |= 1u << (fd % 32); }

// Moves bytes both ways, a chunk at a time, for as long as the instrument runs.
[[noreturn]] static void m16lsh_relay_loop(const m16lsh_line &l) {
    static uint8_t buf[RELAY_CHUNK];
    fd_set set{};
    for (;;) {
        m16lsh_add(&set, 0);
        m16lsh_add(&set, l.in);
        timeval wait{0, RELAY_WAIT_US};
        if (select(l.in + 1, &set, nullptr, nullptr, &wait) <= 0)
            continue;
        if (FD_ISSET(0, &set)) {
            int n = read(0, buf, RELAY_CHUNK);
            if (n > 0)
                write(l.out, buf, n);
        }
        if (FD_ISSET(l.in, &set)) {
            int n = read(l.in, buf, RELAY_CHUNK);
            if (n > 0)
                m16lsh_put(buf, n);
        }
    }
}

// The relay: -1 when it has no line (standard input left as it was); never returns otherwise.
static int m16lsh_relay(m16lsh_line *l, bool prog) {
    printf(IMAGE_BOOT ? "arm9 switch in full transparent mode now. bye!...\r\n"
                      : "arm7 switch in full transparent mode now. bye!...\r\n");
    int flags = fcntl(0, FCNTL_GET_FLAGS);
    fcntl(0, FCNTL_SET_FLAGS, flags | (int)OPEN_NONBLOCK);
    if ((IMAGE_BOOT && m16lsh_open_line_quiet(l) < 0) || l->in < 0 || l->out < 0) {
        fcntl(0, FCNTL_SET_FLAGS, flags);  // the console goes back to the shell as it was
        return -1;
    }
    ioctl(l->in, TTY_RX_RESET, 0);
    fcntl(l->in, FCNTL_SET_FLAGS, fcntl(l->in, FCNTL_GET_FLAGS) | (int)OPEN_NONBLOCK);
    termios t{};
    tcgetattr(l->in, &t);
    uint32_t speed = prog ? SPEED_115200 : SPEED_9600;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(l->in, TCSANOW, &t);
    m16lsh_relay_loop(*l);
}

int m16lsh_main(int argc, char *argv[]) {
    int way = 0;
    int options = m16lsh_options(argc, argv, &way);
    bool prog = (options & M16LSH_PROG) != 0;
    m16lsh_line line;
    if (options & M16LSH_RESET) {
        printf("m16lsh\r\n");
        printf("prepare to reset m16c...\r\n");
        int rc = way == 1 ? m16lsh_reset_eeprom(&line) : m16lsh_reset_lines(&line, prog);
        if (rc == NO_DEVICE)
            return 0;
        if (rc < 0)
            return -1;
        printf(prog ? "m16c65 ready to prog\r\n" : "m16 shell ready\r\n");
        if (IMAGE_BOOT) {  // korvex-app's relay goes on with the reset step's line
            m16lsh_close(&line.out);
            m16lsh_close(&line.in);
        }
    }
    if (!(options & M16LSH_RELAY))
        return 0;
    return m16lsh_relay(&line, prog);
}

}  // namespace korvex
