// http_test_client.h - HTTP/1.1 as the tests speak it to korvex-sim's panel page: raw bytes
// out on a fresh loopback connection, one reply read back, every wait bounded by SIM_WAIT_MS.
// Raw, so that a test can send what no well-behaved client would (foreign Host headers,
// broken request lines, bodies larger than they say).
#pragma once
#include <map>
#include <string>

struct http_reply {
    int status = 0;                              // 0: no reply (error says why)
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string error;
};

// Sends request as it stands to 127.0.0.1:port and reads the reply up to its end (its
// Content-Length, or the connection's close).
http_reply http_raw(int port, const std::string &request);
// A request as the panel's page sends it: Host 127.0.0.1:port, Connection: close, extra header
// lines (each ending in CR LF) after them.
http_reply http_get(int port, const std::string &path, const std::string &extra = "");
http_reply http_post(int port, const std::string &path, const std::string &body,
                     const std::string &extra = "");
// Connects to 127.0.0.1:port: the descriptor, or -1.
int http_connect(int port);

// One connection kept alive, as a browser keeps it: each request goes out on it when the
// previous reply is whole (its Content-Length read), without "Connection: close"; when the
// server ends the connection (after a few requests, or when idle) the next request makes a new
// one, as a browser does.
struct http_kept_alive {
    explicit http_kept_alive(int port);
    ~http_kept_alive();
    http_kept_alive(const http_kept_alive &) = delete;
    http_kept_alive &operator=(const http_kept_alive &) = delete;
    http_reply post(const std::string &path, const std::string &body);
    int port;
    int fd;   // -1 while not connected
};
