// lsh_run.cpp - running one line: its commands in order, each as soon as the scan reaches its
// separator.
//
// The shell's standard input is copied when the line starts: a pipe moves the shell's
// descriptor 0 onto its read end for the next command, and the copy puts the line's own
// standard input back behind the pipe and when the line ends, whichever way it ends.
#include "programs/lsh/lsh.h"
#include "ulib/syscalls.h"

namespace korvex {

int lsh_run_line(char *line, int argc, char **argv, int *options, int report) {
    if (!line[0])
        return 0;
    int stdin_copy = dup(0);
    if (stdin_copy < 0)
        return -1;
    lsh_scan scan;
    lsh_scan_start(&scan, line, argc, argv);
    lsh_command cmd;
    int result = 0;
    while (lsh_scan_next(&scan, &cmd)) {
        if (lsh_builtin(&cmd, options, &result))
            break;
        lsh_job_end end = lsh_job_run(&cmd, stdin_copy, report);
        if (end == lsh_job_end::failed)
            result = -1;
        if (end != lsh_job_end::go_on)
            break;
    }
    close(0);
    dup(stdin_copy);
    close(stdin_copy);
    return result;
}

}  // namespace korvex
