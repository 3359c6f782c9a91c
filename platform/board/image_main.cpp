// image_main.cpp - the host main() of a firmware image (korvex-app, korvex-boot, test images).
//
//     IMAGE --state DIR [--console-fd N] [--control-fd M] [--panel-fd P] [--boot-key]
//           [--hold] [--virtual-time]
//
// One run is one power-on. It ends with an exit code of board_link.h when the firmware powers
// off or resets the board; 2 for a bad command line; 1 when the board cannot start or the
// firmware stops with nothing left to run (a hang on the instrument, a crash to korvex-sim).
// SIGTERM is korvex-sim's "power off": the supply goes. Every part the board keeps is a shared
// mapping of its state file and already on disk, and the real-time timer notes real time, so
// the image only ends (async-signal-safe: nothing but _exit).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include "board.h"
#include "image.h"

static void image_usage(const char *prog) {
    fprintf(stderr,
            "usage: %s --state DIR [--console-fd N] [--control-fd M] [--panel-fd P] "
            "[--boot-key] [--hold] [--virtual-time]\n",
            prog);
}

// An open descriptor number, or -1.
static int image_fd_arg(const char *s) {
    char *end;
    errno = 0;
    long v = strtol(s, &end, 10);
    if (errno || end == s || *end || v < 0 || v > 65535 || fcntl((int)v, F_GETFD) < 0)
        return -1;
    return (int)v;
}

// Fills cfg and *hold from argv; false on anything it does not know (reported).
static bool image_parse(int argc, char **argv, board_config *cfg, bool *hold) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool has_value = i + 1 < argc;
        if (!strcmp(a, "--state") && has_value) {
            cfg->state_dir = argv[++i];
        } else if ((!strcmp(a, "--console-fd") || !strcmp(a, "--control-fd") ||
                    !strcmp(a, "--panel-fd")) && has_value) {
            int fd = image_fd_arg(argv[++i]);
            if (fd < 0) {
                fprintf(stderr, "%s: %s %s is no open descriptor\n", argv[0], a, argv[i]);
                return false;
            }
            *(!strcmp(a, "--console-fd")   ? &cfg->console_fd
              : !strcmp(a, "--control-fd") ? &cfg->control_fd
                                           : &cfg->panel_fd) = fd;
        } else if (!strcmp(a, "--boot-key")) {
            cfg->boot_key = true;
        } else if (!strcmp(a, "--hold")) {
            *hold = true;
        } else if (!strcmp(a, "--virtual-time")) {
            cfg->realtime = false;
        } else {
            fprintf(stderr, "%s: unknown or incomplete argument '%s'\n", argv[0], a);
            return false;
        }
    }
    if (!cfg->state_dir)
        fprintf(stderr, "%s: --state DIR is required\n", argv[0]);
    if (*hold && cfg->control_fd < 0)
        fprintf(stderr, "%s: --hold needs --control-fd\n", argv[0]);
    return cfg->state_dir != nullptr && (!*hold || cfg->control_fd >= 0);
}

static void image_on_sigterm(int) { _exit((int)board_exit_reason::power_cut); }

// --hold: waits for "power on" on the control link; false when the run is not to go on.
static bool image_wait_go(board_config *cfg) {
    char go = 0;
    ssize_t n;
    do
        n = read(cfg->control_fd, &go, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1 || (go != BOARD_GO && go != BOARD_GO_BOOT_KEY))
        return false;
    cfg->boot_key = go == BOARD_GO_BOOT_KEY;
    return true;
}

int main(int argc, char **argv) {
    board_config cfg;
    cfg.realtime = true;
    bool hold = false;
    if (!image_parse(argc, argv, &cfg, &hold)) {
        image_usage(argv[0]);
        return 2;
    }
    struct sigaction sa = {};
    sa.sa_handler = image_on_sigterm;
    sigaction(SIGTERM, &sa, nullptr);
    if (hold && !image_wait_go(&cfg))
        return 0;
    if (board_init(&cfg) < 0)
        return 1;
    cpu_set_realtime(cfg.realtime);
    cpu_start(cyg_user_start);
    fprintf(stderr, "%s: the firmware stopped with nothing left to run\n", argv[0]);
    return 1;
}
