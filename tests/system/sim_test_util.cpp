// sim_test_util.cpp - the helpers of sim_test_util.h.
#include "sim_test_util.h"
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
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
        // Looked at once more past the deadline: a test held off the CPU past a deadline
        // close by still sees what has come.
        long long left = deadline - now_ms();
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, left > 0 ? (int)left : 0);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
        if (r == 0 && left <= 0)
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

}  // namespace

sim_temp_dir::sim_temp_dir() : test_temp_dir("korvex-sim-test") {
    if (path.empty())
        throw std::runtime_error("mkdtemp");
}

void sim_process::start(const std::vector<std::string> &args) {
    std::vector<std::string> all;
    if (KORVEX_I386_RUNNER[0])
        all.push_back(KORVEX_I386_RUNNER);
    all.push_back(SIM_PROGRAM);
    all.insert(all.end(), args.begin(), args.end());
    bool panel = false, mem = false, console = false;
    for (const std::string &a : args) {
        panel |= a == "--panel";
        mem |= a == "--mem";
        console |= a == "--console";
    }
    if (!console) {  // the console stays the shell unless the test names the PC link
        all.push_back("--console");
        all.push_back("shell");
    }
    if (!panel) {   // parallel tests must not share the page's fixed port
        all.push_back("--panel");
        all.push_back("off");
    }
    if (!mem) {
        // A new card stays blank unless the test names a results memory: the tests of other
        // parts need none.
        all.push_back("--mem");
        all.push_back("none");
    }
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
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(126);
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

void sim_process::read_said() {
    while (readable_by(out, now_ms() + 1) && read_some(out, said)) {
    }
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
    // Non-blocking: every read and write waits in poll, with its bound.
    fd = open((state + "/console").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios t;
    if (fd >= 0 && tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);   // keeps the speed, which follows the instrument's setting
        tcsetattr(fd, TCSANOW, &t);
    }
}

sim_console_conn::~sim_console_conn() {
    if (fd >= 0)
        close(fd);
}

bool sim_console_conn::type(const std::string &bytes) {
    long long deadline = now_ms() + SIM_WAIT_MS;
    size_t done = 0;
    while (done < bytes.size()) {
        long long left = deadline - now_ms();
        if (left <= 0)
            return false;
        // Reading on while writing: an instrument that echoes must never wait for us.
        pollfd p{fd, POLLIN | POLLOUT, 0};
        int r = poll(&p, 1, (int)left);
        if (r < 0 && errno != EINTR)
            return false;
        if (r <= 0)
            continue;
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && !read_some(fd, transcript))
            return false;
        if (p.revents & POLLOUT) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += (size_t)n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
        }
    }
    return true;
}

bool sim_console_conn::wait_for(const std::string &text, std::string *before, int wait_ms) {
    long long deadline = now_ms() + wait_ms;
    size_t found;
    while ((found = transcript.find(text, at)) == std::string::npos)
        if (!readable_by(fd, deadline) || !read_some(fd, transcript)) {
            if (before)
                *before = transcript.substr(at);
            return false;
        }
    if (before)
        *before = transcript.substr(at, found - at);
    at = found + text.size();
    return true;
}

std::string sim_console_conn::line() {
    long long deadline = now_ms() + SIM_WAIT_MS;
    for (;;) {
        size_t nl = transcript.find('\n', at);
        if (nl != std::string::npos) {
            std::string l = transcript.substr(at, nl - at);
            at = nl + 1;
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            return l;
        }
        if (!readable_by(fd, deadline) || !read_some(fd, transcript))
            return "";
    }
}

bool sim_console_conn::command(const std::string &line, const std::string &prompt,
                               std::string *out, int wait_ms) {
    if (type(line + "\r"))
        return wait_for(prompt, out, wait_ms);
    *out = transcript.substr(at);
    return false;
}

bool sim_console_conn::shell_ready(const std::string &prompt) {
    std::string out;
    return wait_for("mireth shell\r\n") && wait_for(prompt) && command("", prompt, &out);
}

std::string sim_transcript_text(const std::string &raw) {
    std::string text;
    for (size_t i = 0; i < raw.size(); i++)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            text += raw[i];
    return text;
}

std::string sim_data_image() {
    std::string program = SIM_PROGRAM;
    return program.substr(0, program.rfind('/') + 1) + "korvex-data.ufs";
}

std::string sim_golden(const std::string &name) {
    return sim_file_read(std::string(SIM_GOLDEN_DIR) + "/" + name);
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
