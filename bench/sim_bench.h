// sim_bench.h - what the parts of sim_bench share: the clock, korvex-sim's processes and
// output, and how a figure is printed beside its bound.
#pragma once
#include <sys/types.h>
#include <string>
#include <vector>
#include "sim_test_util.h"

constexpr int BENCH_FRAME_BITS = 10;  // 8N1: start bit, 8 data bits, stop bit

double bench_wall_s();  // the monotonic clock, in seconds

// How often each line figure is taken: the best try is the figure. The emulated CPU, which a
// loaded host slows down further, runs the firmware's other work beside the line (the
// measurement manager's tick every 10 ms, above the shell in priority), and a try that work
// happens to hold up measures the host, not the line: the notes give every try.
constexpr int BENCH_LINE_TRIES = 3;

// One figure: what was measured beside the bound it is held against, their ratio, and the
// goal the ratio must meet (at least `goal_min`, or at most `goal_max` when that is set).
struct bench_figure {
    std::string what;
    double measured;
    double bound;
    const char *unit;
    double goal_min;  // 0: none
    double goal_max;  // 0: none
};
void bench_print(const bench_figure &f);
void bench_note(const std::string &text);  // a line of explanation under the figures
// The tries of a line figure as a note: "tries: 11402, 11390, 10512 B/s".
void bench_note_tries(const std::vector<double> &rates);

// The bit rate of the console line as the pseudo-terminal shows it (it follows the
// instrument's setting); 0 when it is not a known rate.
unsigned bench_console_rate(const sim_console_conn &con);

// Host processor time used so far by a process and its descendants still running, in
// seconds (utime + stime of each, from /proc).
double bench_cpu_s(pid_t pid);

// Tells the share of a core a process and its descendants used since `cpu_s` (bench_cpu_s) and
// `wall_s` (bench_wall_s): near 100 % the host's processor, not the line, set the pace.
void bench_note_cpu(pid_t pid, double cpu_s, double wall_s);

// How often a process and its descendants still running have given up the processor (their
// voluntary context switches so far: each sleep of a host thread is one).
long bench_sleeps(pid_t pid);
// The host processor time a bare thread takes to sleep and wake `per_s` times a second, in %
// of a core, measured over `seconds`: what any program waking that often costs this host.
double bench_wake_cost_percent(double per_s, double seconds);

// The times of the CPU trace's thread starts in korvex-sim's output ("cpu: thread "NAME" starts
// at T ms"), in order: ms of the image's clock.
std::vector<double> bench_thread_starts(const std::string &said);

// The write cycles the EEPROM told in text (KORVEX_TRACE=eeprom): how many, and the time
// their transactions took on the bus, in seconds.
struct bench_eeprom_cycles {
    int count;
    double bus_s;
};
bench_eeprom_cycles bench_eeprom_told(const std::string &text);

// Runs a program (through the i386 runner) and waits for it; its exit status, -1 when it
// could not run or was killed.
int bench_run(const std::vector<std::string> &args);

// The figures of korvex-sim running korvex-app (sim_bench_app.cpp) and running the probe
// image (sim_bench_probe.cpp). Each returns false when a step could not be done (told).
bool bench_app(const std::string &dir);
bool bench_probe(const std::string &dir);
