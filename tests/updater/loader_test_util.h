// loader_test_util.h - what the updater's tests share: a temporary program folder, pseudo-
// terminal pairs with the updater on the slave side, and a scripted instrument shell on the
// master side that echoes, answers and prompts like the instrument's console shell.
//
// The tests run the updater with KORVEX_TIME_SCALE 0.1 (TEST_TIME_SCALE): its fixed pauses and
// time-outs pass ten times faster, and a silent peer costs milliseconds, not seconds. Tests
// against a real receiver, whose own time-outs are not scaled, run at a slower scale.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef TEST_TIME_SCALE
#define TEST_TIME_SCALE "0.1"
#endif

constexpr const char *TEST_PROMPT = "mireth#12$ ";
constexpr int TEST_COM = 5;

// A slower scale than the program's for the test that calls it first, before the updater runs:
// for a test whose scripted peer must answer within the updater's scaled time-outs, which a
// peer thread on a loaded host may miss at the program's scale. CTest runs every test in a
// process of its own; the run-time reads the scale once, so where an earlier test of the same
// process has run the program's scale stays. Returns the scale in force.
double test_time_scale(const char *scale);

std::string test_temp_dir();                          // a new empty folder
std::string test_read_file(const std::string &path);  // whole file ("" when missing)
void test_write_file(const std::string &path, const std::string &data);
bool test_file_exists(const std::string &path);

// Small sound images of the version folder's kinds. A program: ELF header, one loadable
// segment (header, program header and 16 bytes of code), the empty section header and one more.
// A data image: a "ufs 1.5" volume of 64 blocks of 512 bytes and 16 inodes, its header, bitmaps,
// inode table and 1 KiB of data. S-records as srec_cat writes them: a header record, one data
// record at the co-processor's 0x80000, the record count and the termination record.
std::string test_elf();
std::string test_volume();
std::string test_srec();
// The one of them a file of the version folder needs by its name (a raw file for the others).
std::string test_image_saine(const std::string &nom);
// One S-record: type, address bytes and data, with its count and checksum.
std::string test_srec_ligne(char type, const std::string &adresse, const std::string &donnees);

// A pseudo-terminal pair: the master stays with the test, the slave's path is what a port
// opens.
struct test_pty {
    int master = -1;
    std::string slave;
    test_pty();
    ~test_pty();
    void write(const std::string &s) const;
    // Reads what came within `seconds` (real) and is available; stops early at `count` bytes.
    std::string read(double seconds, size_t count = 1 << 20) const;
};

// Sets up the updater for a test on a pseudo-terminal: batch front end, program folder, main
// panel loaded, log in the folder, port TEST_COM opened on the pty's slave with a 3 s time-out.
struct test_loader {
    std::string dir;
    test_pty pty;
    test_loader();
    ~test_loader();
    std::string transcript() const;   // the dialogue text box of the main panel
    std::string log() const;          // the dated log
};

// The scripted shell: for each line received (up to CR), the first rule whose command equals it
// gives the answer. The shell echoes the printable characters as they come and CR as CR LF,
// then writes the answer and (unless the rule says no) the prompt. Lines without a rule get the
// prompt alone. A rule may instead run its own action on the master.
struct shell_rule {
    std::string command;
    std::string answer;
    bool prompt = true;
    std::function<void(const test_pty &)> action;   // replaces answer and prompt when set
    bool echo = true;
    shell_rule(std::string c, std::string a = "", bool p = true,
               std::function<void(const test_pty &)> act = nullptr, bool e = true)
        : command(std::move(c)), answer(std::move(a)), prompt(p), action(std::move(act)), echo(e)
    {
    }
};
class test_shell {
  public:
    test_shell(const test_pty &pty, std::vector<shell_rule> rules);
    ~test_shell();
    std::vector<std::string> lines();   // every line received, in order
  private:
    void run();
    const test_pty &pty_;
    std::vector<shell_rule> rules_;
    std::mutex lock_;
    std::vector<std::string> lines_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs `args` (a native program, or ours under the i386 runner when prefixed by the caller) in
// folder `cwd` (when not empty), with standard input and output on `fd_in_out` (when >= 0) and
// the next stream into `out_file` (when not empty); returns the pid.
int test_spawn(const std::vector<std::string> &args, int fd_in_out, const std::string &out_file,
               const std::string &cwd = "");
int test_wait(int pid, double seconds);   // exit status, or -1 if still running (then killed)
