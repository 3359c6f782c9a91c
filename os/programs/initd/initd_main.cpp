// initd_main.cpp - the first program's start-up steps, its shell and the reaping.
//
// After the start message initd has one child, the shell on the start-up script (or without
// it after ctrl-x). From then on it only collects ended children, its shell and whatever is
// handed to it, printing ":[pid] done(status)" for each, and ends with "bye!" when none is
// left. A signal breaks a wait for children; the wait is then made again, so the children that
// signal 11 ends are reported before "bye!".
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/signal.h"
#include "programs/initd/initd.h"
#include "programs/programs.h"
#include "ulib/errno.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

void initd_sigterm(int) {
    printf("\r\nsending SIGTERM: shutdown all processes\r\n");
    fflush(stdout);
    kill(-1, SIG_TERM);
    sleep(10);
}

// The shell as initd's child: in it, the silent case gives the shell the -o device as its
// standard output, then the shell program replaces the child (status 0 when it cannot).
static void initd_start_shell(const initd_options *o, initd_choice choice) {
    int pid = vfork();
    if (pid != 0)
        return;
    if (o->silent) {
        close(1);
        open(o->output, OPEN_WRITE, 0);
    }
    if (choice == initd_choice::script)
        execl(INITD_SHELL_PATH, INITD_SHELL_PATH, o->script ? o->script : INITD_SCRIPT_PATH, nullptr);
    else
        execl(INITD_SHELL_PATH, INITD_SHELL_PATH, nullptr);
    exit(0);
}

// Reports every child that ends until none is left.
static void initd_reap() {
    for (;;) {
        int status = 0;
        int pid = waitpid(-1, &status, 0);
        if (pid > 0) {
            printf(":[%d] done(%d)\r\n", pid, status);
            fflush(stdout);
        } else if (pid < 0 && errno_get() != ERR_INTR) {
            return;
        }
    }
}

int initd_main(int argc, char *argv[]) {
    setpgid(0, 0);
    initd_options o;
    initd_scan(argc, argv, &o);
    signal_action term{(intptr_t)initd_sigterm, 0, 0, 0, 0};
    sigaction(SIG_TERM, &term, nullptr);
    if (initd_console_open(&o) < 0)
        return -1;
    initd_display_setup();
    initd_banner();
    initd_choice choice = initd_wait_key(o.wait_count);
    printf("\r\nmireth start!\r\n\r\n\r\n");
    fflush(stdout);
    initd_start_shell(&o, choice);
    initd_reap();
    printf("bye!\r\n");
    fflush(stdout);
    return 0;
}

}  // namespace korvex
