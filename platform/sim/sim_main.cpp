// sim_main.cpp - korvex-sim's command line, set-up and poll loop.
//
//     korvex-sim [--state DIR] [--app PATH] [--boot PATH] [--data PATH] [--etc PATH]
//                [--console shell|pclink] [--mem PATH|none] [--card KIND] [--panel PORT|off]
//                [--off]
//
// An image or file named on the command line that cannot be read stops korvex-sim before the
// state folder is looked at. Set-up in order: the state folder (made, locked, repaired; new
// flash chips and a new EEPROM programmed as at the factory; the card's kind when --card names
// one), the console pseudo-terminal, the control socket, the panel page (sim_panel.h; a page
// that cannot be served is told and left out); then the instrument is switched on (unless
// --off) and the loop serves the control socket, the image's answers and the signals until
// korvex-sim is told to stop (SIGINT, SIGTERM, SIGHUP), when it stops the page and switches the
// instrument off in order. Signals reach the loop through a pipe written by their handlers, so
// nothing but the loop acts on them.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <initializer_list>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include "board_link.h"
#include "sim.h"
#include "sim_panel.h"

#ifndef KORVEX_I386_RUNNER
#define KORVEX_I386_RUNNER ""
#endif

namespace {

constexpr int POWER_OFF_GRACE_MS = 5000;

int signal_pipe[2] = {-1, -1};
// The byte written for each signal. Static, not on the handler's stack: under the i386 emulator
// the sanitizer cannot describe a signal frame's stack and stops the program.
unsigned char signal_bytes[NSIG];

void on_signal(int sig) {
    int saved = errno;
    ssize_t ignored = write(signal_pipe[1], &signal_bytes[sig], 1);
    (void)ignored;
    errno = saved;
}

bool signals_init() {
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) {
        signal_bytes[sig] = (unsigned char)sig;
        sigaction(sig, &sa, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
    return true;
}

// Drains the signal pipe; true when korvex-sim is told to stop.
bool signals_take() {
    bool stop = false;
    unsigned char b[32];
    ssize_t n;
    while ((n = read(signal_pipe[0], b, sizeof b)) > 0)
        for (ssize_t i = 0; i < n; i++)
            stop |= b[i] != SIGCHLD;
    return stop;
}

void usage(FILE *f) {
    fputs("usage: korvex-sim [--state DIR] [--app PATH] [--boot PATH] [--data PATH] [--etc PATH]\n"
          "                  [--console shell|pclink] [--mem PATH|none] [--card KIND]\n"
          "                  [--panel PORT|off] [--off]\n"
          "  --state DIR   the instrument's state folder (default ./korvex-state)\n"
          "  --app PATH    the korvex-app image (default: next to korvex-sim)\n"
          "  --boot PATH   the korvex-boot image (default: next to korvex-sim)\n"
          "  --data PATH   the data image a new flash chip gets (default: next to korvex-sim)\n"
          "  --etc PATH    the /etc volume a new EEPROM gets (default: next to korvex-sim)\n"
          "  --console shell  a new EEPROM's /etc holds /etc/.no_mdbfsd, so korvex-app's console\n"
          "                stays the shell; pclink (the default, as at the factory): the console\n"
          "                becomes the PC link once the start-up script starts mdbfsd (a state\n"
          "                folder that has its EEPROM keeps its /etc, and is told how to change it)\n"
          "  --mem PATH    the results memory a new card gets in its bank 0 (default: next to\n"
          "                korvex-sim); none leaves a new card blank\n"
          "  --card KIND   the card in the slot from now on: sdhc (a new folder's), sdsc, sdv1,\n"
          "                mmc, or none for an empty slot\n"
          "  --panel PORT  serve the panel page on http://127.0.0.1:PORT/ (default 3240; 0: a\n"
          "                free port; off: no page); only ever on the loopback address\n"
          "  --off         start with the instrument switched off\n",
          f);
}

// KORVEX_TIME_SCALE goes to the images as it is; refuse one they would misread.
bool time_scale_ok() {
    const char *s = getenv("KORVEX_TIME_SCALE");
    if (!s)
        return true;
    char *end;
    errno = 0;
    double v = strtod(s, &end);
    if (end != s && *end == '\0' && errno == 0 && v > 0)
        return true;
    sim_warn("KORVEX_TIME_SCALE must be a positive number (0.01 runs a hundred times faster), "
             "not \"%s\"", s);
    return false;
}

// Default image paths: beside korvex-sim's own program file.
void images_default(sim_world *w) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return;
    self[n] = '\0';
    char *slash = strrchr(self, '/');
    if (!slash)
        return;
    *slash = '\0';
    for (int i = 0; i < SIM_IMAGE_COUNT; i++) {
        int len = snprintf(w->images[i], SIM_PATH_MAX, "%s/%s", self,
                           sim_image_name((sim_image)i));
        if (len < 0 || (size_t)len >= SIM_PATH_MAX)
            w->images[i][0] = '\0';   // no default: the user names the image
    }
    int len = snprintf(w->data, SIM_PATH_MAX, "%s/%s", self, SIM_DATA_IMAGE);
    if (len < 0 || (size_t)len >= SIM_PATH_MAX)
        w->data[0] = '\0';
    len = snprintf(w->etc, SIM_PATH_MAX, "%s/%s", self, SIM_ETC_IMAGE);
    if (len < 0 || (size_t)len >= SIM_PATH_MAX)
        w->etc[0] = '\0';
    len = snprintf(w->mem, SIM_PATH_MAX, "%s/%s", self, SIM_MEM_IMAGE);
    if (len < 0 || (size_t)len >= SIM_PATH_MAX)
        w->mem[0] = '\0';
}

// The /etc image of that name beside the default one. false when the path does not fit.
bool etc_beside(sim_world *w, const char *name) {
    char *slash = strrchr(w->etc, '/');
    size_t dir = slash ? (size_t)(slash - w->etc) + 1 : 0;
    if (dir + strlen(name) >= SIM_PATH_MAX) {
        sim_warn("--console shell: the path of %s is too long", name);
        return false;
    }
    strcpy(w->etc + dir, name);
    return true;
}

bool copy_path(char *dst, const char *src, const char *what) {
    if (strlen(src) >= SIM_PATH_MAX || !src[0]) {
        sim_warn("%s: path empty or too long", what);
        return false;
    }
    strcpy(dst, src);
    return true;
}

// A file the user named (--app, --boot, --data, --etc, --mem) is checked before anything else:
// a new state folder programmed without it would keep an erased partition, a blank EEPROM or a
// blank card for good, and a typing error must not cost the user the folder. false, said, when
// it cannot be opened for reading or is no plain file.
bool named_file_readable(const char *option, const char *path) {
    char why[96] = "";
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);   // a fifo must not hold us up
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        snprintf(why, sizeof why, "%s", strerror(errno));
    else if (S_ISDIR(st.st_mode))
        snprintf(why, sizeof why, "it is a folder, not a file");
    else if (!S_ISREG(st.st_mode))
        snprintf(why, sizeof why, "it is not a plain file");
    if (fd >= 0)
        close(fd);
    if (why[0])
        sim_warn("%s \"%s\": cannot read it: %s (nothing started; the state folder left as it "
                 "was)", option, path, why);
    return why[0] == '\0';
}

// Parses the command line into w; -1: stop with status 2, 0: go on, 1: stop with status 0.
int options_parse(int argc, char **argv, sim_world *w, const char **state, const char **card,
                  const char **console, int *panel, bool *off) {
    static const option longs[] = {{"state", required_argument, nullptr, 's'},
                                   {"app", required_argument, nullptr, 'a'},
                                   {"boot", required_argument, nullptr, 'b'},
                                   {"data", required_argument, nullptr, 'd'},
                                   {"etc", required_argument, nullptr, 'e'},
                                   {"console", required_argument, nullptr, 'C'},
                                   {"mem", required_argument, nullptr, 'm'},
                                   {"card", required_argument, nullptr, 'c'},
                                   {"panel", required_argument, nullptr, 'p'},
                                   {"off", no_argument, nullptr, 'o'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
    int c;
    bool app_named = false, boot_named = false, data_named = false, etc_named = false,
         mem_named = false, shell_console = false;
    while ((c = getopt_long(argc, argv, "", longs, nullptr)) != -1) {
        switch (c) {
        case 's': *state = optarg; break;
        case 'a':
            if (!copy_path(w->images[(int)sim_image::app], optarg, "--app"))
                return -1;
            app_named = true;
            break;
        case 'b':
            if (!copy_path(w->images[(int)sim_image::boot], optarg, "--boot"))
                return -1;
            boot_named = true;
            break;
        case 'd':
            if (!copy_path(w->data, optarg, "--data"))
                return -1;
            data_named = true;
            break;
        case 'e':
            if (!copy_path(w->etc, optarg, "--etc"))
                return -1;
            etc_named = true;
            break;
        case 'C':
            if (strcmp(optarg, "shell") != 0 && strcmp(optarg, "pclink") != 0) {
                sim_warn("--console: \"%s\" is neither shell nor pclink", optarg);
                return -1;
            }
            shell_console = strcmp(optarg, "shell") == 0;
            *console = optarg;
            break;
        case 'm':
            mem_named = strcmp(optarg, "none") != 0;
            if (!mem_named)
                w->mem[0] = '\0';
            else if (!copy_path(w->mem, optarg, "--mem"))
                return -1;
            break;
        case 'c':
            if (!sim_card_kind_is_known(optarg)) {
                sim_warn("--card: no card kind \"%s\" (sdhc, sdsc, sdv1, mmc, none)", optarg);
                return -1;
            }
            *card = optarg;
            break;
        case 'p':
            if (!sim_panel_port_parse(optarg, panel)) {
                sim_warn("--panel: \"%s\" is no port (a number from 0 to 65535, or off); the "
                         "page is only ever served on 127.0.0.1", optarg);
                return -1;
            }
            break;
        case 'o': *off = true; break;
        case 'h': usage(stdout); return 1;
        default: usage(stderr); return -1;
        }
    }
    if (shell_console && !etc_named && !etc_beside(w, SIM_ETC_SHELL_IMAGE))
        return -1;
    if (optind < argc) {
        sim_warn("unexpected argument \"%s\"", argv[optind]);
        usage(stderr);
        return -1;
    }
    // Each one said, so that one start shows every path to mend.
    bool readable = true;
    readable &= !app_named || named_file_readable("--app", w->images[(int)sim_image::app]);
    readable &= !boot_named || named_file_readable("--boot", w->images[(int)sim_image::boot]);
    readable &= !data_named || named_file_readable("--data", w->data);
    readable &= !etc_named || named_file_readable("--etc", w->etc);
    readable &= !mem_named || named_file_readable("--mem", w->mem);
    return readable ? 0 : -1;
}

void tell_where(const sim_world *w, int panel_port) {
    sim_say("state folder %s", w->abs);
    sim_say("console serial port %s (link %s/%s)", w->console.pty, w->abs, STATE_CONSOLE_LINK);
    sim_say("control socket %s/%s: one command a line, e.g. \"status\", \"power on\" "
            "(try: socat - UNIX-CONNECT:%s/%s)",
            w->abs, STATE_CONTROL_SOCKET, w->abs, STATE_CONTROL_SOCKET);
    if (panel_port > 0)
        sim_say("panel page http://127.0.0.1:%d/ (open it in a browser)", panel_port);
    for (int i = 0; i < SIM_IMAGE_COUNT; i++)
        if (!sim_image_is_installed(w->images[i]))
            sim_say("no image installed: %s (%s not found)", sim_image_name((sim_image)i),
                    w->images[i][0] ? w->images[i] : "no path");
}

// --console chooses what a new EEPROM's /etc gets: on a state folder that has its EEPROM
// already it changes nothing, which the user is told with the steps that make the change on
// the instrument itself.
void tell_console_kept(const char *console) {
    bool shell = strcmp(console, "shell") == 0;
    sim_say("--console %s applies only to a new state folder: this one keeps its /etc as it is "
            "(%s)", console,
            shell ? "for the shell on it: \"power on boot\", then at its prompt \"touch "
                    "/etc/.no_mdbfsd; shutdown -r\""
                  : "for the PC link on it: at the shell's prompt \"rm /etc/.no_mdbfsd; "
                    "shutdown -r\"");
}

// One round of the loop; false when korvex-sim is to stop.
bool loop_once(sim_world *w) {
    pollfd fds[3 + SIM_CLIENT_MAX];
    int slot_of[3 + SIM_CLIENT_MAX];
    int n = 0, link_at = -1;
    sim_ready_prepare(w);
    fds[n++] = pollfd{signal_pipe[0], POLLIN, 0};
    fds[n++] = pollfd{w->listen_fd, POLLIN, 0};
    if (w->run.pid && !w->link_eof) {
        link_at = n;
        fds[n++] = pollfd{w->run.link, POLLIN, 0};
    }
    for (int i = 0; i < SIM_CLIENT_MAX; i++)
        if (w->clients[i].fd >= 0 && !w->clients[i].waiting) {
            slot_of[n] = i;
            fds[n++] = pollfd{w->clients[i].fd, POLLIN, 0};
        }
    if (poll(fds, (nfds_t)n, -1) < 0)
        return errno == EINTR;
    bool stop = (fds[0].revents & POLLIN) && signals_take();
    if (fds[1].revents & POLLIN)
        sim_control_accept(w);
    if (link_at >= 0 && fds[link_at].revents)
        sim_control_link_input(w);
    for (int k = 2; k < n; k++)
        if (k != link_at && fds[k].revents)
            sim_control_client_input(w, slot_of[k]);
    sim_power_reap(w);
    sim_control_run_lines(w);
    return !stop;
}

}  // namespace

int main(int argc, char **argv) {
    static sim_world w;   // large; one for the program's life
    const char *state = "korvex-state";
    const char *card = nullptr, *console = nullptr;
    bool off = false;
    int panel = SIM_PANEL_PORT;
    images_default(&w);
    snprintf(w.runner, sizeof w.runner, "%s", KORVEX_I386_RUNNER);
    w.grace_ms = POWER_OFF_GRACE_MS;
    w.panel_fd = -1;
    w.cable_out = false;
    int rc = options_parse(argc, argv, &w, &state, &card, &console, &panel, &off);
    if (rc != 0)
        return rc < 0 ? 2 : 0;
    if (!time_scale_ok() || !signals_init())
        return 1;
    int lock = sim_state_open(state, w.abs);
    if (lock < 0)
        return 1;
    bool chip0 = !sim_state_has(w.abs, STATE_FLASH0), chip1 = !sim_state_has(w.abs, STATE_FLASH1);
    bool eeprom = !sim_state_has(w.abs, STATE_EEPROM);
    bool new_card = !sim_state_has(w.abs, STATE_CARD);
    if (sim_state_repair(w.abs) < 0 || (card && sim_state_set_card(w.abs, card) < 0))
        return 1;
    sim_factory_program(&w, chip0, chip1);
    if (eeprom)
        sim_factory_eeprom(&w);
    else if (console)
        tell_console_kept(console);
    if (new_card)
        sim_factory_card(&w);
    if (sim_console_open(&w.console, w.abs) < 0)
        return 1;
    int listen_fd = sim_control_listen(w.abs);
    if (listen_fd < 0) {
        sim_console_close(&w.console, w.abs);
        return 1;
    }
    sim_control_init(&w, listen_fd);
    sim_power_init(&w);
    int panel_port = panel == SIM_PANEL_OFF ? -1 : sim_panel_start(w.abs, panel, &w.panel_fd);
    tell_where(&w, panel_port);
    char answer[SIM_ANSWER_MAX];
    if (!off)
        sim_power_on(&w, false, answer);
    while (loop_once(&w)) {
    }
    if (panel_port > 0)
        sim_panel_stop();
    sim_power_off(&w, false, answer);
    sim_ready_drop(&w);
    char path[SIM_PATH_MAX];
    if (sim_state_path(w.abs, STATE_CONTROL_SOCKET, path))
        unlink(path);
    sim_control_close(&w);
    sim_console_close(&w.console, w.abs);
    close(lock);
    sim_say("stopped");
    return 0;
}
