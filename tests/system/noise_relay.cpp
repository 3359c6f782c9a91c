// noise_relay.cpp - the relay thread, the noise, and the peer programs.
#include "noise_relay.h"
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Each byte passes unchanged, or with probability rate meets one of three equally likely faults:
// it is dropped, XORed with a value from 1 to 255 (so it always changes), or followed by one
// random extra byte. With rate 0.3, about one byte in ten is dropped. Every outcome is counted.
std::string noise_source::pass(uint8_t byte) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 2), value(1, 255);
    // A rate of zero or below passes every byte without a draw; since chance draws from [0, 1), a
    // rate of 1 or more faults every byte.
    if (rate <= 0 || chance(gen) >= rate) {
        counts.passed++;
        return std::string(1, (char)byte);
    }
    switch (kind(gen)) {
    case 0:
        counts.dropped++;
        return "";
    case 1:
        counts.corrupted++;
        return std::string(1, (char)(byte ^ value(gen)));
    default:
        counts.inserted++;
        return std::string(1, (char)byte) + (char)value(gen);
    }
}

// The two directions get different seeds, so their noise differs but repeats for the same seed. If
// the socketpair or pipe fails, no thread starts, and stop later returns at once.
noise_relay::noise_relay(int line_fd, uint32_t seed, double rate)
    : line(line_fd), to_peer(seed, rate), to_line(seed ^ 0x5bd1e995u, rate) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0 || pipe2(wake, O_CLOEXEC) != 0)
        return;
    relay_end = sv[0];
    peer_end = sv[1];
    worker = std::thread([this] { run(); });
}

noise_relay::~noise_relay() {
    // The thread is joined before its descriptors are closed, so it never polls a closed one.
    stop();
    for (int fd : {relay_end, peer_end, wake[0], wake[1]})
        if (fd >= 0)
            close(fd);
}

// One byte on the wake pipe makes run's poll return; the thread then leaves once nothing more from
// the peer is pending.
void noise_relay::stop() {
    if (!worker.joinable())
        return;
    char c = 0;
    if (write(wake[1], &c, 1) < 0) {
    }
    worker.join();
}

noise_counts noise_relay::counts() const {
    noise_counts c = to_peer.counts;
    c.dropped += to_line.counts.dropped;
    c.corrupted += to_line.counts.corrupted;
    c.inserted += to_line.counts.inserted;
    c.passed += to_line.counts.passed;
    return c;
}

// Writes all of bytes to fd (blocking).
static bool put_all(int fd, const std::string &bytes) {
    // Continues after partial writes and retries on EINTR; a zero or failed write gives false.
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

// Bytes from the line go through to_peer to the relay's socket end, and bytes from the peer go
// through to_line to the line; poll waits with no timeout.
void noise_relay::run() {
    char buf[4096];
    for (;;) {
        pollfd p[3] = {{line, POLLIN, 0}, {relay_end, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(p, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int side = 0; side < 2; side++) {
            if (!(p[side].revents & (POLLIN | POLLHUP)))
                continue;
            // POLLHUP also leads to a read, so a closed side shows as n <= 0. On the line that is
            // skipped; on the peer side it ends the thread.
            ssize_t n = read(side == 0 ? line : relay_end, buf, sizeof buf);
            if (n <= 0) {
                if (side == 1)
                    return;  // the peer has gone
                continue;
            }
            // Records when the peer's first and last batches toward the line arrived, in
            // CLOCK_MONOTONIC nanoseconds.
            if (side == 1) {
                timespec ts;
                clock_gettime(CLOCK_MONOTONIC, &ts);
                last_to_line_ns = (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
                if (!first_to_line_ns)
                    first_to_line_ns = last_to_line_ns;
            }
            std::string out;
            noise_source &src = side == 0 ? to_peer : to_line;
            for (ssize_t i = 0; i < n; i++)
                out += src.pass((uint8_t)buf[i]);
            // A failed write toward the peer ends the thread; a failed write to the line is
            // ignored.
            if (!put_all(side == 0 ? relay_end : line, out) && side == 0)
                return;
        }
        // Stopped: only once what the peer wrote before it exited has been passed on, so that
        // its last answer still reaches the line.
        if (p[2].revents) {
            pollfd left{relay_end, POLLIN, 0};
            if (poll(&left, 1, 0) <= 0 || !(left.revents & POLLIN))
                return;
        }
    }
}

// Runs argv in dir with fd as its stdin and stdout, collects its stderr into err, and returns its
// exit status. It returns -1 when the pipe or fork fails, the peer dies by a signal, or it
// outlives limit_s. Exit 126 marks a failed chdir and 127 a failed exec.
int run_peer(const std::vector<std::string> &argv, int fd, const std::string &dir, int limit_s,
             std::string *err) {
    int errpipe[2];
    if (pipe2(errpipe, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(errpipe[1], 2);
        // F_SETFL acts on the shared open file description, so fd turns blocking in this process
        // too.
        fcntl(0, F_SETFL, fcntl(0, F_GETFL) & ~O_NONBLOCK);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // With the parent's write end closed, the read end reaches end of file once the child's stderr
    // is closed.
    close(errpipe[1]);
    if (pid < 0) {
        close(errpipe[0]);
        return -1;
    }
    std::string said;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = -1;
    // Reading stderr in 200 ms slices keeps the pipe from filling and stalling the child, while
    // waitpid is checked without blocking.
    for (;;) {
        pollfd p{errpipe[0], POLLIN, 0};
        poll(&p, 1, 200);
        char buf[1024];
        if (p.revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(errpipe[0], buf, sizeof buf);
            if (n > 0)
                said.append(buf, (size_t)n);
        }
        int st;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            break;
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Only whole tv_sec values are compared: with limit_s 5, the kill comes once the second
        // count has advanced by 6.
        if (now.tv_sec - start.tv_sec > limit_s) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
    }
    // Drains whatever stderr output is left after the child has ended.
    for (char buf[1024];;) {
        ssize_t n = read(errpipe[0], buf, sizeof buf);
        if (n <= 0)
            break;
        said.append(buf, (size_t)n);
    }
    close(errpipe[0]);
    if (err)
        *err = said;
    return status;
}
