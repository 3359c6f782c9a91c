// sim_bench - korvex-sim at the instrument's own speed: what a user feels of the simulated
// instrument in real time (KORVEX_TIME_SCALE=1), each figure printed beside its physical bound
// measured or computed in the same run, with the ratio and its goal.
//
//   korvex-app: the console line out (cat of a 16 KiB file) and in (a 4 KiB paste into cat,
//   against the paste, the driver's receiver time-out and the prompt at the line's rate), each
//   the best of three tries started once the EEPROM is quiet (a write to /etc holds every other
//   program's system calls), at the rate the start-up script leaves and at 9600 bit/s after
//   `stty 9600` (when the image has stty); a 4 KiB file written to /etc against the EEPROM's
//   write cycles (each transaction's time on the bus and the 10 ms pause after it); the boot
//   from "power on" (of an instrument that has sat switched off until korvex-sim settled) to
//   the prompt against the same boot on the virtual clock, where the CPU costs nothing and
//   only the waits and line times the firmware is given remain; the host
//   processor time korvex-sim and its image take while the instrument idles at its prompt.
//   The probe image (tests/system/probe_image.cpp): the console at 115200 bit/s out and in,
//   and ttys1, the measurement co-processor's link at 512000 bit/s, both ways.
//
// Run: build/bench/sim_bench (it runs korvex-sim, the images and mkufs where the build puts
// them, in a temporary folder). Under the i386 emulator and on a loaded host the CPU side is
// slower than the part: the figures say how far that shows.
#include "sim_bench.h"
#include <dirent.h>
#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <termios.h>
#include <unistd.h>

double bench_wall_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

void bench_print(const bench_figure &f) {
    double ratio = f.bound > 0 ? f.measured / f.bound : 0;
    const char *verdict = "";
    if (f.goal_min > 0)
        verdict = ratio >= f.goal_min ? "meets" : "misses";
    else if (f.goal_max > 0)
        verdict = ratio <= f.goal_max ? "meets" : "misses";
    printf("%-46s %10.3f %-6s bound %10.3f  ratio %5.3f", f.what.c_str(), f.measured, f.unit,
           f.bound, ratio);
    if (f.goal_min > 0)
        printf("  (goal >= %.2f: %s)", f.goal_min, verdict);
    else if (f.goal_max > 0)
        printf("  (goal <= %.2f: %s)", f.goal_max, verdict);
    printf("\n");
    fflush(stdout);
}

void bench_note(const std::string &text) {
    printf("    %s\n", text.c_str());
    fflush(stdout);
}

void bench_note_tries(const std::vector<double> &rates) {
    std::string t = "tries:";
    for (size_t i = 0; i < rates.size(); i++)
        t += (i ? ", " : " ") + std::to_string((long)rates[i]);
    bench_note(t + " B/s");
}

unsigned bench_console_rate(const sim_console_conn &con) {
    static const struct {
        speed_t code;
        unsigned rate;
    } rates[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
                 {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
                 {B230400, 230400}, {B460800, 460800}, {B500000, 500000}};
    termios t;
    if (tcgetattr(con.fd, &t) != 0)
        return 0;
    for (auto &r : rates)
        if (cfgetospeed(&t) == r.code)
            return r.rate;
    return 0;
}

// The children of pid (from /proc/PID/task/*/children).
static std::vector<pid_t> bench_children(pid_t pid) {
    std::vector<pid_t> kids;
    std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return kids;
    int k;
    while (fscanf(f, "%d", &k) == 1)
        kids.push_back(k);
    fclose(f);
    return kids;
}

double bench_cpu_s(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return 0;
    char text[1024];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    const char *p = strrchr(text, ')');  // the command name may hold spaces
    unsigned long utime = 0, stime = 0;
    if (p)
        sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    double s = (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
    for (pid_t kid : bench_children(pid))
        s += bench_cpu_s(kid);
    return s;
}

void bench_note_cpu(pid_t pid, double cpu_s, double wall_s) {
    char note[120];
    snprintf(note, sizeof note, "korvex-sim and its image used %.0f %% of a core meanwhile",
             (bench_cpu_s(pid) - cpu_s) / (bench_wall_s() - wall_s) * 100);
    bench_note(note);
}

long bench_sleeps(pid_t pid) {
    long n = 0;
    std::string task = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *d = opendir(task.c_str())) {
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            FILE *f = fopen((task + "/" + e->d_name + "/status").c_str(), "r");
            char line[128];
            long v;
            while (f && fgets(line, sizeof line, f))
                if (sscanf(line, "voluntary_ctxt_switches: %ld", &v) == 1)
                    n += v;
            if (f)
                fclose(f);
        }
        closedir(d);
    }
    for (pid_t kid : bench_children(pid))
        n += bench_sleeps(kid);
    return n;
}

double bench_wake_cost_percent(double per_s, double seconds) {
    if (per_s <= 0)
        return 0;
    timespec c0, c1, next;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    clock_gettime(CLOCK_MONOTONIC, &next);
    long step = (long)(1e9 / per_s);
    for (long i = 0; i < (long)(per_s * seconds); i++) {
        next.tv_nsec += step;
        next.tv_sec += next.tv_nsec / 1000000000;
        next.tv_nsec %= 1000000000;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    double used = (double)(c1.tv_sec - c0.tv_sec) + (double)(c1.tv_nsec - c0.tv_nsec) / 1e9;
    return used / seconds * 100;
}

std::vector<double> bench_thread_starts(const std::string &said) {
    std::vector<double> at;
    static const std::regex start("cpu: thread \"[^\"]*\" starts at ([0-9.]+) ms");
    for (std::sregex_iterator i(said.begin(), said.end(), start), end; i != end; ++i)
        at.push_back(atof((*i)[1].str().c_str()));
    return at;
}

bench_eeprom_cycles bench_eeprom_told(const std::string &text) {
    bench_eeprom_cycles c{0, 0};
    static const std::regex cycle("eeprom: write cycle of [0-9]+ bytes in page 0x[0-9a-f]+, "
                                  "([0-9]+) us on the bus");
    for (std::sregex_iterator i(text.begin(), text.end(), cycle), end; i != end; ++i) {
        c.count++;
        c.bus_s += atof((*i)[1].str().c_str()) / 1e6;
    }
    return c;
}

int bench_run(const std::vector<std::string> &args) {
    std::vector<std::string> all;
    if (KORVEX_I386_RUNNER[0])
        all.push_back(KORVEX_I386_RUNNER);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int main() {
    setenv("KORVEX_TIME_SCALE", "1", 1);  // the instrument's own speed
    sim_temp_dir tmp;
    printf("korvex-sim at the instrument's own speed (KORVEX_TIME_SCALE=1)\n");
    bool ok = bench_app(tmp.path);
    ok = bench_probe(tmp.path) && ok;
    return ok ? 0 : 1;
}
