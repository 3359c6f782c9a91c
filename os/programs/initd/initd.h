// initd.h - the first program: the console, the display halves, the banner, the start-up
// shell and the reaping of its children.
//
// The kernel starts initd from the start-up table as "initd -i DEV -o DEV" with no open
// descriptors. initd makes DEV its standard input, output and error, divides the display into
// an upper and a lower frame-buffer display, prints the banner, optionally waits for a key
// (-t), starts "/usr/sbin/lsh" on the start-up script as its only child and then reports every
// child that ends until none is left. Signal 11 (TERM) makes it send TERM to every other
// process; what ends is reported as usual.
#pragma once
#include <cstdint>

namespace korvex {

constexpr const char *INITD_SHELL_PATH = "/usr/sbin/lsh";
constexpr const char *INITD_SCRIPT_PATH = "/usr/etc/.init";
constexpr int INITD_STEP_MS = 10;  // one count of the key wait

// What the command line asked for.
struct initd_options {
    int32_t wait_count;  // -t N: N / 10 steps of 10 ms; 0: no wait
    const char *input;   // -i DEV, NULL when not given
    const char *output;  // -o DEV, NULL when not given
    const char *script;  // the script path, NULL for INITD_SCRIPT_PATH
    bool silent;         // -s was the last word: initd's own output goes to "/dev/null"
};

// The choice of the key wait.
enum class initd_choice { waiting = 0, script = 1, shell = 2 };

// Scans words 1..argc-1. A word beginning with '-' marks its letters t, i, o, s, e as pending
// (other letters ignored); any other word goes to the first pending letter of t, i, o, or is
// the script path when nothing at all is pending; either way every pending letter is cleared,
// so a word after -s or -e is dropped. -s counts only when it is still pending at the end.
//   "-i /dev/ttys0 -o /dev/ttys0"   input and output /dev/ttys0, no wait, default script
//   "-io /dev/con x"                input /dev/con (-o is cleared with it), script "x"
void initd_scan(int argc, char **argv, initd_options *o);

// Opens standard input (-i, read), standard output (-o, or "/dev/null" when silent; write)
// and standard error (a duplicate of the output): descriptors 0, 1 and 2 of a process that
// starts without any. 0, or -1 when -i or -o is missing or a device does not open or
// duplicate; nothing is printed.
int initd_console_open(const initd_options *o);

// Divides the LCD into the frame-buffer displays fb0 (upper half) and fb1 (lower half) and
// links standard output to fb0 (taken by the text console, refused by a serial line). Every
// failure is ignored: the display stays as it was. fb0 stays open for the shell.
void initd_display_setup();

// The banner on standard output: the system's name, the kernel's version and compile date,
// the current time and the ctrl-x line.
void initd_banner();

// Waits up to count steps of 10 ms for a key on standard input, printing the whole seconds
// left every 100 steps: ctrl-x gives the shell without the script, any other key (consumed)
// or the end of the wait the script. count 0 gives the script at once.
initd_choice initd_wait_key(int32_t count);

// The action of signal 11: tells the console, sends signal 11 to every process but initd.
void initd_sigterm(int n);

}  // namespace korvex
