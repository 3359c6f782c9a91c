// sim_test_util.h - driving korvex-sim from a test as a user would: a temporary folder, the
// program, its control socket and its console line. Every wait is bounded and waits for a
// condition (a line, a program's end), never for a fixed time.
#pragma once
#include <sys/types.h>
#include <cstdint>
#include <string>
#include <vector>
#include "test_temp_dir.h"

constexpr int SIM_WAIT_MS = 30000;   // generous: under qemu and a parallel ctest, starts are slow

// The EEPROM's own time for one write transaction through the firmware: the bus time of up to
// 68 bytes (about 1 ms on the bit-banged bus) and the driver's 10 ms pause for the write cycle.
constexpr int SIM_EEPROM_WRITE_MS = 11;
// The bound of a wait for work that makes about `writes` EEPROM write transactions: three times
// their own time, and SIM_WAIT_MS besides for the rest of the work.
constexpr int sim_eeprom_wait_ms(int writes) {
    return SIM_WAIT_MS + 3 * writes * SIM_EEPROM_WRITE_MS;
}

// A temporary folder, removed with everything in it; the constructor throws when none can be
// made (a test must never run korvex-sim on a folder it did not make).
struct sim_temp_dir : test_temp_dir {
    sim_temp_dir();
};

// korvex-sim as a child process, its output gathered.
struct sim_process {
    pid_t pid = 0;
    int out = -1;        // the program's stdout and stderr
    std::string said;    // everything it printed so far
    std::string dir;     // the folder it is started in ("": the test's own), set before start

    // Starts korvex-sim with args (after the program's name); with "--panel off" unless args
    // name a --panel.
    void start(const std::vector<std::string> &args);
    // Reads the output until it holds text; false when the bound passed or the output ended.
    bool wait_said(const std::string &text);
    // Reads what the program has printed so far, without waiting.
    void read_said();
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

// A terminal program's session on the console line: the state folder's link opened and set
// raw (8 bits, no echo, no line editing, carriage returns and line feeds passed as they are),
// so that what it types and reads are exactly the bytes on the instrument's serial line.
// Everything received is kept in transcript; each wait reads on from where the one before
// stopped (at). Every wait ends at its bound. A shell session, for example:
//     sim_console_conn con(state);
//     ASSERT_TRUE(con.wait_for("$ "));
//     std::string out;
//     ASSERT_TRUE(con.command("ls /etc", "$ ", &out));   // out: "ls /etc\r\n...\r\n"
//     EXPECT_EQ(sim_transcript_text(con.transcript), sim_golden("ls_etc.txt"));
struct sim_console_conn {
    int fd = -1;
    std::string transcript;   // every byte received since the session opened
    size_t at = 0;            // the waits look from here on
    explicit sim_console_conn(const std::string &state);
    ~sim_console_conn();
    // Writes all of bytes; false when they are not all taken within SIM_WAIT_MS (nobody reads
    // the line). What arrives meanwhile is kept.
    bool type(const std::string &bytes);
    // Reads until text arrives (from at on) and moves at past it; what came before it goes to
    // before (when given). False, at unchanged, when it has not come by the bound (wait_ms) or
    // the line has ended; before then holds all that came.
    bool wait_for(const std::string &text, std::string *before = nullptr,
                  int wait_ms = SIM_WAIT_MS);
    // The next line from at on, without its CR LF; at moves past it ("" at the bound).
    std::string line();
    // Types line and a carriage return (the Enter key), then waits for prompt. What came back
    // in between (the echo, the answer; not the prompt) goes to out. False when the prompt did
    // not come by the bound (wait_ms: a command whose work takes long gives its own); out then
    // holds what came.
    bool command(const std::string &line, const std::string &prompt, std::string *out,
                 int wait_ms = SIM_WAIT_MS);
    // Waits for the shell's start ("mireth shell" and prompt), then gives it an empty line and
    // waits for the prompt again: the shell tells of the start-up script's jobs that have ended
    // at its next line, and this keeps that out of the first command's answer. False when a
    // prompt did not come; transcript holds what came.
    bool shell_ready(const std::string &prompt);
};

// A transcript as text: each CR LF made a line feed, so that it compares with a golden file.
std::string sim_transcript_text(const std::string &raw);
// The data image the build placed beside korvex-sim, which a new state folder is programmed
// with.
std::string sim_data_image();
// The golden transcript tests/system/golden/NAME ("" when there is no such file).
std::string sim_golden(const std::string &name);

// The state files as bytes.
std::string sim_file_read(const std::string &path);
void sim_file_write(const std::string &path, const std::string &bytes, off_t offset = 0);
std::string sim_le32(uint32_t v);
