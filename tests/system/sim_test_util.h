// sim_test_util.h - driving korvex-sim from a test as a user would: a temporary folder, the
// program, its control socket and its console line. Every wait is bounded and waits for a
// condition (a line, a program's end), never for a fixed time.
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>

constexpr int SIM_WAIT_MS = 30000;   // generous: under qemu and a parallel ctest, starts are slow

// A temporary folder, removed with everything in it.
struct sim_temp_dir {
    std::string path;
    sim_temp_dir();
    ~sim_temp_dir();
};

// korvex-sim as a child process, its output gathered.
struct sim_process {
    pid_t pid = 0;
    int out = -1;        // the program's stdout and stderr
    std::string said;    // everything it printed so far

    // Starts korvex-sim with args (after the program's name).
    void start(const std::vector<std::string> &args);
    // Reads the output until it holds text; false when the bound passed or the output ended.
    bool wait_said(const std::string &text);
    // Waits for the program to end and returns its exit code (-1: still running at the bound,
    // or killed by a signal).
    int wait_exit();
    // Stops it as a user would (SIGTERM), and for good after the bound.
    void stop();
    ~sim_process() { stop(); }
};

// One connection to the control socket.
struct sim_control_conn {
    int fd = -1;
    std::string buf;
    explicit sim_control_conn(const std::string &state);   // connects (bounded retry)
    ~sim_control_conn();
    void send(const std::string &bytes);
    std::string answer();                       // the next answer line ("" at the bound)
    std::string ask(const std::string &line);   // send line + "\n", then answer()
};

// The console line, opened through the state folder's link.
struct sim_console_conn {
    int fd = -1;
    std::string buf;
    explicit sim_console_conn(const std::string &state);
    ~sim_console_conn();
    std::string line();   // the next line without CR LF ("" at the bound)
};

// The state files as bytes.
std::string sim_file_read(const std::string &path);
void sim_file_write(const std::string &path, const std::string &bytes, off_t offset = 0);
std::string sim_le32(uint32_t v);
