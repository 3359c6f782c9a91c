// tstkb.cpp - shows the bytes of the key device: key presses (letter | 0x80), releases and
// rotary-switch positions, until ctrl-x on standard input.
//
// -x (any argument beginning with '-' that holds an x) prints each byte as a character;
// otherwise each shows as "kb:0x.. (n)", after the switch position found at the start.
// Standard input is made non-blocking for the run and given its flags back at the end; it also
// ends the run at its end (a file or a pipe that has nothing more).
#include <cstring>
#include "fs/vfs.h"
#include "kernel/fd.h"
#include "programs/programs.h"
#include "ulib/select.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int TSTKB_READ = 5;
constexpr char TSTKB_END = 0x18;  // ctrl-x

static bool tstkb_is_raw(int argc, char *argv[]) {
    for (int i = 1; i < argc && argv[i]; i++)
        if (argv[i][0] == '-' && strchr(argv[i], 'x'))
            return true;
    return false;
}

static void tstkb_show(int kb, bool raw) {
    uint8_t buf[TSTKB_READ];
    int n = read(kb, buf, TSTKB_READ);
    for (int i = 0; i < n; i++) {
        if (raw)
            printf("%c", buf[i]);
        else
            printf("kb:0x%x (%d)\r\n", buf[i], buf[i]);
    }
}

int tstkb_main(int argc, char *argv[]) {
    bool raw = tstkb_is_raw(argc, argv);
    int kb = open("/dev/kb0", OPEN_READ | OPEN_NONBLOCK);
    if (kb < 0) {
        printf("cannot open /dev/kb0\r\n");
        return -1;
    }
    int saved = fcntl(0, FCNTL_GET_FLAGS);
    fcntl(0, FCNTL_SET_FLAGS, saved | (int)OPEN_NONBLOCK);
    uint8_t first[TSTKB_READ] = {};
    read(kb, first, TSTKB_READ);  // nothing queued: the switch's position in the first byte
    if (!raw && first[0] != 0)
        printf("rotary position:0x%x (%d)\r\n", first[0], first[0]);
    for (;;) {
        fd_set ready = {};
        ready.bits[0] = 1u << 0;
        ready.bits[kb / 32] |= 1u << (kb % 32);
        timeval wait = {0, 10000};
        if (select(kb + 1, &ready, nullptr, nullptr, &wait) <= 0)
            continue;
        if (FD_ISSET(0, &ready)) {
            char c;
            int n = read(0, &c, 1);
            if (n == 0 || (n == 1 && c == TSTKB_END)) {
                fcntl(0, FCNTL_SET_FLAGS, saved);
                return 0;
            }
        }
        if (FD_ISSET(kb, &ready))
            tstkb_show(kb, raw);
    }
}

}  // namespace korvex
