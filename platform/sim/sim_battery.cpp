// sim_battery.cpp - the battery and the supply while no image runs.
//
// The battery powers the board's battery monitor, and the charger plugs into the board: both
// are there while the instrument is off. So while no image runs korvex-sim changes them in the
// state folder's battery.bin (battery_record.h), which the next image's battery monitor maps at
// its power-on: a charge set here reaches its counters as a change the image makes itself
// would, and the board supervisor measures the battery's voltage from it. A held run
// (sim_ready.cpp) has not opened the file yet, so it starts on what is set here too.
#include <cstdio>
#include <cstring>
#include "battery_record.h"
#include "sim.h"

namespace {

// The record as battery.bin holds it (a new battery where it holds none). 0, or a negative errno.
int battery_load(const char *abs, battery_record *b) {
    int rc = sim_state_read(abs, STATE_BATTERY, 0, b, sizeof *b);
    if (rc == 0)
        battery_record_check(b);
    return rc;
}

// Writes the changed record back (when it was read: rc 0) and answers as the image would.
void battery_keep(const char *abs, int rc, const battery_record &b, char *answer) {
    if (rc == 0)
        rc = sim_state_write(abs, STATE_BATTERY, 0, &b, sizeof b);
    if (rc < 0)
        snprintf(answer, SIM_ANSWER_MAX, "error: cannot keep the battery's state: %s",
                 strerror(-rc));
    else
        snprintf(answer, SIM_ANSWER_MAX, "ok");
}

}  // namespace

bool sim_battery_set(sim_world *w, const sim_cmd &cmd, char *answer) {
    if (w->run.pid)
        return false;
    if (cmd.value < 0) {
        snprintf(answer, SIM_ANSWER_MAX, "error: usage: battery PERCENT (0 to 100)");
        return true;
    }
    battery_record b{};
    int rc = battery_load(w->abs, &b);
    battery_record_set(&b, cmd.value);
    battery_keep(w->abs, rc, b, answer);
    return true;
}

bool sim_supply_set(sim_world *w, const sim_cmd &cmd, char *answer) {
    if (w->run.pid)
        return false;
    if (cmd.value < 0) {
        snprintf(answer, SIM_ANSWER_MAX, "error: usage: supply on|off");
        return true;
    }
    battery_record b{};
    int rc = battery_load(w->abs, &b);
    b.supply = (uint8_t)cmd.value;
    battery_keep(w->abs, rc, b, answer);
    return true;
}
