// initd_main.cpp - the first program's start-up steps, its shell and the reaping.
//
// After the start message initd has one child, the shell on the start-up script (or without
// it after ctrl-x). From then on it only collects ended children, its shell and whatever is
// handed to it, printing ":[pid] done(status)" for each. It ends with "bye!" once its shell
// has ended: the programs the shell started and handed on (the manager and the daemons of the
// start-up script) may run for as long as the instrument is on, and the console must still
// say that its shell is gone; those already ended are reported first, the others run on
// without a parent, which frees each of them as it ends. A signal breaks a wait for children;
// the wait is then made again, so the shell that signal 11 ends is reported before "bye!".
#include "fs/vfs.h"
#include "kernel/errors.h"
#include "kernel/signal.h"
#include "programs/initd/initd.h"
#include "programs/programs.h"
#include "ulib/errno.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int WAIT_NOHANG = 1;  // waitpid's option: 0 at once when no child has ended

void initd_sigterm(int) {
    printf("\r\nsending SIGTERM: shutdown all processes\r\n");
    fflush(stdout);
    kill(-1, SIG_TERM);
    sleep(10);
}

// The shell as initd's child: in it, the silent case gives the shell the -o device as its
// standard output, then the shell program replaces the child (status 0 when it cannot).
// Returns the shell's process number, or a negative one when no child could be made.
static int initd_start_shell(const initd_options *o, initd_choice choice) {
    int pid = vfork();
    if (pid != 0)
        return pid;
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

static void initd_report(int pid, int status) {
    printf(":[%d] done(%d)\r\n", pid, status);
    fflush(stdout);
}

// Reports every child that ends until the shell has ended (or none is left), then the
// children that have already ended.
static void initd_reap(int shell) {
    for (;;) {
        int status = 0;
        int pid = waitpid(-1, &status, 0);
        if (pid > 0) {
            initd_report(pid, status);
            if (pid == shell)
                break;
        } else if (pid < 0 && errno_get() != ERR_INTR) {
            return;
        }
    }
    for (;;) {
        int status = 0;
        int pid = waitpid(-1, &status, WAIT_NOHANG);
        if (pid <= 0)
            return;
        initd_report(pid, status);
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
    initd_reap(initd_start_shell(&o, choice));
    printf("bye!\r\n");
    fflush(stdout);
    return 0;
}

}  // namespace korvex
