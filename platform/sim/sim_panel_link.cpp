// sim_panel_link.cpp - the panel's connection to korvex-sim's own control socket.
//
// The panel is one more client of the socket in the state folder, so a control of the page is
// exactly the control line a user would type: the same parser, the same queue to the image, the
// same answers. A link connects when first asked and again after the socket dropped it; its
// mutex makes each ask one line out and one answer in. The poll loop answers every line, but
// only while it runs: each wait for an answer is bounded, and panel_link_shut cuts them short
// when korvex-sim stops (a byte in the link's stop pipe, which every wait watches).
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include "board_link.h"
#include "sim.h"
#include "sim_panel.h"

struct panel_link {
    std::string path;                // the control socket
    int stop[2] = {-1, -1};          // readable once the link is shut
    std::atomic<bool> shut{false};   // korvex-sim stops: no more asks
    std::mutex m;                    // guards the rest
    int fd = -1;                     // -1: not connected
    std::string in;                  // what came after the last answer line
};

namespace {

long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void link_drop(panel_link *l) {
    if (l->fd >= 0)
        close(l->fd);
    l->fd = -1;
    l->in.clear();
}

bool link_connect(panel_link *l) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (l->path.size() >= sizeof a.sun_path)
        return false;
    memcpy(a.sun_path, l->path.c_str(), l->path.size() + 1);
    l->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (l->fd >= 0 && connect(l->fd, (sockaddr *)&a, sizeof a) == 0)
        return true;
    link_drop(l);
    return false;
}

bool link_send(panel_link *l, const std::string &line) {
    std::string out = line + "\n";
    for (size_t at = 0; at < out.size();) {
        ssize_t n = send(l->fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += (size_t)n;
    }
    return true;
}

// The next answer line, "" when the link ended or the deadline passed.
std::string link_answer(panel_link *l, long long deadline) {
    for (;;) {
        size_t nl = l->in.find('\n');
        if (nl != std::string::npos) {
            std::string line = l->in.substr(0, nl);
            l->in.erase(0, nl + 1);
            return line;
        }
        long long left = deadline - now_ms();
        pollfd p[2] = {{l->fd, POLLIN, 0}, {l->stop[0], POLLIN, 0}};
        int r = left > 0 ? poll(p, 2, (int)left) : 0;
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || p[1].revents)
            return "";
        char b[512];
        ssize_t n = recv(l->fd, b, sizeof b, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return "";
        l->in.append(b, (size_t)n);
    }
}

}  // namespace

panel_link *panel_link_open(const char *abs) {
    panel_link *l = new panel_link;
    l->path = std::string(abs) + "/" + STATE_CONTROL_SOCKET;
    if (pipe2(l->stop, O_CLOEXEC) != 0) {
        delete l;
        return nullptr;
    }
    return l;
}

std::string panel_link_ask(panel_link *l, const std::string &line) {
    std::lock_guard<std::mutex> lk(l->m);
    if (l->shut)
        return "error: korvex-sim is stopping";
    if (l->fd < 0 && !link_connect(l))
        return "error: the control socket cannot be reached";
    std::string answer;
    if (link_send(l, line))
        answer = link_answer(l, now_ms() + PANEL_ASK_MS);
    if (answer.empty() || answer == "error: too many control connections") {
        // Whatever came late would answer the next line: start afresh.
        link_drop(l);
        if (answer.empty())
            answer = "error: the control socket did not answer";
    }
    return answer;
}

void panel_link_shut(panel_link *l) {
    // Not under the mutex, which an ask holds while it waits: the pipe wakes that wait.
    l->shut = true;
    char c = 0;
    ssize_t ignored = write(l->stop[1], &c, 1);
    (void)ignored;
}

void panel_link_close(panel_link *l) {
    if (!l)
        return;
    link_drop(l);
    close(l->stop[0]);
    close(l->stop[1]);
    delete l;
}
