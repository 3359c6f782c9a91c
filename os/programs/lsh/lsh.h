// lsh.h - the shell lsh: its line editor, its command language and its dialogue.
//
// The shell reads a line (the line editor, lsh_edit.cpp), splits it into commands (the
// scanner, lsh_scan.cpp) and runs them one after the other as the scan reaches each
// separator (lsh_run.cpp): the built-in commands in the shell itself (lsh_builtin.cpp), every
// other command as a child process started by vfork and execve (lsh_job.cpp), with its
// standard input and output redirected to files (lsh_redirect.cpp) or joined by pipes. A
// command word that names a script file starts the shell itself on it (lsh_script.cpp).
// lsh_main (lsh_main.cpp) runs the scripts of its command line and then the prompt loop.
//
// A line is at most 63 characters; it is cut in place by the scanner, whose words point into
// it or into the shell's own arguments ($N), so a line's words live as long as the line.
#pragma once
#include <cstdint>
#include "ulib/stdio.h"

namespace korvex {

constexpr int LSH_LINE_SIZE = 64;        // the line buffer; a line holds at most 63 characters
constexpr int LSH_WORDS = 20;            // word vector entries, the one after the last word NULL
constexpr int LSH_WORD_MAX = LSH_WORDS - 1;
constexpr int LSH_PATH_SIZE = 64;        // a search directory joined with a name
constexpr const char *LSH_PATH = "/usr/sbin/lsh";
constexpr const char *LSH_NAME = "mireth";
constexpr int LSH_SEARCH_COUNT = 3;
extern const char *const lsh_search_list[LSH_SEARCH_COUNT];  // "/usr/sbin", "/usr/sbin/sh", "/"

// lsh_options bits.
constexpr int LSH_OPT_REPORT = 0x1;      // -v
constexpr int LSH_OPT_ERROR_STREAM = 0x2;  // -e: banner and prompt on standard error, no echo
constexpr int LSH_OPT_XONXOFF = 0x4;     // -x, set/unset xonxoff

// ---------------------------------------------------------------- the line editor
// Results of the line readers besides a line's length (0..size-1).
constexpr int LSH_LINE_END_OF_INPUT = -1;
constexpr int LSH_LINE_TOO_LONG = -2;    // the size-th character came: the line is dropped
constexpr int LSH_EDIT_MORE = -3;        // lsh_edit_char: the line goes on
constexpr int LSH_EDIT_QUIT = -4;        // lsh_edit_char: ctrl-x was typed
constexpr char LSH_CTRL_X = 0x18;

// One line being read into buf (size bytes, the line at most size - 1 characters).
struct lsh_edit {
    char *buf;
    int size;
    int count;    // characters stored
    bool script;  // script rules: LF, CR and NUL end the line, no editing, no echo
};
constexpr int LSH_ECHO_MAX = 4;          // the longest echo of one character and its NUL

// Takes character c (0..255) into the line. echo receives what the terminal is to show for
// it ("" for nothing; always "" with script rules). Returns LSH_EDIT_MORE while the line goes
// on; its length when c ended it (buf terminated); LSH_LINE_TOO_LONG when c was the size-th
// character; LSH_EDIT_QUIT for ctrl-x.
//
//   interactive: "ls\r" gives "l", "s", "\r\n" and 2; "a\bb\r" echoes "a", "\b \b", "b",
//   "\r\n" and gives 1 with "b"; "\n" at the start is ignored; 0x80..0xFF and other control
//   characters are ignored.
//   script: "ls\n" gives 2 with nothing echoed; "\b" is ignored.
int lsh_edit_char(lsh_edit *e, int c, char echo[LSH_ECHO_MAX]);

// Reads one line from in into buf (size bytes) with the interactive rules, writing each echo
// on echo_to at once. The line's length; LSH_LINE_END_OF_INPUT when in ends first (a partial
// line is lost); LSH_LINE_TOO_LONG after writing "\r\nerror: command line is too long (60
// char max).\r\n" on standard error. Ctrl-x echoes CR LF and ends the process with status 0.
int lsh_read_line(FILE *in, FILE *echo_to, char *buf, int size);
// The same with the script rules: no echo, and ctrl-x ends the process without output.
int lsh_read_script_line(FILE *in, char *buf, int size);

// ---------------------------------------------------------------- the scanner
// Where the scanner is inside a command.
enum class lsh_parse_state : uint8_t {
    words = 0,    // plain words
    input = 1,    // after '<'
    output = 2,   // after '>'
    comment = 3,  // after a '#' that starts a word
    quoted = 4,   // inside single quotes
    argref = 5,   // after '$'
};

// One command of a line, as the scanner hands it to the runner.
struct lsh_command {
    char *words[LSH_WORDS];  // NULL after the last
    int count;
    char *input;             // path after '<', NULL when none
    char *output;            // path after '>', NULL when none
    bool background;         // '&' was given
    bool too_many;           // words beyond LSH_WORD_MAX were given (and not kept)
    char separator;          // ';', '|', '\n' or 0 (the end of the line)
};

struct lsh_scan {
    char *pos;               // the next character to look at
    char *word;              // where the current word starts
    lsh_parse_state state;
    char quote;              // ' ' outside quotes, '\'' inside
    bool ended;              // the line has ended
    int argc;                // the shell's own arguments, for $N
    char **argv;
};

// Starts scanning line (terminated; cut in place from now on) with the shell's arguments.
void lsh_scan_start(lsh_scan *s, char *line, int argc, char **argv);
// Scans up to the next separator into *cmd. true with a command to run; false when the line
// has ended instead: at its end, at an empty command (what follows it is not run), at a
// comment, or at a command that is only a redirection. Once false, always false.
bool lsh_scan_next(lsh_scan *s, lsh_command *cmd);

// ---------------------------------------------------------------- running lines
// Runs one line (terminated, at most 63 characters, changed in place). argc and argv are the
// shell's own (for $N); options is the shell's lsh_options word, which set and unset change;
// report is the -v flag. The status N of exit, the result of chdir for cd, 0 otherwise, -1
// when standard input cannot be copied or an input redirection fails; a value above 0 asks
// the shell to end with it. On return the shell's descriptor 0 is what it was at the start.
int lsh_run_line(char *line, int argc, char **argv, int *options, int report);

// The built-in command words[0] (cd, exit, set, unset) run in the shell: true with its result
// in *result; false when words[0] is no built-in command.
bool lsh_builtin(const lsh_command *cmd, int *options, int *result);

// How the start of one command went, for the line that holds it.
enum class lsh_job_end { go_on, end_line, failed };

// Starts cmd as a child process with the line's copy of standard input `stdin_copy`, the
// redirections given, and, for separator '|', a pipe to the next command (which the shell's
// descriptor 0 then reads). Waits for a foreground command and reports it: "[%d] done(%d)\r\n"
// on standard output for status 0 with report, "error: [%d] done(%d)\r\n" on standard error
// for any other status. failed when the input redirection fails; end_line when nothing can be
// started (no pipe, no process); go_on otherwise.
lsh_job_end lsh_job_run(lsh_command *cmd, int stdin_copy, int report);
// Collects the ended background jobs without waiting: "+[%d] done(%d)\r\n" on standard output
// (status 0, with report), "error: +[%d] done(%d)\r\n" on standard error (any other status).
void lsh_job_reap(int report);

// Opens the input path for the command's standard input: a fifo without waiting for its
// writer, reads then waiting for data. The descriptor, or -1 when the path does not exist or
// does not open.
int lsh_redirect_input(const char *path);
// Opens (creating or emptying) the output path: the descriptor, or -1.
int lsh_redirect_output(const char *path);
// Makes descriptor fd the descriptor `to` and closes fd (nothing for a negative fd). Every
// descriptor below `to` must be open, so that the duplicate lands on it.
void lsh_redirect_move(int fd, int to);

// ---------------------------------------------------------------- scripts and search
// Candidate i of the search for name into buf (LSH_PATH_SIZE bytes): 0 the name itself, 1..3
// the directories of lsh_search_list joined with it ("/" between, unless name begins with
// one; "/" joined with "ls" is "//ls", which the file system reads as "/ls"). 1 with the
// path; 0 when that candidate does not fit (skip it); -1 past the last.
int lsh_search_path(const char *name, int i, char *buf);

// Decides how command `name` starts. A name found (as given, then in the search list) as a
// regular file whose first byte is not 0x1B is a script: the words move up one place behind
// "/usr/sbin/lsh" and *count grows by one. 0 when the command is to be started (words
// possibly changed); -1 when the name is found but is no regular file (nothing runs); -2 when
// a script's words would not fit the vector. A name not found is left to execve.
int lsh_script_argv(const char *name, int *count, char **words);

}  // namespace korvex
