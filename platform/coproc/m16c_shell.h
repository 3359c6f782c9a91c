// m16c_shell.h - inside the production mode's shell (m16c_shell.cpp): the commands over the
// co-processor's two volumes (m16c_shell_cmds.cpp) and the output they print.
#pragma once
#include <cstdint>

constexpr int M16C_SHELL_WORDS_MAX = 20;

// The shell's state while the production mode runs: where it is and what is mounted.
struct m16c_shell_state {
    char cwd[64];     // "/", "/etc" or "/mnt"
    int mounted[2];   // the volume on /etc and on /mnt, -1: none
};
extern m16c_shell_state m16c_shell;

// Text towards the instrument (the line's far end).
void m16c_shell_print(const char *format, ...) __attribute__((format(printf, 1, 2)));

// At the production mode's start: the root, each volume that mounts on its directory.
void m16c_shell_reset();
// Runs one command line split into words; the command's status (0 success), or -2 when
// there is no such command.
int m16c_shell_run(int argc, char *argv[]);
