// http_test_client.cpp - the helpers of http_test_client.h.
#include "http_test_client.h"
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include "sim_test_util.h"

namespace {

// Speaks HTTP/1.1 to a loopback port for the tests. http_raw connects, sends the request bytes
// whole, then read_reply gathers one reply, using parse_head to fill in the status and the
// lower-cased headers. All reading is bounded by SIM_WAIT_MS on the monotonic clock.
// http_kept_alive reuses one descriptor across posts and closes it when a reply does not end by
// its Content-Length, or when the server says "Connection: close", so the next post reconnects.
// http_get and http_post wrap http_raw with "Connection: close".
long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

bool send_all(int fd, const std::string &bytes) {
    for (size_t at = 0; at < bytes.size();) {
        // MSG_NOSIGNAL makes a peer that has closed give an error return instead of a SIGPIPE that
        // would end the test process.
        ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // A short send loops on the rest; zero or an error other than EINTR gives up.
        if (n <= 0)
            return false;
        at += (size_t)n;
    }
    return true;
}

// Parses the head of raw (status line and headers) into r; the body's start, or npos.
size_t parse_head(const std::string &raw, http_reply *r) {
    // Returns npos until the blank line has arrived, so read_reply can call this again after every
    // recv.
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos)
        return std::string::npos;
    size_t line_end = raw.find("\r\n");
    std::string status = raw.substr(0, line_end);
    // At least 12 characters, so that the three status digits at offset 9 exist: "HTTP/1.1 404 Not
    // Found" gives 404.
    if (status.rfind("HTTP/1.", 0) != 0 || status.size() < 12)
        return std::string::npos;
    r->status = atoi(status.c_str() + 9);
    for (size_t at = line_end + 2; at < end;) {
        size_t next = raw.find("\r\n", at);
        std::string line = raw.substr(at, next - at);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon), value = line.substr(colon + 1);
            for (char &c : name)
                c = (char)tolower((unsigned char)c);
            // Only leading spaces are stripped; a repeated header name keeps its last value.
            value.erase(0, value.find_first_not_of(' '));
            r->headers[name] = value;
        }
        at = next + 2;
    }
    return end + 4;
}

// Reads one reply from fd into r: up to its Content-Length, or to the connection's close.
// Whether the reply ended by its length (the connection may carry another).
bool read_reply(int fd, http_reply *r) {
    std::string raw;
    size_t body_at = std::string::npos;
    bool whole = false;
    long long deadline = now_ms() + SIM_WAIT_MS;
    for (;;) {
        if (body_at == std::string::npos)
            body_at = parse_head(raw, r);
        // With body_at 40 and Content-Length 5, the reply is whole once raw holds 45 bytes.
        // Without Content-Length, reading goes on until the close or the deadline.
        if (body_at != std::string::npos && r->headers.count("content-length") &&
            raw.size() - body_at >= (size_t)atol(r->headers["content-length"].c_str())) {
            whole = true;
            break;
        }
        long long left = deadline - now_ms();
        pollfd p{fd, POLLIN, 0};
        // One deadline covers every poll of this reply; it is not renewed per recv.
        if (left <= 0 || poll(&p, 1, (int)left) <= 0) {
            r->error = "no whole reply in time";
            break;
        }
        char b[65536];
        ssize_t n = recv(fd, b, sizeof b, 0);
        // On close or error the bytes so far are kept as the body, and whole stays false.
        if (n <= 0)
            break;
        raw.append(b, (size_t)n);
    }
    // No complete head arrived: status 0 marks no reply, and a time-out error already set is kept.
    if (body_at == std::string::npos) {
        r->status = 0;
        if (r->error.empty())
            r->error = "no reply";
        return false;
    }
    r->body = raw.substr(body_at);
    return whole;
}

}  // namespace

int http_connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, (sockaddr *)&a, sizeof a) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

http_reply http_raw(int port, const std::string &request) {
    http_reply r;
    int fd = http_connect(port);
    if (fd < 0) {
        r.error = "cannot connect";
        return r;
    }
    if (!send_all(fd, request))
        r.error = "cannot send";   // the server may still have answered what it took
    read_reply(fd, &r);
    close(fd);
    return r;
}

http_kept_alive::http_kept_alive(int port_) : port(port_), fd(http_connect(port_)) {}

http_kept_alive::~http_kept_alive() {
    if (fd >= 0)
        close(fd);
}

http_reply http_kept_alive::post(const std::string &path, const std::string &body) {
    http_reply r;
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                          std::to_string(port) + "\r\nContent-Type: text/plain\r\n"
                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (fd < 0)
        fd = http_connect(port);
    if (fd < 0 || !send_all(fd, request)) {
        r.error = "cannot send";
        return r;
    }
    // Closing here makes the next post open a fresh connection at 476.
    if (!read_reply(fd, &r) || r.headers["connection"] == "close") {
        close(fd);
        fd = -1;
    }
    return r;
}

http_reply http_get(int port, const std::string &path, const std::string &extra) {
    // extra must end in CR LF itself; the final CR LF ends the head.
    return http_raw(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nConnection: close\r\n" + extra + "\r\n");
}

http_reply http_post(int port, const std::string &path, const std::string &body,
                     const std::string &extra) {
    return http_raw(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(port) + "\r\nConnection: close\r\nContent-Type: "
                              "text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n" + extra + "\r\n" + body);
}
