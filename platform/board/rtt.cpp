// rtt.cpp - the real-time timer (0xFFFFFD20): a 32-bit counter of prescaled slow-clock periods.
//
// The counter lives in the backup record (rtt.bin) as {value, phase} at an anchor: the phase
// is the number of slow-clock periods already counted towards the next increment. Between
// anchors the model computes the counter from the CPU's clock; every register access moves
// the anchor up to now, so the record on disk is never older than the last access. In real
// time the anchor also notes the host's real time, and the next power-on adds the time the
// board was off, as the battery-backed part keeps counting.
//
// Registers: MR 0x00 (RTPRES 0-15, 0 = 65536; ALMIEN 16; RTTINCIEN 17; RTTRST 18 restarts the
// divider and clears the counter), AR 0x04 (alarm when the counter reaches AR + 1), VR 0x08,
// SR 0x0C (ALMS 0, RTTINC 1, cleared by reading). Its interrupt is a system-interrupt unit.
#include "board_internal.h"
#include "bus.h"

constexpr uint32_t MR_ALMIEN = 1u << 16, MR_RTTINCIEN = 1u << 17, MR_RTTRST = 1u << 18;
constexpr uint32_t SR_ALMS = 1, SR_RTTINC = 2;

static uint64_t s_c0;  // slow-clock count of the anchor
static uint32_t s_sr;
static bool s_realtime;
static model_timer s_timer;

static uint32_t prescaler(uint32_t mr) { return (mr & 0xFFFF) ? (mr & 0xFFFF) : 0x10000; }

// Counts `n` slow-clock periods into the record and notes the status they cause.
static void rtt_count(backup_record *b, uint64_t n) {
    uint64_t total = b->rtt_phase + n, pres = prescaler(b->rtt_mr);
    uint64_t inc = total / pres;
    b->rtt_phase = (uint32_t)(total % pres);
    if (!inc)
        return;
    uint32_t to_alarm = b->rtt_ar + 1 - b->rtt_vr;  // increments until the counter is AR + 1
    if (to_alarm != 0 && to_alarm <= inc)
        s_sr |= SR_ALMS;
    s_sr |= SR_RTTINC;
    b->rtt_vr += (uint32_t)inc;
}

static void rtt_update() {
    backup_record *b = backup_get();
    uint64_t c = clock_count_at(cpu_now_ns(), CLOCK_SLOW_HZ);
    rtt_count(b, c - s_c0);
    s_c0 = c;
    if (s_realtime)
        b->anchor_wall_ns = backup_wall_ns();
}

// The interrupt line, and the timer for the next event an enabled interrupt waits for.
static void rtt_signal() {
    backup_record *b = backup_get();
    uint32_t mr = b->rtt_mr;
    bool line = ((s_sr & SR_ALMS) && (mr & MR_ALMIEN)) || ((s_sr & SR_RTTINC) && (mr & MR_RTTINCIEN));
    aic_set_sys_source(sys_unit::rtt, line);
    uint64_t pres = prescaler(mr), incs = 0;
    if ((mr & MR_RTTINCIEN) && !(s_sr & SR_RTTINC))
        incs = 1;
    else if ((mr & MR_ALMIEN) && !(s_sr & SR_ALMS))
        incs = (uint32_t)(b->rtt_ar + 1 - b->rtt_vr) ? (uint32_t)(b->rtt_ar + 1 - b->rtt_vr)
                                                      : 0x100000000ull;
    if (incs)
        model_timer_at(&s_timer, clock_time_of(s_c0 + incs * pres - b->rtt_phase, CLOCK_SLOW_HZ));
    else
        model_timer_stop(&s_timer);
}

static void rtt_timer() {
    rtt_update();
    rtt_signal();
}

void rtt_save() { rtt_update(); }

static uint32_t rtt_read(uint32_t off, int width) {
    if (width != 4 || off > 0x0C) {
        bus_bad_access("rtt", "no such register", off, width);
        return 0;
    }
    rtt_update();
    backup_record *b = backup_get();
    switch (off) {
    case 0x00: return b->rtt_mr;
    case 0x04: return b->rtt_ar;
    case 0x08: return b->rtt_vr;
    default: {
        uint32_t v = s_sr;
        s_sr = 0;
        rtt_signal();
        return v;
    }
    }
}

static void rtt_write(uint32_t off, uint32_t value, int width) {
    if (width != 4 || (off != 0x00 && off != 0x04)) {
        bus_bad_access("rtt", "no such writable register", off, width);
        return;
    }
    rtt_update();
    backup_record *b = backup_get();
    if (off == 0x04) {
        b->rtt_ar = value;
    } else {
        b->rtt_mr = value & ~MR_RTTRST;
        if (value & MR_RTTRST)
            b->rtt_vr = b->rtt_phase = 0;
        else if (b->rtt_phase >= prescaler(value))
            b->rtt_phase = prescaler(value) - 1;  // a shorter divider rolls over next period
    }
    rtt_signal();
}

static const bus_model s_rtt = {"rtt", 0xFFFFFD20, 0x10, rtt_read, rtt_write};

int rtt_attach() {
    s_realtime = board_get_config()->realtime;
    s_sr = 0;
    model_timer_init(&s_timer, rtt_timer);
    s_c0 = clock_count_at(cpu_now_ns(), CLOCK_SLOW_HZ);
    rtt_count(backup_get(), backup_off_periods());  // the battery kept it counting
    rtt_update();
    rtt_signal();
    return bus_attach(&s_rtt);
}
