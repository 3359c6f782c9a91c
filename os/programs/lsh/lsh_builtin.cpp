// lsh_builtin.cpp - the commands the shell runs itself: cd, exit, set and unset.
//
// Each ends the processing of its line (what follows it on the line is not run) and writes
// its messages on standard output.
#include <cstdlib>
#include <cstring>
#include "programs/lsh/lsh.h"
#include "ulib/syscalls.h"

namespace korvex {

static const char XONXOFF[] = "xonxoff";

// cd DIR: the result of chdir; with no directory or more than one, nothing is done (0).
static int builtin_cd(const lsh_command *cmd) {
    if (cmd->count != 2)
        return 0;
    return chdir(cmd->words[1]);
}

// exit [N]: N (decimal), or 1 without an argument.
static int builtin_exit(const lsh_command *cmd) {
    return cmd->count > 1 ? (int)strtol(cmd->words[1], nullptr, 10) : 1;
}

// set and unset: each "xonxoff" sets (clears) the option; every other word is refused.
static void builtin_option(const lsh_command *cmd, int *options, bool on) {
    for (int i = 1; i < cmd->count; i++) {
        if (strcmp(cmd->words[i], XONXOFF) == 0)
            *options = on ? *options | LSH_OPT_XONXOFF : *options & ~LSH_OPT_XONXOFF;
        else
            printf(" %s is not a valid option\r\n", cmd->words[i]);
    }
    if (on && cmd->count == 1)
        printf("option=%s;\r\n", (*options & LSH_OPT_XONXOFF) ? XONXOFF : "");
    fflush(stdout);
}

bool lsh_builtin(const lsh_command *cmd, int *options, int *result) {
    const char *w = cmd->words[0];
    *result = 0;
    if (strcmp(w, "cd") == 0)
        *result = builtin_cd(cmd);
    else if (strcmp(w, "exit") == 0)
        *result = builtin_exit(cmd);
    else if (strcmp(w, "set") == 0)
        builtin_option(cmd, options, true);
    else if (strcmp(w, "unset") == 0)
        builtin_option(cmd, options, false);
    else
        return false;
    return true;
}

}  // namespace korvex
