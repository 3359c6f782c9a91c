// sim_bench_probe.cpp - the serial lines through the probe image (tests/system/probe_image.cpp)
// in korvex-sim: the console at 115200 bit/s written in bulk (2047 bytes a write) and read in
// a burst, and ttys1, the measurement co-processor's link at 512000 bit/s, both ways, each
// the best of BENCH_LINE_TRIES (the probe's co-processor peer sends and takes bulk bytes,
// probe_m16c.h).
//
// The probe times a transfer on the kernel clock, which in real time follows the wall clock;
// the burst into the console is timed by the probe from the end of its "send N" line to its
// last read, so the bench's reaction to that line counts against the figure.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include "sim_bench.h"

namespace {

const std::string PROMPT = "probe> ";
constexpr unsigned CONSOLE_RATE = 115200;
constexpr int EMITS = 8, EMIT_SIZE = 2047, BURST_SIZE = 8192, M16C_SIZE = 65535;
constexpr double MASTER_CLOCK_HZ = 86769230;  // the USART's clock: its divisor rounds the rate

// Byte i of a burst into the probe (its burst_byte).
uint8_t burst_byte(int i) { return (uint8_t)(i * 7 + i / 256); }

// The rate a USART sends at when set to `rate`: MCK / (16 x the rounded divisor).
double usart_rate(double rate) {
    return MASTER_CLOCK_HZ / (16 * std::round(MASTER_CLOCK_HZ / (16 * rate)));
}

struct probe_session {
    sim_process sim;
    std::unique_ptr<sim_console_conn> con;
};

// Types a command and returns the first line of its answer that matches `answer` (its first
// group, the kernel's ms), or -1; waits for the prompt after it.
double probe_ms(probe_session *s, const std::string &line, const std::string &answer) {
    std::string out;
    if (!s->con->command(line, PROMPT, &out))
        return -1;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(answer))) {
        bench_note(line + ": " + out);
        return -1;
    }
    return atof(m[1].str().c_str());
}

bool probe_console(probe_session *s) {
    std::string out;
    std::string speed = "speed " + std::to_string(CONSOLE_RATE);
    if (!s->con->command(speed, PROMPT, &out))
        return false;
    double bound = usart_rate(CONSOLE_RATE) / BENCH_FRAME_BITS, ms = 0;
    double cpu0 = bench_cpu_s(s->sim.pid), wall0 = bench_wall_s();
    for (int i = 0; i < EMITS; i++) {
        double t = probe_ms(s, "emit " + std::to_string(EMIT_SIZE), "emit: [0-9]+ bytes in ([0-9]+) ms");
        if (t < 0)
            return false;
        ms += t;
    }
    bench_print({"console out, probe writes 2047 at 115200 bit/s", EMITS * EMIT_SIZE / (ms / 1000),
                 bound, "B/s", 0.95, 0});
    bench_note_cpu(s->sim.pid, cpu0, wall0);

    std::string burst;
    for (int i = 0; i < BURST_SIZE; i++)
        burst += (char)burst_byte(i);
    if (!s->con->type("burst " + std::to_string(BURST_SIZE) + "\r") ||
        !s->con->wait_for("send " + std::to_string(BURST_SIZE) + "\r\n") || !s->con->type(burst) ||
        !s->con->wait_for(PROMPT, &out))
        return false;
    std::smatch m;
    std::string last;
    static const std::regex read_at("read [0-9]+ at ([0-9]+)");
    for (std::sregex_iterator i(out.begin(), out.end(), read_at), end; i != end; ++i)
        last = (*i)[1];
    if (last.empty() || out.find("bytes as sent") == std::string::npos) {
        bench_note("burst: " + out);
        return false;
    }
    bench_print({"console in, 8 KiB burst at 115200 bit/s", BURST_SIZE / (atof(last.c_str()) / 1000),
                 (double)CONSOLE_RATE / BENCH_FRAME_BITS, "B/s", 0.95, 0});
    return true;
}

// One direction of ttys1 (in or out) BENCH_LINE_TRIES times: the bytes per second of each
// try, empty when one failed.
std::vector<double> probe_m16c_tries(probe_session *s, const char *way) {
    std::string n = std::to_string(M16C_SIZE), w = way;
    std::vector<double> rates;
    for (int i = 0; i < BENCH_LINE_TRIES; i++) {
        double ms = probe_ms(s, "m16c " + w + " " + n, "m16c " + w + ": [0-9]+ bytes in ([0-9]+) ms");
        if (ms <= 0)
            return {};
        rates.push_back(M16C_SIZE / (ms / 1000));
    }
    return rates;
}

bool probe_m16c(probe_session *s) {
    double cpu0 = bench_cpu_s(s->sim.pid), wall0 = bench_wall_s();
    std::vector<double> in = probe_m16c_tries(s, "in");
    if (in.empty())
        return false;
    bench_print({"ttys1 in, 64 KiB from the M16C at 512000 bit/s",
                 *std::max_element(in.begin(), in.end()), 512000.0 / BENCH_FRAME_BITS, "B/s",
                 0.95, 0});
    bench_note_tries(in);
    bench_note_cpu(s->sim.pid, cpu0, wall0);
    cpu0 = bench_cpu_s(s->sim.pid);
    wall0 = bench_wall_s();
    std::vector<double> out = probe_m16c_tries(s, "out");
    if (out.empty())
        return false;
    bench_print({"ttys1 out, 64 KiB to the M16C, paced", *std::max_element(out.begin(), out.end()),
                 usart_rate(512000) / BENCH_FRAME_BITS, "B/s", 0.95, 0});
    bench_note_tries(out);
    bench_note_cpu(s->sim.pid, cpu0, wall0);
    bench_note("bound out: the USART's rate for 512000 bit/s from its divisor; each byte waits "
               "for the M16C's pacing edge and the CPU's answer to it");
    return true;
}

}  // namespace

bool bench_probe(const std::string &dir) {
    probe_session s;
    s.sim.start({"--state", dir + "/probe-state", "--app", PROBE_IMAGE});
    if (!s.sim.wait_said("control socket")) {
        bench_note("korvex-sim did not start: " + s.sim.said);
        return false;
    }
    s.con.reset(new sim_console_conn(dir + "/probe-state"));
    if (s.con->fd < 0 || !s.con->wait_for(PROMPT)) {
        bench_note("the probe image did not start: " + s.sim.said);
        return false;
    }
    bool ok = probe_console(&s);
    ok = probe_m16c(&s) && ok;
    s.sim.stop();
    return ok;
}
