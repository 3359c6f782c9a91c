// sim_bench_app.cpp - korvex-app in korvex-sim: the console line out and in, a file written to
// /etc, the boot, and the host's processor time while the instrument idles.
//
// The files the figures need come with a data image of the bench's own (`--data`): a 16 KiB
// text to show and a 4 KiB one to copy, in a ufs volume made by mkufs as the factory's is.
// korvex-sim runs with KORVEX_TRACE=threads,eeprom: the thread starts carry the image's clock
// (the boot's reference), and every EEPROM write cycle is told with its time on the bus.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <regex>
#include "sim_bench.h"

namespace {

const std::string PROMPT = "mireth#3$ ";
constexpr int BIG_SIZE = 16384, COPY_SIZE = 4096, PASTE_SIZE = 4096;
constexpr double EEPROM_PAUSE_S = 0.010;  // the pause after every write transaction
constexpr double EEPROM_QUIET_S = 0.5, EEPROM_SETTLE_MAX_S = 10;
constexpr double IDLE_S = 10;             // how long the idle instrument is watched
constexpr double IDLE_GOAL_PERCENT = 3;
constexpr double VIRTUAL_BOOT_S = 120;    // bound of the boot on the virtual clock
// Before "power on": settled once korvex-sim and its children take less than OFF_SETTLE_CPU_S
// of processor time in a step, and after OFF_SETTLE_MAX_S in any case.
constexpr double OFF_SETTLE_MAX_S = 5, OFF_SETTLE_CPU_S = 0.01;
constexpr useconds_t OFF_SETTLE_STEP_US = 200000;

// Text of `size` bytes in lines of 64 (the last byte of each a line feed).
std::string bench_text(int size) {
    std::string t;
    for (int line = 0; (int)t.size() < size; line++) {
        char l[80];
        snprintf(l, sizeof l, "%05d the quick brown fox jumps over the lazy dog 0123456789abcdef",
                 line);
        t += std::string(l, 63) + "\n";
    }
    t.resize((size_t)size);
    return t;
}

// The data image with the bench's files, made by mkufs with the geometry of the factory's.
bool bench_data_image(const std::string &dir, std::string *image) {
    std::string tree = dir + "/data-tree";
    *image = dir + "/bench-data.ufs";
    if (mkdir(tree.c_str(), 0777) != 0)
        return false;
    sim_file_write(tree + "/big", bench_text(BIG_SIZE));
    sim_file_write(tree + "/copy", bench_text(COPY_SIZE));
    return bench_run({MKUFS_PROGRAM, "make", "-n", "256", "-b", "65535", "-s", "512", "-d",
                      "524288", "-t", "0", *image, tree}) == 0;
}

struct app_session {
    std::string state;
    sim_process sim;
    std::unique_ptr<sim_control_conn> ctl;
    std::unique_ptr<sim_console_conn> con;
};

// korvex-sim on a new state folder, switched off, with the console and control connected.
bool app_start(app_session *s, const std::string &state, const std::string &data) {
    s->state = state;
    s->sim.start({"--state", state, "--data", data, "--off"});
    if (!s->sim.wait_said("control socket"))
        return false;
    s->ctl.reset(new sim_control_conn(state));
    s->con.reset(new sim_console_conn(state));
    return s->con->fd >= 0 && s->ctl->fd >= 0;
}

// A step that did not come to its end: told with the console's last words.
bool app_failed(app_session *s, const std::string &step) {
    const std::string &t = s->con->transcript;
    bench_note(step + " did not end; the console's last bytes: " +
               sim_transcript_text(t.substr(t.size() > 300 ? t.size() - 300 : 0)));
    return false;
}

// Types a command line and waits for the prompt after it: the time from the line's end to the
// prompt, and in *out the bytes that came after the line's echo (the answer and the prompt).
double app_command(app_session *s, const std::string &line, std::string *out) {
    if (!s->con->type(line + "\r") || !s->con->wait_for(line + "\r\n"))
        return -1;
    double t0 = bench_wall_s();
    std::string answer;
    if (!s->con->wait_for(PROMPT, &answer))
        return -1;
    *out = answer + PROMPT;
    return bench_wall_s() - t0;
}

// The boot on the virtual clock: korvex-app run on a state folder of its own (made as the
// factory leaves it) with --virtual-time and a pseudo-terminal as its console, until its
// prompt; the image's time at the start of its last start-up program, in seconds.
double virtual_boot(const std::string &dir, const std::string &data) {
    std::string state = dir + "/virtual-state";
    sim_process factory;
    factory.start({"--state", state, "--data", data, "--off"});
    if (!factory.wait_said("control socket"))
        return -1;
    factory.stop();
    int master, slave;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return -1;
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    int err[2];
    if (pipe(err) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        std::string fd = std::to_string(master);
        std::vector<std::string> args;
        if (KORVEX_I386_RUNNER[0])
            args.push_back(KORVEX_I386_RUNNER);
        for (const char *a : {KORVEX_APP, "--state"})
            args.push_back(a);
        args.push_back(state);
        for (const char *a : {"--console-fd", fd.c_str(), "--virtual-time"})
            args.push_back(a);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(err[1]);
    close(master);
    fcntl(slave, F_SETFL, O_NONBLOCK);
    std::string console, said;
    double until = bench_wall_s() + VIRTUAL_BOOT_S;
    while (console.find(PROMPT) == std::string::npos && bench_wall_s() < until) {
        char b[4096];
        ssize_t n = read(slave, b, sizeof b);
        if (n > 0)
            console.append(b, (size_t)n);
        else
            usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    char b[4096];
    for (ssize_t n; (n = read(err[0], b, sizeof b)) > 0;)
        said.append(b, (size_t)n);
    close(err[0]);
    close(slave);
    std::vector<double> starts = bench_thread_starts(said);
    if (console.find(PROMPT) == std::string::npos || starts.empty())
        return -1;
    return starts.back() / 1000;
}

// The console driver closes a receive segment when the line has been quiet for this many bit
// periods (its receiver time-out): the last bytes of a paste reach cat only then.
constexpr int RECEIVE_TIMEOUT_BITS = 800;

// Waits (EEPROM_SETTLE_MAX_S at most) until the EEPROM has told no write cycle for
// EEPROM_QUIET_S. What the commands before set going, and the manager's first start writing
// its default files, must not count against a measurement: a write to /etc holds the
// system-call lock through its transactions and their 10 ms pauses, so every other program's
// system calls (cat's reads of the console among them) wait meanwhile.
void app_eeprom_settle(app_session *s) {
    double until = bench_wall_s() + EEPROM_SETTLE_MAX_S;
    s->sim.read_said();
    size_t told = bench_eeprom_told(s->sim.said).count;
    double quiet_since = bench_wall_s();
    while (bench_wall_s() - quiet_since < EEPROM_QUIET_S && bench_wall_s() < until) {
        usleep(50000);
        s->sim.read_said();
        size_t now = bench_eeprom_told(s->sim.said).count;
        if (now != told)
            quiet_since = bench_wall_s();
        told = now;
    }
}

// cat of the 16 KiB file, once the EEPROM is quiet, from its command line's echo to the prompt
// after it: the bytes that came meanwhile per second (what the line carried: the text, a CR
// before each LF, the prompt), or -1 when the output did not come whole.
double line_out_try(app_session *s) {
    app_eeprom_settle(s);
    std::string out;
    double took = app_command(s, "cat /mnt/big", &out);
    if (took <= 0)
        return -1;
    size_t lines = (size_t)BIG_SIZE / 64;
    // CR before each LF; the shell may report a start-up step ending in the middle
    static const std::regex job_end("error: \\+?\\[[0-9]+\\] done\\([0-9]+\\)\r\n");
    if (std::regex_replace(out, job_end, "").size() != BIG_SIZE + lines + PROMPT.size()) {
        bench_note("cat's output was not whole: " + std::to_string(out.size()) + " bytes");
        return -1;
    }
    return (double)out.size() / took;
}

// The 4 KiB paste into cat, once the EEPROM is quiet, from the first byte typed to the prompt
// after cat has ended: the pasted bytes per second, or -1 when a step did not end.
double line_in_try(app_session *s, const std::string &paste) {
    app_eeprom_settle(s);
    if (!s->con->type("cat > /dev/null\r") || !s->con->wait_for("cat > /dev/null\r\n"))
        return -1;
    double t0 = bench_wall_s();
    if (!s->con->type(paste) || !s->con->wait_for(PROMPT))
        return -1;
    return (double)paste.size() / (bench_wall_s() - t0);
}

// The console line both ways at its present rate: cat of the 16 KiB file out, a 4 KiB paste
// into cat in, each the best of BENCH_LINE_TRIES.
bool app_line(app_session *s, const char *when) {
    unsigned rate = bench_console_rate(*s->con);
    if (!rate) {
        bench_note("the console line's rate is not one the pseudo-terminal shows");
        return false;
    }
    double bound = (double)rate / BENCH_FRAME_BITS;
    std::vector<double> outs, ins;
    double cpu0 = bench_cpu_s(s->sim.pid), wall0 = bench_wall_s();
    for (int i = 0; i < BENCH_LINE_TRIES; i++) {
        outs.push_back(line_out_try(s));
        if (outs.back() < 0)
            return app_failed(s, "cat /mnt/big");
    }
    bench_print({"console out, cat 16 KiB at " + std::to_string(rate) + " bit/s (" + when + ")",
                 *std::max_element(outs.begin(), outs.end()), bound, "B/s", 0.95, 0});
    bench_note_tries(outs);
    bench_note_cpu(s->sim.pid, cpu0, wall0);

    std::string paste = bench_text(PASTE_SIZE) + "\x18";  // ctrl-x ends cat
    // The paste, then the driver's receiver time-out before cat has its last bytes, then the
    // prompt out: what the line and the driver take at the least.
    double least_s = ((double)(paste.size() + PROMPT.size()) * BENCH_FRAME_BITS +
                      RECEIVE_TIMEOUT_BITS) / rate;
    double cpu1 = bench_cpu_s(s->sim.pid), wall1 = bench_wall_s();
    for (int i = 0; i < BENCH_LINE_TRIES; i++) {
        ins.push_back(line_in_try(s, paste));
        if (ins.back() < 0)
            return app_failed(s, "the paste into cat");
    }
    bench_print({"console in, 4 KiB paste at " + std::to_string(rate) + " bit/s (" + when + ")",
                 *std::max_element(ins.begin(), ins.end()), (double)paste.size() / least_s, "B/s",
                 0.95, 0});
    bench_note_tries(ins);
    bench_note("bound in: the paste, the driver's receiver time-out of 800 bit periods, the "
               "prompt back: " + std::to_string((int)(least_s * 1000)) + " ms");
    bench_note_cpu(s->sim.pid, cpu1, wall1);
    return true;
}

// 4 KiB copied from the data volume to /etc: against the EEPROM's write cycles, each the
// transaction's time on the bus and the pause after it.
bool app_etc(app_session *s) {
    app_eeprom_settle(s);
    size_t mark = s->sim.said.size();
    std::string out;
    double took = app_command(s, "cp /mnt/copy /etc/copy", &out);
    if (took <= 0)
        return app_failed(s, "cp /mnt/copy /etc/copy");
    s->sim.read_said();
    bench_eeprom_cycles c = bench_eeprom_told(s->sim.said.substr(mark));
    if (c.count == 0) {
        bench_note("the EEPROM told no write cycle: " + out);
        return false;
    }
    bench_print({"4 KiB written to /etc (EEPROM)", took, c.count * EEPROM_PAUSE_S + c.bus_s, "s",
                 0, 1.5});
    char note[160];
    snprintf(note, sizeof note, "bound: %d write transactions x (their %.1f ms on the bus on "
             "average + 10 ms)", c.count, c.bus_s / c.count * 1000);
    bench_note(note);
    return true;
}

// The host processor time of korvex-sim and its image while the instrument idles at its
// prompt, beside what a bare thread costs this host to wake as often as they did.
void app_idle(app_session *s) {
    usleep(2000000);  // what the last command set going has settled
    double c0 = bench_cpu_s(s->sim.pid), t0 = bench_wall_s();
    long w0 = bench_sleeps(s->sim.pid);
    usleep((useconds_t)(IDLE_S * 1e6));
    double dt = bench_wall_s() - t0;
    double share = (bench_cpu_s(s->sim.pid) - c0) / dt * 100;
    double wakes = (double)(bench_sleeps(s->sim.pid) - w0) / dt;
    bench_print({"idle at the prompt, korvex-sim and its image", share, IDLE_GOAL_PERCENT,
                 "% core", 0, 1.0});
    char note[160];
    snprintf(note, sizeof note, "they slept and woke %.0f times a second (the firmware's alarms); "
             "a bare thread doing as much costs this host %.2f %% of a core",
             wakes, bench_wake_cost_percent(wakes, IDLE_S / 2));
    bench_note(note);
}

}  // namespace

bool bench_app(const std::string &dir) {
    std::string data;
    if (!bench_data_image(dir, &data)) {
        bench_note("mkufs could not make the bench's data image");
        return false;
    }
    setenv("KORVEX_TRACE", "threads,eeprom", 1);
    app_session s;
    if (!app_start(&s, dir + "/state", data)) {
        bench_note("korvex-sim did not start: " + s.sim.said);
        return false;
    }
    // The instrument sits switched off for a moment, as a user's does before "power on":
    // whatever korvex-sim makes ready meanwhile is ready (its processor time stops growing).
    for (double until = bench_wall_s() + OFF_SETTLE_MAX_S; bench_wall_s() < until;) {
        double c0 = bench_cpu_s(s.sim.pid);
        usleep(OFF_SETTLE_STEP_US);
        if (bench_cpu_s(s.sim.pid) - c0 < OFF_SETTLE_CPU_S)
            break;
    }
    double t0 = bench_wall_s(), cpu0 = bench_cpu_s(s.sim.pid);
    if (s.ctl->ask("power on").rfind("ok on: korvex-app", 0) != 0 || !s.con->wait_for(PROMPT)) {
        bench_note("korvex-app did not reach its prompt: " + s.con->transcript + s.sim.said);
        return false;
    }
    double boot = bench_wall_s() - t0, boot_cpu = bench_cpu_s(s.sim.pid) - cpu0;
    s.sim.read_said();
    std::vector<double> starts = bench_thread_starts(s.sim.said);
    double reference = virtual_boot(dir, data);
    if (reference > 0) {
        bench_print({"boot, power on to the prompt", boot, reference, "s", 0, 1.2});
        bench_note("bound: the same boot on the virtual clock, to its last start-up program: "
                   "the waits, line and bus times the firmware is given, its CPU's work free");
        char note[200];
        snprintf(note, sizeof note, "korvex-sim and its image used %.0f %% of a core meanwhile",
                 boot_cpu / boot * 100);
        bench_note(note);
        if (!starts.empty()) {
            // The image's clock follows the wall clock from the CPU's start: what it shows at
            // the last start-up program beyond the bound is CPU work on the boot's path; the
            // rest of the boot lies outside the image's clock.
            double clock = starts.back() / 1000;
            snprintf(note, sizeof note, "of the boot: %.3f s outside the image's clock (the "
                     "loader's check, starting the image, the board's set-up, the last program's "
                     "run to the prompt)", boot - clock);
            bench_note(note);
            snprintf(note, sizeof note, "%.3f s of the image's clock beyond the bound: the CPU's "
                     "work under the emulator, which the virtual clock charges nothing",
                     clock - reference);
            bench_note(note);
        }
    } else {
        bench_note("the boot on the virtual clock did not reach its prompt");
    }

    bool ok = app_line(&s, "after the start-up script");
    ok = app_etc(&s) && ok;
    app_idle(&s);
    std::string out;
    if (app_command(&s, "stty 9600", &out) < 0) {
        ok = false;
    } else if (out.find("not available") != std::string::npos) {
        bench_note("stty is not built: the line stays at " +
                   std::to_string(bench_console_rate(*s.con)) +
                   " bit/s and the figure at 9600 bit/s after stty 9600 is left out");
    } else {
        ok = app_line(&s, "after stty 9600") && ok;
    }
    s.ctl->ask("power off");
    s.sim.stop();
    unsetenv("KORVEX_TRACE");
    return ok;
}
