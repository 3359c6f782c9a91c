// sim_image.cpp - one run of a firmware image as a child process.
//
// The image gets the console's master side (unless the cable is pulled), one end of a fresh socket pair and, while the
// panel page is served, the shared panel picture on descriptors named on its command line
// (board_link.h); nothing else of korvex-sim's crosses the exec: every other descriptor is made
// close-on-exec in the child, also those the panel's HTTP library opens without the flag. It
// runs in its own process group, so a ctrl-C at korvex-sim's terminal reaches korvex-sim alone,
// which then switches the instrument off in order; and the kernel kills it should korvex-sim
// die, so no image outlives its simulator.
// A failed exec is reported through a close-on-exec pipe, so the caller learns it at once
// rather than as a mysterious crash.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "board_link.h"
#include "sim.h"

namespace {

constexpr int IMAGE_ARG_MAX = 12;

// In the child: descriptors, signals and process group as the image expects them, then exec.
// Never returns; an exec failure is written to report.
[[noreturn]] void image_exec(char *const argv[], int console_fd, int link_fd, int panel_fd,
                             int report, pid_t parent) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)   // korvex-sim died before the line above took effect
        _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);   // korvex-sim ignores it; an ignored signal survives exec
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd >= 0)
        dup2(null_fd, 0);
    close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
    if (console_fd >= 0)
        fcntl(console_fd, F_SETFD, 0);
    fcntl(link_fd, F_SETFD, 0);
    if (panel_fd >= 0)
        fcntl(panel_fd, F_SETFD, 0);
    execv(argv[0], argv);
    int e = errno;
    ssize_t ignored = write(report, &e, sizeof e);
    (void)ignored;
    _exit(127);
}

// Waits for the exec report: 0 when the exec happened, else the child's errno.
int image_exec_result(int report) {
    int e = 0;
    ssize_t n;
    do
        n = read(report, &e, sizeof e);
    while (n < 0 && errno == EINTR);
    return n == (ssize_t)sizeof e ? e : 0;
}

}  // namespace

bool sim_image_is_installed(const char *path) {
    struct stat st;
    return path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int sim_image_start(const char *runner, const char *path, const char *abs, int console_fd,
                    int panel_fd, bool boot_key, bool hold, sim_run *run, char *err) {
    int sv[2], report[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        snprintf(err, SIM_NOTE_MAX, "socket pair: %s", strerror(errno));
        return -EMFILE;
    }
    if (pipe2(report, O_CLOEXEC) != 0) {
        int e = errno;
        snprintf(err, SIM_NOTE_MAX, "pipe: %s", strerror(e));
        close(sv[0]);
        close(sv[1]);
        return -e;
    }
    char console_arg[16], link_arg[16], panel_arg[16];
    snprintf(console_arg, sizeof console_arg, "%d", console_fd);
    snprintf(link_arg, sizeof link_arg, "%d", sv[1]);
    snprintf(panel_arg, sizeof panel_arg, "%d", panel_fd);
    char *argv[IMAGE_ARG_MAX];
    int n = 0;
    if (runner[0])
        argv[n++] = const_cast<char *>(runner);
    argv[n++] = const_cast<char *>(path);
    argv[n++] = const_cast<char *>("--state");
    argv[n++] = const_cast<char *>(abs);
    if (console_fd >= 0) {
        argv[n++] = const_cast<char *>("--console-fd");
        argv[n++] = console_arg;
    }
    argv[n++] = const_cast<char *>("--control-fd");
    argv[n++] = link_arg;
    if (panel_fd >= 0) {
        argv[n++] = const_cast<char *>("--panel-fd");
        argv[n++] = panel_arg;
    }
    if (boot_key)
        argv[n++] = const_cast<char *>("--boot-key");
    if (hold)
        argv[n++] = const_cast<char *>("--hold");
    argv[n] = nullptr;

    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0)
        image_exec(argv, console_fd, sv[1], panel_fd, report[1], parent);
    int e = pid < 0 ? errno : 0;
    close(report[1]);
    close(sv[1]);
    if (pid > 0) {
        setpgid(pid, pid);   // also here, so that a signal to the group never misses it
        e = image_exec_result(report[0]);
        if (e)
            waitpid(pid, nullptr, 0);
    }
    close(report[0]);
    if (e) {
        snprintf(err, SIM_NOTE_MAX, "cannot start %s: %s", argv[0], strerror(e));
        close(sv[0]);
        return -e;
    }
    fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    run->pid = pid;
    run->link = sv[0];
    return 0;
}

int sim_image_go(const sim_run *run, bool boot_key) {
    char go = boot_key ? BOARD_GO_BOOT_KEY : BOARD_GO;
    return send(run->link, &go, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1 ? 0 : -errno;
}

sim_end sim_image_end_reason(int status, char *detail) {
    if (WIFSIGNALED(status)) {
        snprintf(detail, SIM_NOTE_MAX, "killed by signal %d (%s)", WTERMSIG(status),
                 strsignal(WTERMSIG(status)));
        return sim_end::crash;
    }
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    switch (code) {
    case (int)board_exit_reason::power_off:
        snprintf(detail, SIM_NOTE_MAX, "switched off");
        return sim_end::power_off;
    case (int)board_exit_reason::standby:
        snprintf(detail, SIM_NOTE_MAX, "went to standby");
        return sim_end::standby;
    case (int)board_exit_reason::restart:
        snprintf(detail, SIM_NOTE_MAX, "restarted");
        return sim_end::restart;
    case (int)board_exit_reason::watchdog:
        snprintf(detail, SIM_NOTE_MAX, "was reset by the watchdog");
        return sim_end::watchdog;
    case (int)board_exit_reason::power_cut:
        snprintf(detail, SIM_NOTE_MAX, "lost its supply");
        return sim_end::power_cut;
    default:
        snprintf(detail, SIM_NOTE_MAX, "crashed (exit code %d)", code);
        return sim_end::crash;
    }
}

int sim_image_stop(const sim_run *run, int grace_ms) {
    constexpr int STEP_MS = 5;
    int status = 0;
    kill(-run->pid, grace_ms > 0 ? SIGTERM : SIGKILL);
    for (int waited = 0; waited < grace_ms; waited += STEP_MS) {
        pid_t r = waitpid(run->pid, &status, WNOHANG);
        if (r == run->pid)
            return status;
        poll(nullptr, 0, STEP_MS);
    }
    kill(-run->pid, SIGKILL);
    while (waitpid(run->pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}
