// sim_console.cpp - the console serial port as a pseudo-terminal.
//
// The master side goes to every image as its console line; korvex-sim keeps it open for the
// whole run, so the port stays put across restarts and power-off as a USB serial adapter does,
// and a program on the PC side keeps its connection. korvex-sim also holds the slave side open,
// set raw: with no slave open the master reports a hang-up on every poll, and a slave's default
// line discipline would echo the instrument's own output back to it. A link named "console" in
// the state folder gives the slave a stable path.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include "board_link.h"
#include "sim.h"

static int console_fail(sim_console *c, const char *what) {
    int e = errno;
    sim_warn("cannot open the console pseudo-terminal (%s): %s", what, strerror(e));
    if (c->slave >= 0)
        close(c->slave);
    if (c->master >= 0)
        close(c->master);
    c->master = c->slave = -1;
    return -e;
}

int sim_console_open(sim_console *c, const char *abs) {
    c->master = c->slave = -1;
    c->master = open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (c->master < 0)
        return console_fail(c, "/dev/ptmx");
    if (grantpt(c->master) != 0 || unlockpt(c->master) != 0)
        return console_fail(c, "unlock");
    if (ptsname_r(c->master, c->pty, sizeof c->pty) != 0)
        return console_fail(c, "name");
    c->slave = open(c->pty, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (c->slave < 0)
        return console_fail(c, c->pty);
    termios t;
    if (tcgetattr(c->slave, &t) != 0)
        return console_fail(c, "line settings");
    cfmakeraw(&t);
    cfsetspeed(&t, B115200);
    if (tcsetattr(c->slave, TCSANOW, &t) != 0)
        return console_fail(c, "line settings");

    char link[SIM_PATH_MAX];
    if (!sim_state_path(abs, STATE_CONSOLE_LINK, link)) {
        errno = ENAMETOOLONG;
        return console_fail(c, "link");
    }
    // A link of an earlier run points at a pseudo-terminal that is gone (or someone else's).
    if (unlink(link) != 0 && errno != ENOENT)
        return console_fail(c, link);
    if (symlink(c->pty, link) != 0)
        return console_fail(c, link);
    return 0;
}

void sim_console_flush_input(const sim_console *c) {
    if (c->master >= 0)
        tcflush(c->master, TCIFLUSH);
}

void sim_console_close(sim_console *c, const char *abs) {
    char link[SIM_PATH_MAX];
    if (sim_state_path(abs, STATE_CONSOLE_LINK, link))
        unlink(link);
    if (c->slave >= 0)
        close(c->slave);
    if (c->master >= 0)
        close(c->master);
    c->master = c->slave = -1;
}
