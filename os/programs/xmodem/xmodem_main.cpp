// xmodem_main.cpp - the xmodem program: options, the file, the line's read time-out around one
// transfer.
//
//     xmodem -r|-s [-k] [-a OFFSET] [-d DEV | -i DEV | -o DEV] [-v] FILE
//
// An option is decided by its second character alone. -d, -i and -o put a device in place of
// the standard input and output while the command line is scanned. The receiver opens the
// file for writing without creating or truncating it (a partition, a fifo or an existing file
// is written in place from the offset); the sender opens it for reading, creating it when
// missing. While the transfer runs, standard input has a 5 s read time-out; afterwards it has
// none, whatever it had before.
//
// Status: 0 after a transfer that ended well; the transfer's negative result after one that
// did not (the shell reports it); -1 for a bad command line or a device that does not open, -3
// for a file that does not open, -4 for a directory, with nothing sent on the line.
#include "fs/vfs.h"
#include "programs/programs.h"
#include "programs/xmodem/xmodem.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"
#include "ulib/termios.h"

namespace korvex {

constexpr int XMODEM_SEND_MODE = 0x309;  // the mode word of the sender's open

struct xmodem_options {
    char mode;  // 'r', 's', or 0
    int big;
    int verbose;
    long offset;
    const char *file;
};

// Opens dev with flags and puts it on the standard descriptors in `which` (bit 0 input, bit 1
// output). False when it does not open.
static bool xmodem_use_device(const char *dev, int flags, int which) {
    int fd = open(dev, flags);
    if (fd < 0)
        return false;
    for (int std = 0; std < 2; std++)
        if (which & (1 << std))
            close(std);
    for (int std = 0; std < 2; std++)
        if (which & (1 << std))
            dup(fd);
    close(fd);
    return true;
}

// Scans the command line; -1 for a letter it does not know or a device that does not open.
static int xmodem_scan(int argc, char *argv[], xmodem_options *o) {
    for (int i = 1; i < argc && argv[i]; i++) {
        const char *a = argv[i];
        if (a[0] != '-') {
            o->file = a;
            continue;
        }
        const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
        int which = 0, flags = 0;
        switch (a[1]) {
        case 'r': case 's': o->mode = a[1]; continue;
        case 'k': o->big = 1; continue;
        case 'v': o->verbose = 1; continue;
        case 'a':
            if (next) {
                o->offset = atol(next);
                i++;
            }
            continue;
        case 'd': which = 3; flags = OPEN_READ | OPEN_WRITE; break;
        case 'i': which = 1; flags = OPEN_READ; break;
        case 'o': which = 2; flags = OPEN_WRITE; break;
        default: return -1;
        }
        if (!next)
            continue;
        if (!xmodem_use_device(next, flags, which))
            return -1;
        i++;
    }
    return 0;
}

// Sets the standard input's read time-out to time tenths of a second (0: none).
static void xmodem_line_time(termios *t, uint8_t time) {
    t->c_cc[TTY_VTIME] = time;
    tcsetattr(0, TCSANOW, t);
}

int xmodem_main(int argc, char *argv[]) {
    xmodem_options o{};
    if (xmodem_scan(argc, argv, &o) < 0 || !o.file || !o.mode)
        return -1;
    int fd = o.mode == 'r' ? open(o.file, OPEN_WRITE)
                           : open(o.file, OPEN_READ | OPEN_WRITE | OPEN_CREATE, XMODEM_SEND_MODE);
    if (fd < 0)
        return -3;
    stat_record st{};
    if (fstat(fd, &st) == 0 && (st.kind & NODE_DIR)) {
        close(fd);
        return -4;
    }
    termios line{};
    tcgetattr(0, &line);
    xmodem_line_time(&line, XMODEM_LINE_TIME);
    lseek(fd, (int)o.offset, 0);
    int result;
    if (o.mode == 'r') {
        result = xmodem_receive(fd, 0, 1, o.verbose);
        close(fd);
        sync();
    } else {
        result = xmodem_send(0, 1, o.big, fd, (int32_t)st.size, o.verbose);
        close(fd);
    }
    xmodem_line_time(&line, 0);
    return result < 0 ? result : 0;
}

}  // namespace korvex
