// sim_test_util.cpp - the helpers of sim_test_util.h.
#include "sim_test_util.h"
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <stdexcept>

namespace {

long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Waits until fd is readable or the deadline passes; true when readable.
bool readable_by(int fd, long long deadline) {
    for (;;) {
        long long left = deadline - now_ms();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, (int)left);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

// Reads what is there into buf; false at the end of the stream.
bool read_some(int fd, std::string &buf) {
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0)
        buf.append(chunk, (size_t)n);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

// The next line of a stream (up to LF, CR LF stripped), or "" at the bound.
std::string next_line(int fd, std::string &buf) {
    long long deadline = now_ms() + SIM_WAIT_MS;
    for (;;) {
        size_t nl = buf.find('\n');
        if (nl != std::string::npos) {
            std::string line = buf.substr(0, nl);
            buf.erase(0, nl + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        if (!readable_by(fd, deadline) || !read_some(fd, buf))
            return "";
    }
}

int remove_entry(const char *path, const struct stat *, int, FTW *) {
    return remove(path);
}

}  // namespace

sim_temp_dir::sim_temp_dir() {
    char tmpl[] = "/tmp/korvex-sim-test-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp");
    path = tmpl;
}

sim_temp_dir::~sim_temp_dir() {
    nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void sim_process::start(const std::vector<std::string> &args) {
    std::vector<std::string> all;
    if (KORVEX_I386_RUNNER[0])
        all.push_back(KORVEX_I386_RUNNER);
    all.push_back(SIM_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    pid = fork();
    if (pid == 0) {
        dup2(p[1], 1);
        dup2(p[1], 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(p[1]);
    out = p[0];
}

bool sim_process::wait_said(const std::string &text) {
    long long deadline = now_ms() + SIM_WAIT_MS;
    while (said.find(text) == std::string::npos)
        if (!readable_by(out, deadline) || !read_some(out, said))
            return said.find(text) != std::string::npos;
    return true;
}

int sim_process::wait_exit() {
    // The output ends when korvex-sim and every image it started have gone.
    // Its output closes as it exits, so the wait that follows the end of the output is short.
    long long deadline = now_ms() + SIM_WAIT_MS;
    bool open = true;
    while (open && readable_by(out, deadline))
        open = read_some(out, said);
    int status;
    if (open || waitpid(pid, &status, 0) != pid)
        return -1;
    pid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void sim_process::stop() {
    if (pid) {
        kill(pid, SIGTERM);
        if (wait_exit() == -1 && pid) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = 0;
    }
    if (out >= 0)
        close(out);
    out = -1;
}

sim_control_conn::sim_control_conn(const std::string &state) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s/control", state.c_str());
    long long deadline = now_ms() + SIM_WAIT_MS;
    // korvex-sim says where its socket is only once it listens; the retry covers a caller that
    // connects without waiting for that line.
    while (now_ms() < deadline) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, (sockaddr *)&a, sizeof a) == 0)
            return;
        close(fd);
        fd = -1;
        pollfd none{-1, 0, 0};
        poll(&none, 1, 10);
    }
}

sim_control_conn::~sim_control_conn() {
    if (fd >= 0)
        close(fd);
}

void sim_control_conn::send(const std::string &bytes) {
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != (ssize_t)bytes.size())
        throw std::runtime_error("control send");
}

std::string sim_control_conn::answer() {
    return next_line(fd, buf);
}

std::string sim_control_conn::ask(const std::string &line) {
    send(line + "\n");
    return answer();
}

sim_console_conn::sim_console_conn(const std::string &state) {
    fd = open((state + "/console").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

sim_console_conn::~sim_console_conn() {
    if (fd >= 0)
        close(fd);
}

std::string sim_console_conn::line() {
    return next_line(fd, buf);
}

std::string sim_file_read(const std::string &path) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    while (read_some(fd, bytes)) {
    }
    close(fd);
    return bytes;
}

void sim_file_write(const std::string &path, const std::string &bytes, off_t offset) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), offset) != (ssize_t)bytes.size())
        throw std::runtime_error("write " + path);
    close(fd);
}

std::string sim_le32(uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; i++)
        b[i] = (char)(v >> (8 * i));
    return b;
}
