// scenario.cpp - the installation the co-processors measure: one value per physical quantity
// (and per injected fault), named by a key.
//
// The table below is the whole world: a key is one row, with its healthy default, its range
// and what must follow when it changes. The models read values by key (scenario_value). The
// file "scenario" of the state folder holds "key value" lines; it is read at every power-on
// (written with the defaults when missing) and again by "scenario reload"; `set` changes the
// running world only, until the next power-on or reload. Action keys (r8c.event) act when set
// and are not kept in the file.
//
// Everything runs on the CPU thread: at board_init and in the control channel's handler.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include "board.h"
#include "coproc.h"

namespace {

enum class key_kind {
    number,   // a real number
    integer,  // a whole number, decimal or 0x hexadecimal
    bits,     // a whole number shown in hexadecimal
    action,   // a whole number that acts when set; not kept
    word,     // one of the key's words (key_words), kept as its index
};

struct scenario_key {
    const char *name;
    double def;
    double min, max;
    key_kind kind;
    void (*changed)();  // what follows a change; may be nullptr
};

constexpr double BITS_MAX = 4294967295.0;

// The words of the word keys, by index.
struct key_words {
    const char *name;
    const char *words[2];
};
const key_words s_words[] = {
    {"phases.order", {"direct", "reverse"}},
};

void scenario_r8c() { r8c_world_apply(); }
void scenario_event() { r8c_raise_event((uint8_t)scenario_value("r8c.event")); }
void scenario_busy() { m16c_engine_busy_changed(); }
// loop.z is the L-PE loop's impedance, |loop.r + j2πf loop.l|: setting it to a value the two
// do not give makes the loop resistive; setting either of them moves loop.z along.
void scenario_loop_z() {
    if (std::fabs(scenario_value("loop.z") - m16c_loop_z()) > 1e-9 * scenario_value("loop.z")) {
        scenario_put("loop.r", scenario_value("loop.z"));
        scenario_put("loop.l", 0);
    }
}
void scenario_loop_rl() { scenario_put("loop.z", m16c_loop_z()); }
void scenario_line_z() {
    if (std::fabs(scenario_value("line.z") - m16c_line_z()) > 1e-9 * scenario_value("line.z")) {
        scenario_put("line.r", scenario_value("line.z"));
        scenario_put("line.l", 0);
    }
}
void scenario_line_rl() { scenario_put("line.z", m16c_line_z()); }

const scenario_key s_keys[] = {
    // the supply at the socket (V, Hz; a frequency of 0 is DC)
    {"mains.uln", 230, 0, 1000, key_kind::number, nullptr},
    {"mains.ulpe", 230, 0, 1000, key_kind::number, nullptr},
    {"mains.unpe", 0.3, 0, 1000, key_kind::number, nullptr},
    {"mains.freq", 50, 0, 500, key_kind::number, nullptr},
    {"rod", 0, 0, 1, key_kind::integer, nullptr},  // an earth rod (probe) is connected
    {"rod.u", 0, 0, 1000, key_kind::number, nullptr},  // the rod's voltage to PE
    {"circuit.dead", 0, 0, 1, key_kind::integer, nullptr},  // the terminals are near 0 V
    {"term.n", 1, 0, 1, key_kind::integer, nullptr},  // a test lead is on the N terminal
    // the installation (ohm; rcd.trip as a fraction of the rated residual current)
    {"loop.z", 0.45, 0.001, 1e6, key_kind::number, scenario_loop_z},
    {"loop.r", 0.45, 0, 1e6, key_kind::number, scenario_loop_rl},
    {"loop.l", 0, 0, 10, key_kind::number, scenario_loop_rl},  // H
    {"line.z", 0.30, 0.001, 1e6, key_kind::number, scenario_line_z},
    {"line.r", 0.30, 0, 1e6, key_kind::number, scenario_line_rl},
    {"line.l", 0, 0, 10, key_kind::number, scenario_line_rl},  // H
    {"rcd.trip", 0.7, 0.01, 100, key_kind::number, nullptr},
    {"rcd.ms", 25, 0, 10000, key_kind::number, nullptr},
    // the earth resistance the RCD's fault voltage is measured over: uf = rcd.re x IΔn
    {"rcd.re", 50, 0, 1e6, key_kind::number, nullptr},
    {"earth.ra", 20, 0.001, 1e6, key_kind::number, nullptr},
    // the earth loop by the loop method: its impedance and inductance, the selective
    // electrode's resistance and current (with a clamp), and the fault voltage
    {"earth.za", 20, 0.001, 1e6, key_kind::number, nullptr},
    {"earth.la", 0, 0, 10, key_kind::number, nullptr},  // H
    {"earth.rasel", 20, 0.001, 1e6, key_kind::number, nullptr},
    {"earth.isel", 11.5, 0, 10000, key_kind::number, nullptr},
    {"earth.ufk", 25, 0, 1000, key_kind::number, nullptr},
    {"continuity.r", 0.15, 0, 1e7, key_kind::number, nullptr},
    // R- (the reversed current's reading) apart from R+; below 0 it follows continuity.r
    {"continuity.rm", -1, -1, 1e7, key_kind::number, nullptr},
    {"leads.r", 0.03, 0, 100, key_kind::number, nullptr},  // each test lead
    // the three leads of the loop and line measurements
    {"leads.pe", 0.03, 0, 100, key_kind::number, nullptr},
    {"leads.n", 0.03, 0, 100, key_kind::number, nullptr},
    {"leads.l", 0.03, 0, 100, key_kind::number, nullptr},
    {"insulation.r", 250e6, 1, 1e12, key_kind::number, nullptr},
    {"insulation.uf", 0.05, 0, 100, key_kind::number, nullptr},  // the insulation's capacitance
    {"earth.re", 25, 0.001, 1e6, key_kind::number, nullptr},
    {"earth.rh", 1200, 0.001, 1e6, key_kind::number, nullptr},
    {"earth.rs", 1000, 0.001, 1e6, key_kind::number, nullptr},
    {"clamp.i", 5, 0, 10000, key_kind::number, nullptr},
    {"load.pf", 0.98, 0, 1, key_kind::number, nullptr},
    {"harmonics.u", 3, 0, 100, key_kind::number, nullptr},  // THD of the supply, %
    {"clamp.hz", 50, 0, 1000, key_kind::number, nullptr},  // frequency of the clamp's current
    // a three-phase supply on L, N and PE: the voltage between each two phases (0: the
    // terminals are on the single-phase socket of mains.*) and the order of its phases
    {"phases.u", 0, 0, 1000, key_kind::number, nullptr},
    {"phases.order", 0, 0, 1, key_kind::word, nullptr},  // direct or reverse
    // harmonics 2 to 51 of the voltage (u) and of the clamp current (i), % of the fundamental;
    // while all of a quantity's are 0 it takes the odd harmonics of harmonics.u
    {"harm.u.2", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.3", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.4", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.5", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.6", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.7", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.8", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.9", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.10", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.11", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.12", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.13", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.14", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.15", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.16", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.17", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.18", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.19", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.20", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.21", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.22", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.23", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.24", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.25", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.26", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.27", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.28", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.29", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.30", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.31", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.32", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.33", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.34", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.35", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.36", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.37", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.38", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.39", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.40", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.41", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.42", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.43", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.44", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.45", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.46", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.47", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.48", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.49", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.50", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.u.51", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.2", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.3", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.4", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.5", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.6", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.7", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.8", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.9", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.10", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.11", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.12", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.13", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.14", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.15", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.16", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.17", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.18", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.19", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.20", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.21", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.22", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.23", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.24", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.25", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.26", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.27", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.28", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.29", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.30", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.31", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.32", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.33", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.34", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.35", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.36", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.37", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.38", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.39", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.40", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.41", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.42", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.43", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.44", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.45", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.46", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.47", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.48", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.49", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.50", 0, 0, 1000, key_kind::number, nullptr},
    {"harm.i.51", 0, 0, 1000, key_kind::number, nullptr},
    {"rcdb", 0, 0, 1, key_kind::integer, nullptr},  // the RCD type-B board is fitted
    // error and warning words ORed into the co-processor's next result blocks, till cleared
    {"fault.res_volt.error", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_volt.warning", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_amp.error", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_amp.warning", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_watt.error", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_watt.warning", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_fft.error", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_fft.warning", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_cont.error", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_cont.warning", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_ohm.error", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_ohm.warning", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_mohm.error", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_mohm.warning", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_loop.error", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_loop.warning", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_rcd.error", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_rcd.warning", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_3p.error", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_3p.warning", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_dropout.error", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    {"fault.res_dropout.warning", 0, 0, BITS_MAX, key_kind::bits, nullptr},
    // the measurement co-processor and its link
    {"m16c.silent", 0, 0, 1, key_kind::integer, nullptr},  // answers nothing
    {"m16c.busy", 0, 0, 1, key_kind::integer, scenario_busy},  // never reports idle
    {"link.corrupt", 0, 0, 1, key_kind::integer, nullptr},  // the next check byte is wrong
    // the board supervisor's world
    {"battery.volts", 0, 0, 20, key_kind::number, scenario_r8c},  // 0: follows `battery`
    {"r8c.temp", 25, -40, 150, key_kind::number, scenario_r8c},   // board temperature, °C
    {"r8c.clamp", 0, 0, 255, key_kind::integer, scenario_r8c},    // clamp kind, below 2 none
    {"r8c.remote", 0, 0, 255, key_kind::integer, scenario_r8c},   // remote probe's button
    {"r8c.version", 600, 0, 65535, key_kind::integer, scenario_r8c},
    // the N-PE peak of the last RCD test, in the register's counts (3.157 a volt RMS)
    {"r8c.max_vnpe", 0, 0, 65535, key_kind::integer, scenario_r8c},
    {"r8c.event", 0, 0, 255, key_kind::action, scenario_event},   // interrupt bits raised
};
constexpr int KEY_COUNT = sizeof s_keys / sizeof s_keys[0];

double s_values[KEY_COUNT];

int key_index(const char *name) {
    for (int i = 0; i < KEY_COUNT; i++)
        if (!strcmp(s_keys[i].name, name))
            return i;
    return -1;
}

const key_words *words_of(int k) {
    for (const key_words &w : s_words)
        if (!strcmp(w.name, s_keys[k].name))
            return &w;
    return nullptr;
}

void key_format(int k, double v, char *out, size_t max) {
    if (s_keys[k].kind == key_kind::word)
        snprintf(out, max, "%s", words_of(k)->words[(int)v]);
    else if (s_keys[k].kind == key_kind::bits)
        snprintf(out, max, "0x%llX", (unsigned long long)v);
    else if (s_keys[k].kind == key_kind::number)
        snprintf(out, max, "%.9g", v);
    else
        snprintf(out, max, "%lld", (long long)v);
}

// The value text means for key k: 0, or -1 with the reason in err.
int key_parse(int k, const char *text, double *out, char *err, size_t errmax) {
    const scenario_key &key = s_keys[k];
    if (key.kind == key_kind::word) {
        const key_words *w = words_of(k);
        for (int i = 0; i <= (int)key.max; i++)
            if (!strcmp(text, w->words[i])) {
                *out = i;
                return 0;
            }
        snprintf(err, errmax, "%s takes %s or %s, not '%.32s'", key.name, w->words[0],
                 w->words[1], text);
        return -1;
    }
    char *end = nullptr;
    errno = 0;
    bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    double v = key.kind == key_kind::number ? strtod(text, &end)
                                            : (double)strtoll(text, &end, hex ? 16 : 10);
    if (!*text || *end || errno || !std::isfinite(v)) {
        snprintf(err, errmax, "%s takes %s, not '%.32s'", key.name,
                 key.kind == key_kind::number ? "a number" : "a whole number", text);
        return -1;
    }
    if (v < key.min || v > key.max) {
        char lo[24], hi[24];
        key_format(k, key.min, lo, sizeof lo);
        key_format(k, key.max, hi, sizeof hi);
        snprintf(err, errmax, "%s takes %s to %s, not '%.32s'", key.name, lo, hi, text);
        return -1;
    }
    *out = v;
    return 0;
}

void scenario_path(char *path, size_t max) {
    snprintf(path, max, "%s/%s", state_dir(), STATE_SCENARIO);
}

// The file with every kept key at its default, written whole beside it and put in its place.
int scenario_write_defaults(const char *path) {
    char tmp[4200];
    snprintf(tmp, sizeof tmp, "%s.new", path);
    FILE *f = fopen(tmp, "w");
    if (!f)
        return -1;
    fprintf(f, "# The installation the simulated instrument measures: one \"key value\" a line,\n"
               "# read at every power-on and by the control socket's \"scenario reload\".\n");
    for (int k = 0; k < KEY_COUNT; k++) {
        if (s_keys[k].kind == key_kind::action)
            continue;
        char v[40];
        key_format(k, s_keys[k].def, v, sizeof v);
        fprintf(f, "%s %s\n", s_keys[k].name, v);
    }
    bool ok = fflush(f) == 0 && fsync(fileno(f)) == 0;
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp, path) < 0) {
        unlink(tmp);
        return -1;
    }
    return 0;
}

// One line of the file: 0 taken, 1 a comment or blank, -1 bad (reported).
int scenario_line(char *line, int number) {
    line[strcspn(line, "\r\n")] = '\0';
    char *p = line + strspn(line, " \t");
    if (!*p || *p == '#')
        return 1;
    char name[64], value[64], extra[2];
    char err[160];
    int k = -1;
    int n = sscanf(p, "%63s %63s %1s", name, value, extra);
    if (n != 2)
        snprintf(err, sizeof err, "not \"key value\"");
    else if ((k = key_index(name)) < 0)
        snprintf(err, sizeof err, "no key named '%s'", name);
    else if (s_keys[k].kind == key_kind::action)
        snprintf(err, sizeof err, "%s acts when set and is not kept", name);
    double v;
    if (n == 2 && k >= 0 && s_keys[k].kind != key_kind::action &&
        key_parse(k, value, &v, err, sizeof err) == 0) {
        s_values[k] = v;
        return 0;
    }
    fprintf(stderr, "scenario: line %d skipped: %s\n", number, err);
    return -1;
}

}  // namespace

double scenario_value(const char *key) {
    int k = key_index(key);
    if (k < 0) {  // a model asking for a key the table lacks: a programming error
        fprintf(stderr, "scenario: no key named '%s'\n", key);
        abort();
    }
    return s_values[k];
}

void scenario_put(const char *key, double value) {
    int k = key_index(key);
    if (k < 0) {
        fprintf(stderr, "scenario: no key named '%s'\n", key);
        abort();
    }
    s_values[k] = value;
}

int scenario_set(const char *key, const char *text, char *err, size_t errmax) {
    int k = key_index(key);
    if (k < 0) {
        snprintf(err, errmax, "no key named '%.64s'", key);
        return -1;
    }
    double v;
    if (key_parse(k, text, &v, err, errmax) < 0)
        return -1;
    s_values[k] = v;
    if (s_keys[k].changed)
        s_keys[k].changed();
    return 0;
}

int scenario_get(const char *key, char *out, size_t max) {
    int k = key_index(key);
    if (k < 0)
        return -1;
    key_format(k, s_values[k], out, max);
    return 0;
}

int scenario_load() {
    for (int k = 0; k < KEY_COUNT; k++)
        s_values[k] = s_keys[k].def;
    char path[4096];
    scenario_path(path, sizeof path);
    FILE *f = fopen(path, "r");
    if (!f && errno == ENOENT) {
        if (scenario_write_defaults(path) < 0)
            fprintf(stderr, "scenario: cannot write %s: %s\n", path, strerror(errno));
        return 0;
    }
    if (!f) {
        fprintf(stderr, "scenario: cannot read %s: %s\n", path, strerror(errno));
        return -1;
    }
    int skipped = 0, number = 0;
    char line[256];
    while (fgets(line, sizeof line, f)) {
        number++;
        if (!strchr(line, '\n') && !feof(f)) {  // longer than any line of ours
            fprintf(stderr, "scenario: line %d skipped: too long\n", number);
            skipped++;
            int c;
            while ((c = fgetc(f)) != EOF && c != '\n') {
            }
            continue;
        }
        if (scenario_line(line, number) < 0)
            skipped++;
    }
    fclose(f);
    return skipped;
}

void scenario_changed_all() {
    for (int k = 0; k < KEY_COUNT; k++)
        if (s_keys[k].changed && s_keys[k].kind != key_kind::action)
            s_keys[k].changed();
}
