// utils_test_util.h - the file, process and clock programs run as processes on the emulated
// CPU, their standard streams captured.
//
// utils_run(fn) runs fn as process 1 ("harness") on a fresh CPU in virtual time after the VFS
// start-up, with utils_program_table in use, a link "/usr/sbin/<name>" for each of its rows
// (so a program is started by its bare name through the search path, as the shell does), the
// folders /var and /etc, the wall clock at UTILS_NOW and a clock device that records what it
// is given. The table holds the programs' own mains and three helpers:
//   initd, lsh    wait up to 10 s (of virtual time) making system calls, then return 7: a
//                 process for ps to show, and for kill to end (TERM ends it with status 0)
//   t_term        the same with a handler for HUP, TERM, USR1 and USR2 that records the
//                 signal in utils_caught, after which it returns 3 at once
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "kernel/program.h"
#include "vfs_test_util.h"

namespace korvex {

constexpr int32_t UTILS_NOW = 1709647629;  // Tue Mar  5 14:07:09 2024 (UTC, the local time)

extern const program_table_t utils_program_table;
extern int utils_caught;                 // the signal t_term's handler saw, 0 none
extern std::vector<int32_t> utils_rtc;   // every time the clock device stored
extern bool utils_rtc_fails;             // the clock device refuses to store

void utils_run(void (*fn)());

struct run_result {
    int status;       // the exit status as waitpid gives it (low 8 bits); -1000 - errno when
                      // waitpid failed
    std::string out;  // what the program wrote on descriptor 1
    std::string err;  // and on descriptor 2
};

// From inside utils_run, while the calling process holds no descriptor: runs argv (argv[0]
// names the program) as a child process with `input` as its standard input (a file), its
// standard output read through a pipe and its standard error into a file, and waits for it.
run_result run(std::vector<const char *> argv, const std::string &input = "");
// From inside utils_run: calls a program's main in the calling task, as code inside the image
// may, with argv as its argument vector (argc its size; empty for argc 0) and the task's
// descriptors 0, 1 and 2 on the same files as run's; status is what the main returned.
run_result call_main(program_main_fn *main, std::vector<const char *> argv, const std::string &input = "");
// From inside utils_run: starts argv as a child process with no descriptors; its pid.
int start_program(std::vector<const char *> argv);

// Sets the wall clock to `seconds` exactly at this tick (the clock device is not told).
void set_wall_clock(int32_t seconds);

// Files through the VFS, from inside utils_run.
void put_file(const char *path, const std::string &data);
std::string get_file(const char *path);
bool exists(const char *path);

struct utils_fixture : ::testing::Test {
    vfs_rows rows;
    void SetUp() override;
};

}  // namespace korvex
