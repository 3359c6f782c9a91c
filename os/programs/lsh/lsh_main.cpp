// lsh_main.cpp - the shell program: its options and scripts, then the console dialogue.
//
// Words of the command line are taken in order: option words change what follows them, and a
// script word runs that script at once, line after line, before the next word is looked at.
// Then the banner and the prompt loop: prompt, one line through the line editor, the line's
// commands, the ended background jobs, and the prompt again, until the input ends (status 0),
// a line asks to end (exit N) or ctrl-x is typed (status 0, from the line editor).
//
// The dialogue a peer on the console line sees:
//
//   "\r\n\tmireth shell\r\n\r\n" "mireth#2$ "      banner and prompt (process 2)
//   "ls" "\r\n"                                   the echo of "ls\r"
//   ...the command's output...
//   "error: [3] done(2)\r\n"                       a command that ended with status 2
//   "mireth#2$ "
#include "kernel/process.h"
#include "programs/lsh/lsh.h"
#include "programs/programs.h"
#include "ulib/syscalls.h"

namespace korvex {

static const char XON = 0x11, XOFF = 0x13;

// What the command line's options made of the shell.
struct lsh_shell {
    int pid;
    int options;  // lsh_options
    int report;   // -v
    FILE *out;    // banner and prompt: standard output, or standard error after -e
};

static void shell_option_word(lsh_shell *sh, const char *word) {
    for (const char *p = word + 1; *p; p++) {
        if (*p == 'v') {
            sh->options |= LSH_OPT_REPORT;
            sh->report = 1;
        } else if (*p == 'x') {
            sh->options |= LSH_OPT_XONXOFF;
        } else if (*p == 'e') {
            sh->options |= LSH_OPT_ERROR_STREAM;
            sh->out = stderr;
        }
    }
}

// The script named by word, found as given or through the search list; NULL when none opens.
static FILE *shell_script_open(const char *word) {
    char path[LSH_PATH_SIZE];
    for (int i = 0;; i++) {
        int r = lsh_search_path(word, i, path);
        if (r < 0)
            return nullptr;
        if (r == 0)
            continue;
        if (FILE *f = fopen(path, "r"))
            return f;
    }
}

// Runs the lines of one script: -1 when it does not open, the status a line asked to end
// with (above 0), else 0.
static int shell_script_run(lsh_shell *sh, const char *word, int argc, char **argv) {
    FILE *f = shell_script_open(word);
    if (!f) {
        fprintf(stderr, "cannot open script file : %s\r\n", word);
        return -1;
    }
    char line[LSH_LINE_SIZE];
    for (;;) {
        int n = sh->report ? lsh_read_line(f, stdout, line, LSH_LINE_SIZE)
                           : lsh_read_script_line(f, line, LSH_LINE_SIZE);
        if (n == LSH_LINE_END_OF_INPUT)
            break;
        if (n == LSH_LINE_TOO_LONG)
            continue;
        int r = lsh_run_line(line, argc, argv, &sh->options, sh->report);
        if (r > 0) {
            fclose(f);
            return r;
        }
    }
    fclose(f);
    return 0;
}

// The prompt loop; returns the shell's exit status.
static int shell_dialogue(lsh_shell *sh, int argc, char **argv) {
    char line[LSH_LINE_SIZE];
    for (;;) {
        fprintf(sh->out, "%s#%d$ ", LSH_NAME, sh->pid);
        fflush(sh->out);
        if (sh->options & LSH_OPT_XONXOFF)
            write(1, &XON, 1);
        int n = (sh->options & LSH_OPT_ERROR_STREAM)
                    ? lsh_read_script_line(stdin, line, LSH_LINE_SIZE)
                    : lsh_read_line(stdin, sh->out, line, LSH_LINE_SIZE);
        if (n == LSH_LINE_END_OF_INPUT)
            return 0;
        if (n == LSH_LINE_TOO_LONG)
            continue;
        if (sh->options & LSH_OPT_XONXOFF)
            write(1, &XOFF, 1);
        int r = lsh_run_line(line, argc, argv, &sh->options, sh->report);
        if (r > 0)
            return r;
        lsh_job_reap(sh->report);
    }
}

int lsh_main(int argc, char *argv[]) {
    lsh_shell sh{getpid(), 0, 0, stdout};
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            shell_option_word(&sh, argv[i]);
            continue;
        }
        int r = shell_script_run(&sh, argv[i], argc, argv);
        if (r != 0)
            return r;
    }
    fprintf(sh.out, "\r\n\tmireth shell\r\n\r\n");
    fflush(sh.out);
    return shell_dialogue(&sh, argc, argv);
}

}  // namespace korvex
