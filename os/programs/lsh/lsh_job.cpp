// lsh_job.cpp - starting one command as a child process, waiting for it and reporting jobs.
//
// The child is made with vfork, so it runs first on the shell's own thread and stack until
// its execve (or its exit when the program does not start); the shell's record and stack are
// put back before the shell goes on. The child arranges its descriptors in its own table:
// its standard input is the redirected file or whatever the shell's descriptor 0 is (the
// console, or the pipe of the command before), its standard output the redirected file, the
// pipe to the next command, or the shell's descriptor 1.
//
// Foreground commands share the shell's process group and are collected by it: waitpid for
// the group collects every stage of a pipe before the next command or prompt. A background
// command takes a group of its own, so only the prompt loop's reaping collects it.
#include "programs/lsh/lsh.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int EXEC_FAILED_STATUS = 2;
constexpr int WAIT_NOHANG = 1;
static const char TOO_MANY_TEXT[] = "error: command has too many words.\r\n";

static void close_open(int fd) {
    if (fd >= 0)
        close(fd);
}

// In the vfork child: the descriptors into place, then the program. Never returns.
[[noreturn]] static void job_child(const lsh_command *cmd, int in, int out, int next_in,
                                   int stdin_copy) {
    lsh_redirect_move(in, 0);
    lsh_redirect_move(out, 1);
    close_open(next_in);
    if (cmd->background)
        setpgid(0, 0);
    close(stdin_copy);
    execve(cmd->words[0], cmd->words, nullptr);
    exit(EXEC_FAILED_STATUS);
}

// "[%d] done(%d)" for status 0 (only with report), "error: ..." on standard error otherwise;
// mark is "+" for a background job.
static void job_report(const char *mark, int pid, int status, int report) {
    if (status != 0) {
        fprintf(stderr, "error: %s[%d] done(%d)\r\n", mark, pid, status);
    } else if (report) {
        printf("%s[%d] done(%d)\r\n", mark, pid, status);
        fflush(stdout);
    }
}

// Collects every child of the shell's process group, waiting for each.
static void job_wait(int report) {
    for (;;) {
        int status = 0;
        int pid = waitpid(0, &status, 0);
        if (pid <= 0)
            return;
        job_report("", pid, status, report);
    }
}

void lsh_job_reap(int report) {
    for (;;) {
        int status = 0;
        int pid = waitpid(-1, &status, WAIT_NOHANG);
        if (pid <= 0)
            return;
        job_report("+", pid, status, report);
    }
}

// The words to start: 0, or -1 when nothing is to run (the reason already given).
static int job_words(lsh_command *cmd) {
    int r = lsh_script_argv(cmd->words[0], &cmd->count, cmd->words);
    if (r == -2)
        fputs(TOO_MANY_TEXT, stderr);
    return r < 0 ? -1 : 0;
}

lsh_job_end lsh_job_run(lsh_command *cmd, int stdin_copy, int report) {
    if (cmd->too_many) {  // refused before its redirections empty any file
        fputs(TOO_MANY_TEXT, stderr);
        return lsh_job_end::go_on;
    }
    int in = -1, out = -1, next_in = -1;
    if (cmd->input && (in = lsh_redirect_input(cmd->input)) < 0)
        return lsh_job_end::failed;
    if (cmd->output)
        out = lsh_redirect_output(cmd->output);  // when it fails, the output stays where it is
    if (job_words(cmd) < 0) {
        close_open(in);
        close_open(out);
        return lsh_job_end::go_on;
    }
    if (cmd->separator == '|') {
        int fds[2];
        if (pipe(fds) < 0) {
            close_open(in);
            close_open(out);
            return lsh_job_end::end_line;
        }
        next_in = fds[0];
        if (out < 0)
            out = fds[1];
        else
            close(fds[1]);  // the output goes to its file: the next command reads an empty pipe
    }
    int pid = vfork();
    if (pid == 0)
        job_child(cmd, in, out, next_in, stdin_copy);
    close_open(in);
    close_open(out);
    if (pid < 0) {
        close_open(next_in);
        return lsh_job_end::end_line;
    }
    if (next_in >= 0) {
        lsh_redirect_move(next_in, 0);  // the next command reads the pipe
        return lsh_job_end::go_on;
    }
    close(0);
    dup(stdin_copy);  // back on the line's standard input after a pipe
    if (!cmd->background)
        job_wait(report);
    return lsh_job_end::go_on;
}

}  // namespace korvex
