// battery.cpp - the battery monitor on the external bus (chip select NCS6): its command port
// at 0x70000004 and data port at 0x70000006, its registers, and the battery and supply it
// watches.
//
// Bus protocol. Writing a register: the byte goes to the data port, then the register's
// character with bit 7 set to the command port. Reading one: its character with bit 7 clear
// to the command port; the chip is busy (command port bit 2) for BATTERY_CONVERT_NS, after
// which the data port holds the value. The command port reads as the board's status: bit 2
// the chip busy; bits 0-1 the power source, as the charger reports it: 0 external supply and
// the battery charging, 2 external supply and the charge complete (a full battery), 1 no
// external supply. An absent chip leaves the bus floating: every read is 0xFF, so it looks
// busy for ever.
//
// Registers (128, named by characters; a 16-bit value has its low byte at the character and
// its high byte at the next one). The chip counts the charge that flows into the battery in
// '|' (and in 'v') and the charge that flows out in '~' (and in 'x'), 16-bit counters that
// wrap; the driver keeps its own copies of the last values it used in 'a', '_', 'e' and 'c'.
// Writing the counting setup 't' restarts counters: 22 (on battery) the inflow counters,
// 13 (external supply) the outflow counters, 31 (initialisation) all four. Every other
// register is plain storage for the driver ('k' saved charge, 'm' mode, 'g', 'i', '^', 'n',
// 'o', 'r', 'u'). The battery powers the chip, so its registers survive the instrument's
// power-off: registers 0x5E to 0x7F, which hold all of these, live in the battery state file
// with the battery's charge and the supply; the rest are cleared at each power-on.
//
// Charge. The battery's charge is counted in counter steps: BATTERY_FULL steps are a full
// battery, the driver's 5800 (one step is 1000 / 2.22 / 5800 of its units). battery_set moves
// the charge, and the difference flows through the counters. A counter may advance only as far
// as the driver can follow from its last copy without mistaking a wrap (the driver takes a
// wrap for one only within 500 steps past it, and checks the outflow pair only when the inflow
// pair has not wrapped), so a large change waits in `pending` and flows on after each of the
// driver's updates (when it rewrites 'a' or '_'). Flow the driver had not yet taken when a
// setup write restarts its counter goes back to `pending`, so the driver's charge keeps
// following the battery's. The charge does not change by itself over time.
#include <cstring>
#include <sys/mman.h>
#include "board_internal.h"
#include "battery_record.h"
#include "bus.h"
#include "coproc.h"
#include "outside.h"

constexpr uint64_t BATTERY_CONVERT_NS = 10000;
constexpr uint8_t STATUS_CHARGING = 0, STATUS_NO_SUPPLY = 1, STATUS_COMPLETE = 2;
constexpr uint8_t STATUS_BUSY = 1u << 2;
constexpr int PERSIST_FIRST = BATTERY_PERSIST_FIRST;
constexpr int GLITCH_MAX = 8;
constexpr int WRAP_SLACK = 499;  // the driver takes a counter at or below this for wrapped
constexpr uint32_t WRAP_LAST = 65000;  // ... when its last copy is above this

// battery.bin (battery_record.h), mapped shared: every store reaches the file at once.
static struct {
    battery_record *rec;
    uint8_t volatile_regs[PERSIST_FIRST];
    bool present;
    uint8_t data_in, data_out;  // the data port's two directions
    uint64_t busy_until;
    struct {
        uint8_t reg, n, at;
        uint8_t values[GLITCH_MAX];
    } glitch;
} s_bat;

static uint8_t *bat_reg(int r) {
    r &= 0x7F;
    return r >= PERSIST_FIRST ? &s_bat.rec->regs[r - PERSIST_FIRST] : &s_bat.volatile_regs[r];
}

static uint32_t get16(char r) { return *bat_reg(r) | (uint32_t)*bat_reg(r + 1) << 8; }

static void set16(char r, uint32_t v) {
    *bat_reg(r) = (uint8_t)v;
    *bat_reg(r + 1) = (uint8_t)(v >> 8);
}

// A counter pair as the driver reads it: current value, its last copy, and the other pair.
struct bat_pair {
    char cur, last, mirror;
};
constexpr bat_pair PAIR_IN = {'|', 'a', 'v'}, PAIR_OUT = {'~', '_', 'x'};

static bool pair_wrapped(const bat_pair &p) {
    return get16(p.cur) <= WRAP_SLACK && get16(p.last) > WRAP_LAST;
}

// The steps the driver will take from the pair at its next update.
static int32_t pair_flow(const bat_pair &p) {
    int32_t cur = (int32_t)get16(p.cur), last = (int32_t)get16(p.last);
    return pair_wrapped(p) ? cur + 65536 - last : cur - last;
}

// Moves up to `want` steps into the pair; returns how many it took.
static int32_t pair_advance(const bat_pair &p, const bat_pair &other, int32_t want) {
    int32_t last = (int32_t)get16(p.last);
    bool may_wrap = last > (int32_t)WRAP_LAST && !pair_wrapped(other);
    int32_t most = (may_wrap ? 65536 + WRAP_SLACK : 65535) - last;
    int32_t room = most - pair_flow(p);
    int32_t n = want < room ? want : room;
    if (n <= 0)
        return 0;
    set16(p.cur, (get16(p.cur) + (uint32_t)n) & 0xFFFF);
    set16(p.mirror, (get16(p.mirror) + (uint32_t)n) & 0xFFFF);
    return n;
}

static void bat_release() {
    battery_record *b = s_bat.rec;
    if (b->pending > 0)
        b->pending -= pair_advance(PAIR_IN, PAIR_OUT, b->pending);
    else if (b->pending < 0)
        b->pending += pair_advance(PAIR_OUT, PAIR_IN, -b->pending);
}

// Restarts a pair's counters; what the driver had not taken flows again.
static void pair_restart(const bat_pair &p, int sign) {
    s_bat.rec->pending += sign * pair_flow(p);
    set16(p.cur, 0);
    set16(p.mirror, 0);
}

static void bat_store(uint8_t r, uint8_t v) {
    *bat_reg(r) = v;
    if (r == 't') {
        if (v == 22 || v == 31)
            pair_restart(PAIR_IN, +1);
        if (v == 13 || v == 31)
            pair_restart(PAIR_OUT, -1);
    } else if (r == 'a' + 1 || r == '_' + 1) {
        bat_release();  // the driver has taken a reading: more may flow
    }
}

static uint8_t bat_fetch(uint8_t r) {
    auto &g = s_bat.glitch;
    if (g.at < g.n && g.reg == r)
        return g.values[g.at++];
    return *bat_reg(r);
}

// The power source's two bits: the charger charges while the battery is not full.
static uint8_t bat_source() {
    const battery_record *b = s_bat.rec;
    if (!b->supply)
        return STATUS_NO_SUPPLY;
    return b->charge >= BATTERY_FULL ? STATUS_COMPLETE : STATUS_CHARGING;
}

static uint8_t bat_status() {
    uint8_t s = bat_source();
    return cpu_now_ns() < s_bat.busy_until ? s | STATUS_BUSY : s;
}

static void bat_command(uint8_t v) {
    if (v & 0x80) {
        bat_store(v & 0x7F, s_bat.data_in);
        return;
    }
    s_bat.data_out = bat_fetch(v);
    s_bat.busy_until = cpu_now_ns() + BATTERY_CONVERT_NS;
}

static uint32_t battery_read(uint32_t off, int width) {
    if (width != 1 || (off != 0 && off != 2)) {
        bus_bad_access("battery", "no such register", off, width);
        return 0;
    }
    if (!s_bat.present)
        return 0xFF;
    if (off == 0)
        return bat_status();
    return cpu_now_ns() < s_bat.busy_until ? 0xFF : s_bat.data_out;
}

static void battery_write(uint32_t off, uint32_t v, int width) {
    if (width != 1 || (off != 0 && off != 2)) {
        bus_bad_access("battery", "no such register", off, width);
        return;
    }
    if (!s_bat.present)
        return;
    if (off == 0)
        bat_command((uint8_t)v);
    else
        s_bat.data_in = (uint8_t)v;
}

// ---------------------------------------------------------------- the world's side
void supply_set(bool on) { s_bat.rec->supply = on; }
bool supply_is_on() { return s_bat.rec->supply; }

int battery_set(int percent) {
    if (battery_record_set(s_bat.rec, percent) < 0)
        return -1;
    bat_release();
    r8c_world_apply();  // the board supervisor measures the same battery
    return 0;
}

int battery_get() { return (int)((uint64_t)s_bat.rec->charge * 100 / BATTERY_FULL); }

void battery_set_present(bool present) { s_bat.present = present; }

void battery_glitch(char reg, const uint8_t *values, int n) {
    auto &g = s_bat.glitch;
    g.reg = (uint8_t)reg & 0x7F;
    g.n = (uint8_t)(n < 0 ? 0 : n > GLITCH_MAX ? GLITCH_MAX : n);
    g.at = 0;
    memcpy(g.values, values, g.n);
}

uint8_t battery_register(char reg) { return *bat_reg(reg); }
void battery_register_set(char reg, uint8_t value) { *bat_reg(reg) = value; }

static const bus_model s_battery = {"battery", 0x70000004, 4, battery_read, battery_write};

int battery_attach() {
    if (s_bat.rec)
        munmap(s_bat.rec, sizeof *s_bat.rec);
    s_bat.rec = (battery_record *)state_map(STATE_BATTERY, sizeof(battery_record), 0, nullptr,
                                            true, nullptr);
    if (!s_bat.rec)
        return -1;
    battery_record_check(s_bat.rec);
    memset(s_bat.volatile_regs, 0, sizeof s_bat.volatile_regs);
    s_bat.present = true;
    s_bat.data_in = s_bat.data_out = 0;
    s_bat.busy_until = 0;
    s_bat.glitch = {};
    bat_release();
    return bus_attach(&s_battery);
}
