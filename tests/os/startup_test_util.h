// startup_test_util.h - the kernel's start-up run as the firmware image runs it.
//
// startup_run(boot, after) starts a fresh CPU in virtual time and calls boot on the platform's
// start-up context, where the kernel's start-up runs before any task. The processes it starts
// run when boot has returned; `after` (when given) then runs as a task of lower priority than
// every program, so it sees what they left, and ends the run. With the board (startup_board),
// every peripheral model is attached on a temporary state folder, as the image's main does.
//
// The programs of startup_program_table record each start: its argv words joined by blanks.
#pragma once
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "kernel/program.h"

namespace korvex {

extern const program_table_t startup_program_table;  // rows "A", "B", "C", "D", "initd"
extern std::vector<std::string> startup_started;

// The bytes of a built-in volume as the build made it ("app" or "boot").
std::string startup_volume(const char *image);

struct startup_board {
    startup_board();   // a temporary state folder
    ~startup_board();  // removed
    std::string dir;
};

// Runs boot on the start-up context (see above); board null: only the models the statistics
// timer needs. Returns when `after` has run, or when nothing is left to run.
void startup_run(const startup_board *board, void (*boot)(), void (*after)() = nullptr);

// The words of process pid's command line joined by blanks; "" for an empty slot.
std::string startup_cmdline(int pid);

// A file of the given bytes at path (created or truncated), through the VFS.
void startup_write_file(const char *path, const std::string &bytes);

}  // namespace korvex
