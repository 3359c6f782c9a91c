// control.cpp - the image's end of korvex-sim's control channel (board_config.control_fd):
// the commands of the control socket that act on the instrument while it runs, and "frame",
// with which korvex-sim's panel page takes the panel's picture (panel_share.cpp).
//
// A helper host thread owns the descriptor. It gathers what korvex-sim sends into the input
// buffer and rings the host I/O doorbell when a line is complete; on the CPU thread the
// doorbell's handler takes the complete lines one by one, runs each (control_run) and puts its
// answer line in the output buffer, which the helper writes back. korvex-sim sends one line a
// client at a time and waits for its answer, so the buffers stay small; a line that does not
// fit is answered with an error and dropped, and answers nobody reads are dropped (reported).
// When korvex-sim closes its end, the helper ends. "cable plug" comes with the new console
// descriptor attached to its line (SCM_RIGHTS); the helper keeps it until the line runs.
//
// Locking: s_ctl.m guards both buffers and the stop flag; the rest belongs to the CPU thread
// while the helper runs, the helper's descriptors excepted.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>
#include "board_internal.h"
#include "coproc.h"
#include "host_io.h"
#include "outside.h"

// Room for a line from each of korvex-sim's clients: it sends one a client at a time.
constexpr size_t CONTROL_IN_MAX = 8192;
constexpr size_t CONTROL_OUT_MAX = 4096;

static struct {
    std::mutex m;
    char in[CONTROL_IN_MAX];
    size_t in_len;
    size_t in_partial;  // bytes of the line being received; beyond CONTROL_LINE_MAX + 1 dropped
    char out[CONTROL_OUT_MAX];
    size_t out_len;
    bool stop;
    int plug_fd = -1;  // the console descriptor that came with "cable plug", not yet taken
    int fd = -1;
    int wake[2] = {-1, -1};  // CPU thread -> helper: an answer waits, input room, stop
    pthread_t helper{};
    bool running;
} s_ctl;

// ---------------------------------------------------------------- the commands
constexpr int CONTROL_WORDS_MAX = 5;

struct control_words {
    const char *at[CONTROL_WORDS_MAX];
    int count;  // CONTROL_WORDS_MAX + 1: more than any command has
};

// Splits line (modified: spaces become NULs) into words.
static control_words control_split(char *line) {
    control_words w{};
    char *save = nullptr;
    for (char *p = strtok_r(line, " ", &save); p && w.count <= CONTROL_WORDS_MAX;
         p = strtok_r(nullptr, " ", &save)) {
        if (w.count < CONTROL_WORDS_MAX)
            w.at[w.count] = p;
        w.count++;
    }
    return w;
}

// A decimal number of at most 3 digits, or -1.
static int control_number(const char *s) {
    size_t n = strlen(s);
    if (n == 0 || n > 3 || strspn(s, "0123456789") != n)
        return -1;
    return atoi(s);
}

static void control_key(const control_words &w, char *answer) {
    if (w.count != 3) {
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: key NAME down|up|press");
        return;
    }
    int key = key_number(w.at[1]);
    if (!key) {
        snprintf(answer, CONTROL_ANSWER_MAX, "error: no key named '%.64s'", w.at[1]);
        return;
    }
    const char *how = w.at[2];
    int rc = !strcmp(how, "down") ? key_set(key, true)
             : !strcmp(how, "up") ? key_set(key, false)
             : !strcmp(how, "press") ? key_press(key)
                                     : -2;
    if (rc == -2)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: key NAME down|up|press");
    else
        snprintf(answer, CONTROL_ANSWER_MAX, rc < 0 ? "error: the key cannot move" : "ok");
}

static void control_switch(const control_words &w, char *answer) {
    int n = w.count == 2 ? control_number(w.at[1]) : -1;
    if (w.count != 2)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: switch N");
    else if (switch_set(n) < 0)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: no switch position '%.16s' (1 to %d)",
                 w.at[1], SWITCH_POSITIONS);
    else
        snprintf(answer, CONTROL_ANSWER_MAX, "ok");
}

static void control_supply(const control_words &w, char *answer) {
    bool on = w.count == 2 && !strcmp(w.at[1], "on");
    if (!on && !(w.count == 2 && !strcmp(w.at[1], "off"))) {
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: supply on|off");
        return;
    }
    supply_set(on);
    snprintf(answer, CONTROL_ANSWER_MAX, "ok");
}

static void control_battery(const control_words &w, char *answer) {
    int n = w.count == 2 ? control_number(w.at[1]) : -1;
    if (w.count != 2 || battery_set(n) < 0)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: battery PERCENT (0 to 100)");
    else
        snprintf(answer, CONTROL_ANSWER_MAX, "ok");
}

// "power cut at eeprom-write N" or "power cut at card-write N": the image ends as a power cut
// when the part starts its N-th write from now (storage.h).
static void control_power_cut(const control_words &w, char *answer) {
    static const char usage[] = "error: usage: power cut at eeprom-write|card-write N";
    if (w.count != 5 || strcmp(w.at[1], "cut") || strcmp(w.at[2], "at")) {
        snprintf(answer, CONTROL_ANSWER_MAX, "%s", usage);
        return;
    }
    const char *part = w.at[3], *n = w.at[4];
    size_t len = strlen(n);
    if ((strcmp(part, "eeprom-write") && strcmp(part, "card-write")) || len == 0 || len > 6 ||
        strspn(n, "0123456789") != len || atoi(n) == 0) {
        snprintf(answer, CONTROL_ANSWER_MAX, "%s", usage);
        return;
    }
    power_cut_arm(strcmp(part, "card-write") ? cut_part::eeprom : cut_part::card,
                  (uint32_t)atoi(n));
    snprintf(answer, CONTROL_ANSWER_MAX, "ok");
}

// "writes": the EEPROM page writes and card write commands started in this power-on, so that
// a test can arm a cut at a chosen write of a sequence it counted first.
static void control_writes(const control_words &w, char *answer) {
    if (w.count != 1)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: writes");
    else
        snprintf(answer, CONTROL_ANSWER_MAX, "ok eeprom-write %u card-write %u",
                 (unsigned)power_cut_writes(cut_part::eeprom),
                 (unsigned)power_cut_writes(cut_part::card));
}

// "starts": how often each co-processor has started since the board's power-on (that start not
// counted), so that a test sees the resets the instrument makes.
static void control_starts(const control_words &w, char *answer) {
    if (w.count != 1)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: starts");
    else
        snprintf(answer, CONTROL_ANSWER_MAX, "ok m16c %d r8c %d", m16c_get_state().starts,
                 r8c_get_state().starts);
}

// "set KEY VALUE", "get KEY", "scenario reload": the installation the co-processors measure.
static void control_set(const control_words &w, char *answer) {
    char err[CONTROL_ANSWER_MAX - 8];
    if (w.count != 3)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: set KEY VALUE");
    else if (scenario_set(w.at[1], w.at[2], err, sizeof err) < 0)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: %s", err);
    else
        snprintf(answer, CONTROL_ANSWER_MAX, "ok");
}

static void control_get(const control_words &w, char *answer) {
    char value[64];
    if (w.count != 2)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: get KEY");
    else if (scenario_get(w.at[1], value, sizeof value) < 0)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: no key named '%.64s'", w.at[1]);
    else
        snprintf(answer, CONTROL_ANSWER_MAX, "ok %s", value);
}

static void control_scenario(const control_words &w, char *answer) {
    if (w.count != 2 || strcmp(w.at[1], "reload")) {
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: scenario reload");
        return;
    }
    int skipped = scenario_load();
    scenario_changed_all();
    if (skipped < 0)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: the scenario file cannot be read");
    else if (skipped)
        snprintf(answer, CONTROL_ANSWER_MAX, "ok, %d bad line%s skipped (see the log)", skipped,
                 skipped == 1 ? "" : "s");
    else
        snprintf(answer, CONTROL_ANSWER_MAX, "ok");
}

// "cable pull", "cable plug": korvex-sim took the console's pseudo-terminal away, or made a
// new one whose master came with the line.
static void control_cable(const control_words &w, char *answer) {
    bool plug = w.count == 2 && !strcmp(w.at[1], "plug");
    if (!plug && !(w.count == 2 && !strcmp(w.at[1], "pull"))) {
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: cable pull|plug");
        return;
    }
    if (!plug) {
        console_unplug();
        snprintf(answer, CONTROL_ANSWER_MAX, "ok");
        return;
    }
    int fd;
    {
        std::lock_guard<std::mutex> lk(s_ctl.m);
        fd = s_ctl.plug_fd;
        s_ctl.plug_fd = -1;
    }
    if (fd < 0)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: no console line came with the plug");
    else if (console_plug(fd) < 0)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: the console line cannot be used");
    else
        snprintf(answer, CONTROL_ANSWER_MAX, "ok");
}

// "screenshot FILE": the file name is the rest of the line, so it may hold spaces.
static void control_screenshot(const char *line, char *answer) {
    const char *file = line + strlen("screenshot");
    file += strspn(file, " ");
    if (!*file) {
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: screenshot FILE");
        return;
    }
    char err[CONTROL_ANSWER_MAX - 8] = "";
    if (lcdc_screenshot(file, err, sizeof err) < 0)
        snprintf(answer, CONTROL_ANSWER_MAX, "error: %s", err);
    else
        snprintf(answer, CONTROL_ANSWER_MAX, "ok");
}

void control_run(const char *line, char *answer) {
    char copy[CONTROL_LINE_MAX + 1];
    if (strlen(line) > CONTROL_LINE_MAX) {
        snprintf(answer, CONTROL_ANSWER_MAX, "error: line too long");
        return;
    }
    strcpy(copy, line);
    control_words w = control_split(copy);
    const char *cmd = w.count ? w.at[0] : "";
    if (!strcmp(cmd, "screenshot"))
        control_screenshot(line + strspn(line, " "), answer);
    else if (!strcmp(cmd, "key"))
        control_key(w, answer);
    else if (!strcmp(cmd, "switch"))
        control_switch(w, answer);
    else if (!strcmp(cmd, "supply"))
        control_supply(w, answer);
    else if (!strcmp(cmd, "battery"))
        control_battery(w, answer);
    else if (!strcmp(cmd, "set"))
        control_set(w, answer);
    else if (!strcmp(cmd, "get"))
        control_get(w, answer);
    else if (!strcmp(cmd, "scenario"))
        control_scenario(w, answer);
    else if (!strcmp(cmd, "power"))
        control_power_cut(w, answer);
    else if (!strcmp(cmd, "writes"))
        control_writes(w, answer);
    else if (!strcmp(cmd, "starts"))
        control_starts(w, answer);
    else if (!strcmp(cmd, "cable"))
        control_cable(w, answer);
    else if (!strcmp(cmd, "film"))
        lcdc_film_command(line + strspn(line, " "), answer);
    else if (!strcmp(cmd, "frame") && w.count == 1)
        panel_share_frame(answer);
    else if (!strcmp(cmd, "frame"))
        snprintf(answer, CONTROL_ANSWER_MAX, "error: usage: frame");
    else
        snprintf(answer, CONTROL_ANSWER_MAX, "error: unknown command '%.64s'", cmd);
}

// ---------------------------------------------------------------- the channel
static void control_wake() {
    char c = 0;
    if (write(s_ctl.wake[1], &c, 1) < 0 && errno != EAGAIN)
        perror("control: wake");
}

// Appends one answer line; with s_ctl.m held.
static void control_put_answer(const char *answer) {
    size_t n = strlen(answer);
    if (s_ctl.out_len + n + 1 > CONTROL_OUT_MAX) {
        fprintf(stderr, "control: nobody reads the answers; one is dropped\n");
        return;
    }
    memcpy(s_ctl.out + s_ctl.out_len, answer, n);
    s_ctl.out[s_ctl.out_len + n] = '\n';
    s_ctl.out_len += n + 1;
}

// Takes the first complete line out of the input buffer (a carriage return before the newline
// is dropped). Whether there was one; with s_ctl.m held.
static bool control_take_line(char *line) {
    char *nl = (char *)memchr(s_ctl.in, '\n', s_ctl.in_len);
    if (!nl)
        return false;
    size_t n = (size_t)(nl - s_ctl.in), len = n && s_ctl.in[n - 1] == '\r' ? n - 1 : n;
    if (len > CONTROL_LINE_MAX)
        len = CONTROL_LINE_MAX + 1;  // control_run refuses it
    memcpy(line, s_ctl.in, len < CONTROL_LINE_MAX + 1 ? len : CONTROL_LINE_MAX + 1);
    line[len] = '\0';
    memmove(s_ctl.in, nl + 1, s_ctl.in_len - n - 1);
    s_ctl.in_len -= n + 1;
    return true;
}

// The doorbell's handler on the CPU thread: every complete line, in order.
static void control_serve(void *) {
    for (;;) {
        char line[CONTROL_LINE_MAX + 2];
        {
            std::lock_guard<std::mutex> lk(s_ctl.m);
            if (!control_take_line(line))
                return;
        }
        char answer[CONTROL_ANSWER_MAX];
        control_run(line, answer);
        {
            std::lock_guard<std::mutex> lk(s_ctl.m);
            control_put_answer(answer);
        }
        control_wake();
    }
}

// Helper: reads what fits. A line longer than CONTROL_LINE_MAX keeps only its first bytes, so
// that it is answered, in its turn, as too long. false when the descriptor has ended.
static bool control_read() {
    char b[512];
    size_t room;
    {
        std::lock_guard<std::mutex> lk(s_ctl.m);
        room = CONTROL_IN_MAX - s_ctl.in_len;
    }
    iovec io{b, room < sizeof b ? room : sizeof b};
    alignas(cmsghdr) char anc[CMSG_SPACE(sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = anc;
    msg.msg_controllen = sizeof anc;
    ssize_t n = recvmsg(s_ctl.fd, &msg, MSG_CMSG_CLOEXEC);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        return false;
    for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS ||
            c->cmsg_len != CMSG_LEN(sizeof(int)))
            continue;
        int fd;
        memcpy(&fd, CMSG_DATA(c), sizeof fd);
        std::lock_guard<std::mutex> lk(s_ctl.m);
        if (s_ctl.plug_fd >= 0)  // an earlier one nobody took: the newer line wins
            close(s_ctl.plug_fd);
        s_ctl.plug_fd = fd;
    }
    bool line = false;
    std::lock_guard<std::mutex> lk(s_ctl.m);
    for (ssize_t i = 0; i < n; i++) {
        bool end = b[i] == '\n';
        if (!end && s_ctl.in_partial > CONTROL_LINE_MAX)
            continue;
        s_ctl.in[s_ctl.in_len++] = b[i];
        s_ctl.in_partial = end ? 0 : s_ctl.in_partial + 1;
        line |= end;
    }
    if (line)
        host_io_ring();
    return true;
}

// Helper: writes the waiting answers. false when the descriptor has ended.
static bool control_write() {
    std::lock_guard<std::mutex> lk(s_ctl.m);
    ssize_t w = write(s_ctl.fd, s_ctl.out, s_ctl.out_len);
    if (w < 0)
        return errno == EAGAIN || errno == EINTR;
    memmove(s_ctl.out, s_ctl.out + w, s_ctl.out_len - (size_t)w);
    s_ctl.out_len -= (size_t)w;
    return true;
}

static void *control_helper(void *) {
    sigset_t pipe_sig;  // a closed peer gives EPIPE here, not the end of the image
    sigemptyset(&pipe_sig);
    sigaddset(&pipe_sig, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_sig, nullptr);
    for (;;) {
        short want;
        {
            std::lock_guard<std::mutex> lk(s_ctl.m);
            if (s_ctl.stop)
                break;
            want = (s_ctl.in_len < CONTROL_IN_MAX ? POLLIN : 0) | (s_ctl.out_len ? POLLOUT : 0);
        }
        pollfd p[2] = {{s_ctl.fd, want, 0}, {s_ctl.wake[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR)
            break;
        if (p[1].revents) {
            char b[64];
            while (read(s_ctl.wake[0], b, sizeof b) > 0) {
            }
        }
        short got = p[0].revents;
        if ((got & POLLOUT) && !control_write())
            break;
        if ((got & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) && (want & POLLIN) && !control_read())
            break;
    }
    cpu_io_source(-1);
    return nullptr;
}

static void control_stop() {
    if (!s_ctl.running)
        return;
    {
        std::lock_guard<std::mutex> lk(s_ctl.m);
        s_ctl.stop = true;
    }
    control_wake();
    pthread_join(s_ctl.helper, nullptr);
    close(s_ctl.wake[0]);
    close(s_ctl.wake[1]);
    s_ctl.running = false;
}

int control_attach(int fd) {
    control_stop();
    if (fd < 0)
        return 0;
    s_ctl.in_len = s_ctl.in_partial = s_ctl.out_len = 0;
    s_ctl.stop = false;
    s_ctl.fd = fd;
    int fl = fcntl(fd, F_GETFL);
    if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0) {
        perror("control: cannot use the control descriptor");
        return -1;
    }
    if (host_io_register(control_serve, nullptr) < 0) {
        fprintf(stderr, "control: the host I/O handler table is full\n");
        return -1;
    }
    if (pipe2(s_ctl.wake, O_NONBLOCK | O_CLOEXEC) < 0) {
        perror("control: wake pipe");
        return -1;
    }
    cpu_io_source(+1);
    if (pthread_create(&s_ctl.helper, nullptr, control_helper, nullptr) != 0) {
        cpu_io_source(-1);
        close(s_ctl.wake[0]);
        close(s_ctl.wake[1]);
        fprintf(stderr, "control: cannot start the helper thread\n");
        return -1;
    }
    s_ctl.running = true;
    return 0;
}
