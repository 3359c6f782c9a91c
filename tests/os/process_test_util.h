// process_test_util.h - processes and programs on the emulated CPU, for the process tests.
//
// process_run(fn) runs fn as process 1 (a harness task, parent of what it starts) after the
// VFS start-up with timer/counter 2 modelled, the test program table in use and a link file
// "/bin/<name>" for each of its rows. The test programs take their behaviour from argv:
//   t_status N       returns N
//   t_exit N         calls exit(N)
//   t_args ...       records argc and its argv words (test_args), returns argc
//   t_sleep MS N     waits MS ticks, then returns N
// Every start of a test program is counted in test_starts.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "kernel/process.h"
#include "vfs_test_util.h"

namespace korvex {

extern const program_table_t test_program_table;
constexpr int T_STATUS = 0, T_EXIT = 1, T_ARGS = 2, T_SLEEP = 3;

extern std::vector<std::string> test_args;  // the words t_args saw, argv[0] first
extern int test_starts;

void process_run(void (*fn)());
// A link file at path holding these eight bytes.
void write_link(const char *path, uint8_t mark, int16_t index);
// A file holding data (created or truncated).
void write_file(const char *path, const std::string &data);
std::string read_file(const char *path);

// vfork, then execv of path with argv in the child (exit(100) there if it fails); the child's
// pid, or the negative vfork result.
int start(const char *path, std::vector<const char *> argv);
// waitpid(pid, &status, 0): the status, or -1000 - errno when waitpid failed.
int wait_status(int pid);

struct process_fixture : ::testing::Test {
    vfs_rows rows;
};

}  // namespace korvex
