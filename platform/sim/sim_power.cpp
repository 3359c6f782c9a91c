// sim_power.cpp - the instrument's supply and the loader's round of images.
//
// States: off (no image; note says why), and on with an image running. "power on" asks the
// loader for an image and starts it when its flash partition holds it sealed with a valid
// trailer; an image that restarts (or is reset by the watchdog)
// goes back to the loader at once; one that switches off, goes to standby, loses its supply
// or crashes leaves the instrument off until the next "power on". Every way into off is a
// power loss for the internal SRAM: the boot mailbox is cleared. A restart keeps it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include "board_link.h"
#include "sim.h"

namespace {

void power_down(sim_world *w, const char *note) {
    w->on = false;
    w->ready_tried = false;
    snprintf(w->note, sizeof w->note, "%s", note);
    uint8_t zero[STATE_MAILBOX_SIZE] = {};
    int rc = sim_state_write(w->abs, STATE_MAILBOX, 0, zero, sizeof zero);
    if (rc < 0)
        sim_warn("cannot clear the boot mailbox: %s", strerror(-rc));
    sim_say("off: %s", note);
}

// The image is gone (reaped): last answers out, link closed.
void image_gone(sim_world *w) {
    sim_control_image_gone(w);
    close(w->run.link);
    w->run.pid = 0;
    w->run.link = -1;
}

// The loader's part of a power-on or restart: choose, check, start: the factory's sealed image
// runs the build's program file; a partition the updater wrote runs the program it holds. The instrument is on
// when it returns 0; off, with the reason in note and answer, otherwise.
int power_boot(sim_world *w, bool boot_key, char *answer) {
    char note[SIM_NOTE_MAX];
    sim_choice c;
    int rc = sim_loader_run(w->abs, boot_key, &c);
    if (rc < 0) {
        snprintf(note, sizeof note, "cannot read the state files: %s", strerror(-rc));
        power_down(w, note);
        snprintf(answer, SIM_ANSWER_MAX, "error: %s", note);
        return rc;
    }
    const char *name = sim_image_name(c.image);
    const char *path = w->images[(int)c.image];
    if (!sim_image_is_installed(path)) {
        snprintf(note, sizeof note, "no image installed: %s (%s not found; %s)", name,
                 path[0] ? path : "no path", c.why);
        power_down(w, note);
        snprintf(answer, SIM_ANSWER_MAX, "error: %s", note);
        return -ENOENT;
    }
    char flash_why[SIM_WHY_MAX], elf_why[SIM_WHY_MAX], copy[SIM_PATH_MAX];
    if (sim_flash_check(w->abs, c.image, flash_why) < 0) {
        int elf = sim_flash_elf(w->abs, c.image, copy, elf_why);
        if (elf == -2)
            snprintf(note, sizeof note, "%s not started: %s (%s)", name, flash_why, c.why);
        else if (elf < 0)
            snprintf(note, sizeof note, "%s not started: %s; %s (%s)", name, flash_why, elf_why,
                     c.why);
        if (elf < 0) {
            power_down(w, note);
            snprintf(answer, SIM_ANSWER_MAX, "error: %s", note);
            return -ENOEXEC;
        }
        path = copy;
        sim_say("%s: the program written into its partition runs (%s)", name, copy);
    }
    sim_console_flush_input(&w->console);
    rc = sim_ready_take(w, path, boot_key)
             ? 0
             : sim_image_start(w->runner, path, w->abs, w->console.master, w->panel_fd,
                               boot_key, false, &w->run, note);
    if (rc < 0) {
        power_down(w, note);
        snprintf(answer, SIM_ANSWER_MAX, "error: %s", note);
        return rc;
    }
    w->on = true;
    w->image = c.image;
    snprintf(w->why, sizeof w->why, "%s", c.why);
    w->note[0] = '\0';
    sim_say("%s starts (%s)", name, c.why);
    snprintf(answer, SIM_ANSWER_MAX, "ok on: %s (%s)", name, c.why);
    return 0;
}

}  // namespace

void sim_power_init(sim_world *w) {
    w->on = false;
    w->run.pid = 0;
    w->run.link = -1;
    w->ready.pid = 0;
    w->ready.link = -1;
    w->ready_tried = false;
    w->why[0] = '\0';
    snprintf(w->note, sizeof w->note, "not switched on yet");
}

void sim_power_on(sim_world *w, bool boot_key, char *answer) {
    if (w->on) {
        snprintf(answer, SIM_ANSWER_MAX, "error: the instrument is already on");
        return;
    }
    power_boot(w, boot_key, answer);
}

void sim_power_off(sim_world *w, bool cut, char *answer) {
    if (!w->on) {
        snprintf(answer, SIM_ANSWER_MAX, "ok off");
        return;
    }
    sim_image_stop(&w->run, cut ? 0 : w->grace_ms);
    image_gone(w);
    power_down(w, cut ? "power cut" : "switched off by \"power off\"");
    snprintf(answer, SIM_ANSWER_MAX, "ok off");
}

void sim_power_status(const sim_world *w, char *answer) {
    if (w->on)
        snprintf(answer, SIM_ANSWER_MAX, "ok on: %s (%s)", sim_image_name(w->image), w->why);
    else
        snprintf(answer, SIM_ANSWER_MAX, "ok off: %s", w->note);
}

void sim_power_reap(sim_world *w) {
    int status;
    if (!w->run.pid || waitpid(w->run.pid, &status, WNOHANG) != w->run.pid)
        return;
    const char *name = sim_image_name(w->image);
    char detail[SIM_NOTE_MAX], note[SIM_NOTE_MAX + 32], answer[SIM_ANSWER_MAX];
    sim_end end = sim_image_end_reason(status, detail);
    image_gone(w);
    snprintf(note, sizeof note, "%s %s", name, detail);
    switch (end) {
    case sim_end::restart:
    case sim_end::watchdog:
        sim_say("%s", note);
        power_boot(w, false, answer);
        break;
    case sim_end::power_off:
    case sim_end::standby:
    case sim_end::power_cut:
        power_down(w, note);
        break;
    case sim_end::crash:
        sim_warn("%s; waiting for \"power on\"", note);
        power_down(w, note);
        break;
    }
}
