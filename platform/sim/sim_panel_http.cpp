// sim_panel_http.cpp - the panel page's HTTP server (Debian's cpp-httplib) on 127.0.0.1.
//
//     GET  /              the page (sim_panel_page.html, built in)
//     GET  /favicon.ico   no icon (204)
//     GET  /view          the view now, as JSON; ?after=SEQ waits up to PANEL_WAIT_MS for a
//                         newer one (204 when none came), and no longer than the page keeps its
//                         connection: a closed page's place is free at once
//     GET  /lcd.png       the LCD now; ?frame=N the newest picture when it is frame N or later
//     POST /control       one control line of the page in the body (key, switch, power, supply,
//                         battery): the control socket's answer, 200 for "ok", 409 for "error"
//
// Safe by construction: the listening socket is bound to the loopback address and to no other
// (SO_REUSEPORT, which the library sets by default, would let another program share the port);
// a request whose Host or Origin header names anything but this server is refused before it
// is routed, so another web page in the same browser can neither read the panel nor press its
// keys; control lines reach korvex-sim's parser only when they name one of the page's controls
// (never "screenshot", which takes a file name), and they pass whole, as one line; bodies, the
// waiting pages and the queue of connections are bounded, and what is over a bound is answered
// with an error status.
//
// The library is built with the C library's own 32-bit time_t, which its Server records hold,
// so this file is compiled without _TIME_BITS=64 (CMakeLists.txt) and shares nothing
// time-related with the rest of korvex-sim.
#include <httplib.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include "sim.h"
#include "sim_panel.h"

static_assert(sizeof(time_t) == sizeof(long), "cpp-httplib's time_t: the C library's default");

extern const char sim_panel_page[];      // sim_panel_page.html, made by the build
extern const size_t sim_panel_page_size;

namespace {

constexpr int PANEL_THREADS = 8;        // workers: requests served at once
constexpr size_t PANEL_QUEUE_MAX = 16;  // connections waiting for a worker before some are refused
constexpr size_t PANEL_BODY_MAX = 1024;
constexpr int PANEL_IO_TIMEOUT_S = 5;
constexpr int PANEL_KEEP_ALIVE_S = 2;
constexpr int PANEL_START_WAIT_MS = 5000;
constexpr const char *PAGE_POLICY =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";
constexpr const char *PAGE_CONTROLS[] = {"key", "switch", "power", "supply", "battery"};

// Set for the worker running a connection that came while the queue was over its bound.
thread_local bool t_overloaded;

// The server's connections: PANEL_THREADS workers take them in turn; one that finds more than
// PANEL_QUEUE_MAX waiting before it is still read, but answered 503 at once.
class panel_pool : public httplib::TaskQueue {
public:
    panel_pool() {
        for (int i = 0; i < PANEL_THREADS; i++)
            workers_.emplace_back([this] { work(); });
    }
    void enqueue(std::function<void()> fn) override {
        std::lock_guard<std::mutex> lk(m_);
        jobs_.push_back(job{std::move(fn), jobs_.size() >= PANEL_QUEUE_MAX});
        cv_.notify_one();
    }
    void shutdown() override {
        {
            std::lock_guard<std::mutex> lk(m_);
            done_ = true;
        }
        cv_.notify_all();
        for (std::thread &t : workers_)
            t.join();
    }

private:
    struct job {
        std::function<void()> fn;
        bool overloaded;
    };
    void work() {
        for (;;) {
            job j;
            {
                std::unique_lock<std::mutex> lk(m_);
                cv_.wait(lk, [this] { return done_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;   // done, and every connection taken (each closes its socket)
                j = std::move(jobs_.front());
                jobs_.pop_front();
            }
            t_overloaded = j.overloaded;
            j.fn();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<job> jobs_;
    bool done_ = false;
    std::vector<std::thread> workers_;
};

struct http_state {
    httplib::Server *svr = nullptr;
    std::thread listener;
    int port = 0;
};
http_state s_http;

void say_error(httplib::Response &res, int status, const std::string &text) {
    res.status = status;
    res.set_content(text + "\n", "text/plain");
}

// Whether the request comes from this server's own page (or from no page at all): its Host
// names this server as the page's address does, and an Origin, when sent, is this server.
bool request_is_ours(const httplib::Request &req) {
    std::string port = std::to_string(s_http.port);
    std::string host = req.get_header_value("Host");
    if (host != "127.0.0.1:" + port && host != "localhost:" + port)
        return false;
    if (!req.has_header("Origin"))
        return true;
    std::string origin = req.get_header_value("Origin");
    return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
}

httplib::Server::HandlerResponse before_routing(const httplib::Request &req,
                                                httplib::Response &res) {
    if (t_overloaded) {
        say_error(res, 503, "error: too many connections to the panel page at once");
        return httplib::Server::HandlerResponse::Handled;
    }
    if (!request_is_ours(req)) {
        say_error(res, 403, "error: the panel answers its own page only");
        return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

// A decimal number of at most 10 digits that fits 32 bits into n; false for anything else.
bool number_of(const std::string &text, uint32_t *n) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long long v = strtoull(text.c_str(), nullptr, 10);
    if (v > 0xFFFFFFFFull)
        return false;
    *n = (uint32_t)v;
    return true;
}

std::string json_text(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20) {
            char u[8];
            snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

std::string json_number(int n) { return n < 0 ? "null" : std::to_string(n); }

std::string view_json(const panel_view &v) {
    return "{\"seq\":" + std::to_string(v.seq) + ",\"frame\":" + std::to_string(v.frame) +
           ",\"on\":" + (v.on ? "true" : "false") + ",\"status\":" + json_text(v.status) +
           ",\"switch\":" + json_number(v.position ? v.position : -1) +
           ",\"supply\":" + (v.supply < 0 ? "null" : v.supply ? "\"on\"" : "\"off\"") +
           ",\"battery\":" + json_number(v.battery) + ",\"note\":" + json_text(v.note) + "}\n";
}

void get_page(const httplib::Request &, httplib::Response &res) {
    res.set_header("Content-Security-Policy", PAGE_POLICY);
    res.set_content(sim_panel_page, sim_panel_page_size, "text/html; charset=utf-8");
}

// The descriptor of the connection req came on: the loopback socket whose two ends are the
// request's (the library hands its handlers no descriptor); -1 when none is found.
int connection_of(const httplib::Request &req) {
    DIR *d = opendir("/proc/self/fd");
    if (!d)
        return -1;
    int found = -1;
    while (dirent *e = readdir(d)) {
        int fd = atoi(e->d_name);
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || fd == dirfd(d))
            continue;
        sockaddr_in here{}, there{};
        socklen_t n = sizeof here, m = sizeof there;
        if (getsockname(fd, (sockaddr *)&here, &n) == 0 && here.sin_family == AF_INET &&
            ntohs(here.sin_port) == req.local_port &&
            getpeername(fd, (sockaddr *)&there, &m) == 0 && there.sin_family == AF_INET &&
            ntohs(there.sin_port) == req.remote_port) {
            found = fd;
            break;
        }
    }
    closedir(d);
    return found;
}

// Whether the peer of connection fd has closed it (a page closed or gone elsewhere).
bool connection_gone(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

void get_view(const httplib::Request &req, httplib::Response &res) {
    if (!req.has_param("after")) {
        res.set_content(view_json(panel_view_now()), "application/json");
        return;
    }
    uint32_t after;
    if (!number_of(req.get_param_value("after"), &after))
        return say_error(res, 400, "error: after=SEQ takes a view's number");
    panel_view v;
    int fd = connection_of(req);
    int rc = panel_view_wait(after, PANEL_WAIT_MS, [fd] { return connection_gone(fd); }, &v);
    if (rc == -ECONNRESET)
        return say_error(res, 503, "error: the page has gone");   // nobody reads it
    if (rc == -EBUSY)
        return say_error(res, 503, "error: too many pages watch the panel at once");
    if (rc < 0)
        return say_error(res, 503, "error: korvex-sim is stopping");
    if (rc == 0) {
        res.status = 204;
        return;
    }
    res.set_content(view_json(v), "application/json");
}

void get_lcd(const httplib::Request &req, httplib::Response &res) {
    uint32_t want = 0, frame;
    bool asked = req.has_param("frame");
    if (asked && !number_of(req.get_param_value("frame"), &want))
        return say_error(res, 400, "error: frame=N takes a picture's number");
    std::shared_ptr<const std::string> png = panel_view_png(&frame);
    if (!asked || frame < want) {   // the picture as the panel shows it now
        panel_view_now();
        png = panel_view_png(&frame);
    }
    res.set_header("X-Korvex-Frame", std::to_string(frame));
    res.set_content(png->data(), png->size(), "image/png");
}

// Whether line is one line of printable text whose first word names a control of the page.
bool line_is_a_control(const std::string &line) {
    if (line.empty() || line.size() > SIM_LINE_MAX)
        return false;
    for (unsigned char c : line)
        if (c < 0x20 || c > 0x7E)
            return false;
    size_t start = line.find_first_not_of(' ');
    size_t end = line.find(' ', start);
    std::string first = start == std::string::npos ? "" : line.substr(start, end - start);
    for (const char *c : PAGE_CONTROLS)
        if (first == c)
            return true;
    return false;
}

void post_control(const httplib::Request &req, httplib::Response &res) {
    std::string line = req.body;
    if (line.size() && line.back() == '\n')
        line.pop_back();
    if (!line_is_a_control(line))
        return say_error(res, 400, "error: the page's controls are key, switch, power, supply "
                                   "and battery, one line of text");
    std::string answer = panel_view_command(line);
    res.status = answer.rfind("ok", 0) == 0 ? 200 : 409;
    res.set_content(answer + "\n", "text/plain");
}

// The library's own refusals get a line of text too.
void on_error(const httplib::Request &, httplib::Response &res) {
    if (!res.body.empty() || res.status < 400)
        return;
    const char *why = res.status == 400   ? "the request cannot be read"
                      : res.status == 404 ? "the panel has no such page"
                      : res.status == 413 ? "the body is too large"
                      : res.status == 414 ? "the address is too long"
                                          : "the request is refused";
    say_error(res, res.status, std::string("error: ") + why);
}

// The listening socket's options: the address may be taken again at once after a stop, but
// never shared with another socket; no image inherits it.
void socket_options(int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    fcntl(sock, F_SETFD, FD_CLOEXEC);
}

httplib::Server *server_make() {
    httplib::Server *svr = new httplib::Server;
    svr->new_task_queue = [] { return new panel_pool; };
    svr->set_socket_options(socket_options);
    svr->set_payload_max_length(PANEL_BODY_MAX);
    svr->set_read_timeout(PANEL_IO_TIMEOUT_S, 0);
    svr->set_write_timeout(PANEL_IO_TIMEOUT_S, 0);
    svr->set_keep_alive_timeout(PANEL_KEEP_ALIVE_S);
    // An answer goes out as its head and its body in two writes: without this, on a connection
    // kept alive the body waits for the browser's delayed ACK (40 ms and more a control).
    svr->set_tcp_nodelay(true);
    svr->set_default_headers({{"Cache-Control", "no-store"},
                              {"X-Content-Type-Options", "nosniff"}});
    svr->set_pre_routing_handler(before_routing);
    svr->set_error_handler(on_error);
    svr->Get("/", get_page);
    // The page has no icon: say so, rather than have the browser log a missing page.
    svr->Get("/favicon.ico", [](const httplib::Request &, httplib::Response &res) {
        res.status = 204;
    });
    svr->Get("/view", get_view);
    svr->Get("/lcd.png", get_lcd);
    svr->Post("/control", post_control);
    return svr;
}

// Binds and starts listening; the port served, or a negative errno (told).
int server_start(int port) {
    s_http.svr = server_make();
    errno = 0;
    int got = port ? (s_http.svr->bind_to_port("127.0.0.1", port) ? port : -1)
                   : s_http.svr->bind_to_any_port("127.0.0.1");
    if (got <= 0) {
        int e = errno ? errno : EADDRINUSE;
        sim_warn("cannot serve the panel page on 127.0.0.1:%d: %s (--panel PORT serves it on "
                 "another port, --panel off not at all)", port, strerror(e));
        delete s_http.svr;
        s_http.svr = nullptr;
        return -e;
    }
    s_http.port = got;
    httplib::Server *svr = s_http.svr;
    s_http.listener = std::thread([svr] { svr->listen_after_bind(); });
    for (int waited = 0; !svr->is_running() && waited < PANEL_START_WAIT_MS; waited++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return got;
}

}  // namespace

bool sim_panel_port_parse(const char *text, int *port) {
    if (!strcmp(text, "off")) {
        *port = SIM_PANEL_OFF;
        return true;
    }
    uint32_t n;
    if (!number_of(text, &n) || strlen(text) > 5 || n > 65535)
        return false;
    *port = (int)n;
    return true;
}

int sim_panel_start(const char *abs, int port, int *share_fd) {
    sigset_t all, old;   // the panel's threads inherit a mask that blocks every signal
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    int rc = panel_view_open(abs, share_fd);
    if (rc < 0)
        sim_warn("cannot share the panel picture: %s", strerror(-rc));
    else
        rc = server_start(port);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (rc < 0) {
        panel_view_close();
        *share_fd = -1;
    }
    return rc;
}

void sim_panel_stop() {
    panel_view_stop();
    if (s_http.svr) {
        s_http.svr->stop();
        if (s_http.listener.joinable())
            s_http.listener.join();
        delete s_http.svr;
        s_http.svr = nullptr;
    }
    panel_view_close();
}
