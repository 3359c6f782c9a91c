// kill.cpp - lists the signal names or sends a signal to processes.
//
// The arguments are read in order. In a '-' group, 'l' prints the list of signals, 's' takes
// the next argument as a signal name, and any other letter starts a signal number that runs
// to the end of the group (-9); a signal once chosen stays, further numbers are ignored, a
// name replaces it. Every other argument is a process id and gets the chosen signal (before a
// signal is chosen, ids are passed over). kill -9 5 and kill -s KILL 5 send signal 9 to
// process 5; kill -KILL 5 fails (no number). What the kernel answers is not reported.
//
// Process ids are 1 to 8: an id is read as a signed 16-bit number, and one that is not
// positive is passed over. 0 would mean no process, and 65535, read as -1, would otherwise
// reach every process.
#include <cstdint>
#include <cstring>
#include "programs/programs.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

struct signal_name {
    uint32_t number;
    const char *name;
};

// Record n is signal n; record 0 stands for none.
static const signal_name signal_names[] = {
    {0, ""},     {1, "ABRT"},  {2, "ALRM"},  {3, "FPE"},  {4, "HUP"},
    {5, "ILL"},  {6, "INT"},   {7, "QUIT"},  {8, "PIPE"}, {9, "KILL"},
    {10, "SEGV"}, {11, "TERM"}, {12, "USR1"}, {13, "USR2"}, {14, "CHLD"},
};
constexpr int SIGNAL_NAMES = sizeof signal_names / sizeof signal_names[0];
static_assert(SIGNAL_NAMES == 15, "none and the 14 signals");

static void kill_print_list() {
    for (int n = 1; n < SIGNAL_NAMES; n++)
        printf("%2.2d: %.4s  ", (int)signal_names[n].number, signal_names[n].name);
}

// The number of the signal called name, or 0 when there is none.
static int kill_lookup(const char *name) {
    for (int n = 1; n < SIGNAL_NAMES; n++)
        if (strcmp(signal_names[n].name, name) == 0)
            return (int)signal_names[n].number;
    return 0;
}

// Reads one option group (arg without its '-'); argv[*i + 1] is the next argument. Updates
// *sig and *i (a name argument is consumed). 0, or -1 for a missing name or a zero number.
static int kill_group(const char *arg, int argc, char *argv[], int *i, int *sig) {
    for (const char *c = arg; *c; c++) {
        if (*c == 'l') {
            kill_print_list();
        } else if (*c == 's') {
            if (*i + 1 >= argc || !argv[*i + 1])
                return -1;
            if (int found = kill_lookup(argv[++*i]); found)
                *sig = found;
        } else if (*sig == 0) {
            *sig = atoi(c);
            return *sig == 0 ? -1 : 0;
        }
    }
    return 0;
}

int kill_main(int argc, char *argv[]) {
    if (argc < 2)
        return -1;
    int sig = 0;
    for (int i = 1; i < argc && argv[i]; i++) {
        const char *a = argv[i];
        if (a[0] == '-') {
            if (kill_group(a + 1, argc, argv, &i, &sig) < 0) {
                fflush(stdout);  // the list, when one was printed before the failure
                return -1;
            }
        } else if (sig != 0) {
            if (int16_t pid = (int16_t)atoi(a); pid > 0)
                kill(pid, sig);
        }
    }
    printf("\r\n");
    return 0;
}

}  // namespace korvex
