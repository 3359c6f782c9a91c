// noise_relay.h - a noisy stretch of cable between a serial peer on the PC and the console
// line: every byte either way passes through it and, at a set rate, is dropped, corrupted or
// followed by an inserted byte. The faults come from a seeded generator, so a run is repeated
// exactly by its seed (as far as the host's timing lets the bytes meet the same faults).
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

struct noise_counts {
    unsigned dropped = 0, corrupted = 0, inserted = 0, passed = 0;
};

// Applies the noise to one byte: what goes on (nothing, the byte or another, or two bytes).
struct noise_source {
    std::mt19937 gen;
    double rate;  // faults per byte, 0 none
    noise_counts counts;
    noise_source(uint32_t seed, double r) : gen(seed), rate(r) {}
    std::string pass(uint8_t byte);
};

// Relays between line_fd (the console's pseudo-terminal) and a new peer endpoint, on a thread
// of its own, until the peer's side closes or stop() is called. The peer's endpoint is
// peer_fd(): give it to the peer program as its standard input and output.
struct noise_relay {
    noise_relay(int line_fd, uint32_t seed, double rate);
    ~noise_relay();
    int peer_fd() const { return peer_end; }
    void stop();
    noise_counts counts() const;  // both directions, once stopped

    // Monotonic times (ns) of the first and the last byte the peer put on the line.
    uint64_t first_to_line_ns = 0, last_to_line_ns = 0;

    int line, relay_end = -1, peer_end = -1, wake[2] = {-1, -1};
    noise_source to_peer, to_line;
    std::thread worker;
    void run();
};

// Runs argv (a program on the PATH) in folder dir with its standard input and output on fd
// (switched to blocking) and its standard error gathered; waits up to limit_s seconds (then
// kills it). The exit status (-1 killed or not started); what it said on standard error into
// *err when given.
int run_peer(const std::vector<std::string> &argv, int fd, const std::string &dir, int limit_s,
             std::string *err = nullptr);
