// sim_ready.cpp - the next run of an image started ahead while the instrument is off.
//
// Starting an image costs the host what the instrument never spends: a process, the i386
// emulator's own start and the loading of the program under it, a few tenths of a second. So
// while the instrument is off korvex-sim starts the run the loader would choose next, with
// --hold (board_link.h): the program waits on its control link before it touches a state file
// or starts its clock, and "power on" only lets it go once the loader has chosen and checked
// the same program. The held run takes the place of the start it saves, and nothing else
// changes: the loader still reads its inputs and checks the image at the power-on; boot-mode
// keys go with the byte that lets it go. A held run that no longer fits (another image chosen,
// the updater's program in the partition, the program file rebuilt, the cable pulled or
// plugged) is ended and the run is started as before.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include "sim.h"

namespace {

bool file_id(const char *path, sim_file_id *id) {
    struct stat st;
    if (stat(path, &st) != 0)
        return false;
    *id = sim_file_id{st.st_dev, st.st_ino, st.st_size,
                      (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec};
    return true;
}

bool same_file(const sim_file_id &a, const sim_file_id &b) {
    return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime_ns == b.mtime_ns;
}

}  // namespace

void sim_ready_prepare(sim_world *w) {
    if (w->on || w->ready.pid || w->ready_tried)
        return;
    w->ready_tried = true;
    sim_choice c;
    if (sim_loader_read(w->abs, false, &c) < 0)
        return;
    const char *path = w->images[(int)c.image];
    char err[SIM_NOTE_MAX];
    if (!sim_image_is_installed(path) || !file_id(path, &w->ready_file) ||
        sim_image_start(w->runner, path, w->abs, w->console.master, w->panel_fd, false, true,
                        &w->ready, err) < 0) {
        w->ready.pid = 0;
        return;  // "power on" starts the run as before and tells what fails
    }
    snprintf(w->ready_path, sizeof w->ready_path, "%s", path);
}

bool sim_ready_take(sim_world *w, const char *path, bool boot_key) {
    if (!w->ready.pid)
        return false;
    sim_file_id now;
    bool fits = strcmp(path, w->ready_path) == 0 && file_id(path, &now) &&
                same_file(now, w->ready_file);
    if (!fits || sim_image_go(&w->ready, boot_key) < 0) {
        sim_ready_drop(w);
        return false;
    }
    w->run = w->ready;
    w->ready.pid = 0;
    w->ready.link = -1;
    return true;
}

void sim_ready_drop(sim_world *w) {
    if (!w->ready.pid)
        return;
    sim_image_stop(&w->ready, 0);
    close(w->ready.link);
    w->ready.pid = 0;
    w->ready.link = -1;
    w->ready_tried = false;   // while off, the loop starts one that fits again
}
