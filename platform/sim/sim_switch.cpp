// sim_switch.cpp - the rotary switch while no image runs.
//
// The switch is a mechanical part: it keeps its position while the instrument is off, in the
// state folder's switch.bin, which the next image's keypad reads. Its OFF contact drives the
// board's wake-up input: the firmware arms the shutdown controller to wake on that edge before
// it switches the board off, so turning the switch from OFF to a measuring position starts the
// instrument, as "power on" does (the loader then chooses the image). Turning it between other
// positions, or to OFF, only moves it.
#include <cstdio>
#include <cstring>
#include "board_link.h"
#include "sim.h"

int sim_switch_kept(const char *abs) {
    uint8_t kept;
    if (sim_state_read(abs, STATE_SWITCH, 0, &kept, 1) < 0)
        return 0;
    return kept >= 1 && kept <= SWITCH_POSITIONS ? kept : SWITCH_FIRST_START;
}

bool sim_switch_turn(sim_world *w, const sim_cmd &cmd, char *answer) {
    if (w->run.pid)
        return false;
    if (!cmd.position) {
        // The image's own answers to the same lines.
        const char *arg = strchr(cmd.text, ' ');
        if (!arg || strchr(arg + 1, ' '))
            snprintf(answer, SIM_ANSWER_MAX, "error: usage: switch N");
        else
            snprintf(answer, SIM_ANSWER_MAX, "error: no switch position '%.16s' (1 to %d)",
                     arg + 1, SWITCH_POSITIONS);
        return true;
    }
    int was = sim_switch_kept(w->abs);
    uint8_t now = (uint8_t)cmd.position;
    int rc = sim_state_write(w->abs, STATE_SWITCH, 0, &now, 1);
    if (rc < 0) {
        snprintf(answer, SIM_ANSWER_MAX, "error: cannot keep the switch's position: %s",
                 strerror(-rc));
        return true;
    }
    if (was == SWITCH_OFF && now != SWITCH_OFF) {
        sim_say("the switch leaves OFF: the wake-up input starts the instrument");
        sim_power_on(w, false, answer);
    } else {
        snprintf(answer, SIM_ANSWER_MAX, "ok");
    }
    return true;
}
