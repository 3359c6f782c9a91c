// sim_control.cpp - the control socket: connections, lines, answers, forwarding to the image.
//
// A unix stream socket in the state folder; every connection sends text lines and gets exactly
// one answer line per line, in order. korvex-sim answers its own commands at once; any other
// command goes to the running image over the link socket pair, and the connection's later lines
// wait until the image has answered (answers come back in the order asked, so a queue of the
// waiting connections pairs them). All descriptors are non-blocking: a client that stops
// reading its answers is dropped rather than stalling the simulator, and an image that stops
// reading its commands gets no more.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include "board_link.h"
#include "sim.h"

namespace {

constexpr size_t CLIENT_IN_MAX = SIM_LINE_MAX + 2;   // a longest line, its CR and its LF
constexpr int LISTEN_BACKLOG = 8;

void client_drop(sim_world *w, int slot) {
    sim_client &c = w->clients[slot];
    if (c.fd >= 0)
        close(c.fd);
    c.fd = -1;
    c.len = 0;
    c.skipping = false;
}

// Sends one answer line; a client that cannot take it is dropped.
void client_answer(sim_world *w, int slot, const char *text, size_t len) {
    sim_client &c = w->clients[slot];
    if (c.fd < 0)
        return;
    char line[SIM_ANSWER_MAX + 1];
    if (len > SIM_ANSWER_MAX)
        len = SIM_ANSWER_MAX;
    memcpy(line, text, len);
    line[len] = '\n';
    if (send(c.fd, line, len + 1, MSG_NOSIGNAL | MSG_DONTWAIT) != (ssize_t)(len + 1))
        client_drop(w, slot);
}

void client_answer(sim_world *w, int slot, const char *text) {
    client_answer(w, slot, text, strlen(text));
}

// Sends text to the image as one line; with fd >= 0 the descriptor rides along (SCM_RIGHTS).
bool link_send(sim_world *w, const char *text, int fd) {
    char line[SIM_LINE_MAX + 1];
    size_t len = strlen(text);
    memcpy(line, text, len);
    line[len] = '\n';
    iovec io{line, len + 1};
    alignas(cmsghdr) char anc[CMSG_SPACE(sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    if (fd >= 0) {
        msg.msg_control = anc;
        msg.msg_controllen = sizeof anc;
        cmsghdr *c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    return sendmsg(w->run.link, &msg, MSG_NOSIGNAL | MSG_DONTWAIT) == (ssize_t)(len + 1);
}

void forward(sim_world *w, int slot, const char *text, int fd = -1) {
    if (!w->run.pid || w->link_eof) {
        client_answer(w, slot, w->run.pid ? "error: the image takes no commands"
                                          : "error: no image is running");
        return;
    }
    if (!link_send(w, text, fd)) {
        client_answer(w, slot, "error: the image takes no commands");
        return;
    }
    w->queue[w->queue_len++] = slot;
    w->clients[slot].waiting = true;
}

void handle_line(sim_world *w, int slot, const char *line, size_t len) {
    sim_cmd cmd = sim_command_parse(line, len);
    char answer[SIM_ANSWER_MAX];
    switch (cmd.kind) {
    case sim_cmd_kind::power_on:
        sim_power_on(w, false, answer);
        break;
    case sim_cmd_kind::power_on_boot:
        sim_power_on(w, true, answer);
        break;
    case sim_cmd_kind::power_off:
        sim_power_off(w, false, answer);
        break;
    case sim_cmd_kind::power_cut:
        sim_power_off(w, true, answer);
        break;
    case sim_cmd_kind::cable_pull:
        if (!sim_cable_pull(w, answer)) {
            forward(w, slot, "cable pull");
            return;
        }
        break;
    case sim_cmd_kind::cable_plug:
        if (!sim_cable_plug(w, answer)) {
            forward(w, slot, "cable plug", w->console.master);
            return;
        }
        break;
    case sim_cmd_kind::status:
        sim_power_status(w, answer);
        break;
    case sim_cmd_kind::switch_turn:
        if (!sim_switch_turn(w, cmd, answer)) {
            forward(w, slot, cmd.text);
            return;
        }
        break;
    case sim_cmd_kind::battery:
        if (!sim_battery_set(w, cmd, answer)) {
            forward(w, slot, cmd.text);
            return;
        }
        break;
    case sim_cmd_kind::supply:
        if (!sim_supply_set(w, cmd, answer)) {
            forward(w, slot, cmd.text);
            return;
        }
        break;
    case sim_cmd_kind::forward:
        forward(w, slot, cmd.text);
        return;
    case sim_cmd_kind::bad:
        snprintf(answer, sizeof answer, "error: %s", cmd.error);
        break;
    }
    client_answer(w, slot, answer);
}

// Drops input up to and including the next newline of a line already refused as too long.
void client_skip(sim_client &c) {
    char *nl = (char *)memchr(c.in, '\n', c.len);
    size_t drop = nl ? (size_t)(nl - c.in) + 1 : c.len;
    memmove(c.in, c.in + drop, c.len - drop);
    c.len -= drop;
    c.skipping = !nl;
}

// Acts on the client's complete lines until it must wait; true when it acted on any.
bool client_lines(sim_world *w, int slot) {
    sim_client &c = w->clients[slot];
    bool acted = false;
    for (;;) {
        if (c.skipping)
            client_skip(c);
        if (c.fd < 0 || c.waiting || c.skipping)
            return acted;
        char *nl = (char *)memchr(c.in, '\n', c.len);
        if (!nl) {
            if (c.len == CLIENT_IN_MAX) {   // full, and still no end of line
                client_answer(w, slot, "error: line too long");
                c.skipping = true;
                acted = true;
                continue;
            }
            return acted;
        }
        size_t n = (size_t)(nl - c.in);
        handle_line(w, slot, c.in, n);
        acted = true;
        memmove(c.in, nl + 1, c.len - n - 1);
        c.len -= n + 1;
    }
}

// Hands one line from the image to the oldest waiting client.
void link_answer(sim_world *w, const char *text, size_t len) {
    if (w->queue_len == 0) {
        sim_warn("the image answered unasked: %.*s", (int)len, text);
        return;
    }
    int slot = w->queue[0];
    memmove(w->queue, w->queue + 1, sizeof w->queue[0] * (size_t)--w->queue_len);
    w->clients[slot].waiting = false;
    client_answer(w, slot, text, len);
}

void link_lines(sim_world *w) {
    for (;;) {
        char *nl = (char *)memchr(w->link_in, '\n', w->link_len);
        size_t end = nl ? (size_t)(nl - w->link_in) : w->link_len;
        if (!nl && w->link_len < sizeof w->link_in)
            return;
        if (!w->link_skipping)   // an answer too long for a line is cut at the buffer's end
            link_answer(w, w->link_in, end && w->link_in[end - 1] == '\r' ? end - 1 : end);
        w->link_skipping = !nl;
        size_t drop = nl ? end + 1 : end;
        memmove(w->link_in, w->link_in + drop, w->link_len - drop);
        w->link_len -= drop;
    }
}

}  // namespace

int sim_control_listen(const char *abs) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    int n = snprintf(a.sun_path, sizeof a.sun_path, "%s/%s", abs, STATE_CONTROL_SOCKET);
    if (n < 0 || (size_t)n >= sizeof a.sun_path) {
        sim_warn("the state folder's path is too long for a control socket (at most %zu bytes)",
                 sizeof a.sun_path - 2 - strlen(STATE_CONTROL_SOCKET));
        return -ENAMETOOLONG;
    }
    struct stat st;
    if (lstat(a.sun_path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            sim_warn("%s is in the control socket's place", a.sun_path);
            return -EEXIST;
        }
        unlink(a.sun_path);   // an earlier run's; the folder's lock says it is not in use
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, LISTEN_BACKLOG) != 0) {
        int e = errno;
        sim_warn("cannot listen on %s: %s", a.sun_path, strerror(e));
        if (fd >= 0)
            close(fd);
        return -e;
    }
    return fd;
}

void sim_control_init(sim_world *w, int listen_fd) {
    w->listen_fd = listen_fd;
    for (sim_client &c : w->clients)
        c = sim_client{-1, false, false, 0, {}};
    w->queue_len = 0;
    w->link_eof = false;
    w->link_skipping = false;
    w->link_len = 0;
}

void sim_control_accept(sim_world *w) {
    int fd = accept4(w->listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    for (int i = 0; i < SIM_CLIENT_MAX; i++) {
        sim_client &c = w->clients[i];
        if (c.fd < 0 && !c.waiting) {
            c = sim_client{fd, false, false, 0, {}};
            return;
        }
    }
    static const char full[] = "error: too many control connections\n";
    send(fd, full, sizeof full - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
}

void sim_control_client_input(sim_world *w, int slot) {
    sim_client &c = w->clients[slot];
    ssize_t n = recv(c.fd, c.in + c.len, CLIENT_IN_MAX - c.len, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        client_drop(w, slot);
    else if (n > 0)
        c.len += (size_t)n;
}

void sim_control_run_lines(sim_world *w) {
    // A command can free other clients' waiting lines (a power cut answers the image's queue),
    // so go round until nobody has a line to act on.
    bool acted;
    do {
        acted = false;
        for (int i = 0; i < SIM_CLIENT_MAX; i++)
            acted |= client_lines(w, i);
    } while (acted);
}

// One read from the image's link: > 0 bytes taken, 0 at its end, -1 when nothing is there.
static ssize_t link_read(sim_world *w) {
    ssize_t n = recv(w->run.link, w->link_in + w->link_len, sizeof w->link_in - w->link_len, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        w->link_eof = true;
        return 0;
    }
    if (n < 0)
        return errno == EINTR ? 1 : -1;
    w->link_len += (size_t)n;
    link_lines(w);
    return n;
}

void sim_control_link_input(sim_world *w) {
    link_read(w);
}

void sim_control_image_gone(sim_world *w) {
    while (!w->link_eof && link_read(w) > 0) {
    }
    static const char gone[] = "error: the image ended before it answered";
    while (w->queue_len)
        link_answer(w, gone, sizeof gone - 1);
    w->link_eof = false;
    w->link_skipping = false;
    w->link_len = 0;
}

void sim_control_close(sim_world *w) {
    for (int i = 0; i < SIM_CLIENT_MAX; i++)
        client_drop(w, i);
    if (w->listen_fd >= 0)
        close(w->listen_fd);
    w->listen_fd = -1;
}
