// sim_cable.cpp - the console's USB cable, pulled out and plugged in again.
//
// On the instrument the console is a USB serial adapter: pulling its cable makes the PC's port
// vanish under the program that holds it, which sees a hang-up, and the instrument's line goes
// quiet while it runs on; plugging it back makes the port again under the same name. Here the
// pseudo-terminal is the port: a pull closes korvex-sim's two sides and removes the link, and
// the running image closes its copy of the master when its "cable pull" line arrives (only then
// is the last master gone and the hang-up seen); a plug makes a new pseudo-terminal under the
// same link and hands its master to the running image with its "cable plug" line. An image
// started while the cable is out runs without a console.
#include <cstdio>
#include <cstring>
#include "board_link.h"
#include "sim.h"

bool sim_cable_pull(sim_world *w, char *answer) {
    if (w->cable_out) {
        snprintf(answer, SIM_ANSWER_MAX, "error: the cable is already pulled");
        return true;
    }
    sim_ready_drop(w);   // it holds the master: the port would not vanish
    sim_console_close(&w->console, w->abs);
    w->cable_out = true;
    sim_say("console cable pulled");
    if (w->run.pid)
        return false;
    snprintf(answer, SIM_ANSWER_MAX, "ok");
    return true;
}

bool sim_cable_plug(sim_world *w, char *answer) {
    if (!w->cable_out) {
        snprintf(answer, SIM_ANSWER_MAX, "error: the cable is plugged in");
        return true;
    }
    int rc = sim_console_open(&w->console, w->abs);
    if (rc < 0) {
        snprintf(answer, SIM_ANSWER_MAX, "error: cannot make the console port: %s",
                 strerror(-rc));
        return true;
    }
    w->cable_out = false;
    sim_ready_drop(w);   // started without a console
    sim_say("console cable plugged: serial port %s (link %s/%s)", w->console.pty, w->abs,
            STATE_CONSOLE_LINK);
    if (w->run.pid)
        return false;
    snprintf(answer, SIM_ANSWER_MAX, "ok");
    return true;
}
