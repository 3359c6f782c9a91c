// tc.cpp - the timer/counter block (0xFFFA0000): three 16-bit channels, 0x40 apart.
//
// A channel counts its selected clock (MCK/2, /8, /32, /128 or the 32768 Hz slow clock;
// the external clocks XC0-2 are not wired, so the counter stands) up from 0. With the RC
// trigger (capture mode CPCTRG, or waveform mode WAVSEL 2) it returns to 0 after reaching RC,
// so the period is RC + 1 counts; without it it wraps from 0xFFFF to 0 (COVFS). Compares on
// RA and RB (waveform mode) and RC set CPAS, CPBS and CPCS; CPCSTOP and CPCDIS stop the count
// at RC. Reading SR clears the flags; the channel's interrupt output is SR AND IMR.
//
// The counter is computed from the CPU's clock: {value, clock count} at an anchor, moved up to
// now at every register access, so a polling driver sees it exact. A model timer is armed only
// for the next event an enabled, not yet flagged interrupt waits for; the interrupt then comes
// at the first 1 ms tick at or after the event. Up-down waveforms and captures on TIOA/TIOB
// are not modelled (a mode asking for up-down fails loudly).
//
// Channel registers: CCR 0x00 (CLKEN 0, CLKDIS 1, SWTRG 2), CMR 0x04, CV 0x10, RA 0x14,
// RB 0x18, RC 0x1C, SR 0x20 (flags 0-7, CLKSTA 16), IER 0x24, IDR 0x28, IMR 0x2C.
// Block: BCR 0xC0 (SYNC: a software trigger on every channel), BMR 0xC4.
#include "board_internal.h"
#include "bus.h"

constexpr int TC_CHANNELS = 3;
constexpr uint32_t SR_COVFS = 1u << 0, SR_CPAS = 1u << 2, SR_CPBS = 1u << 3, SR_CPCS = 1u << 4;
constexpr uint32_t SR_CLKSTA = 1u << 16;
constexpr uint32_t SR_FLAGS = 0xFF;
constexpr uint32_t CMR_CPCSTOP = 1u << 6, CMR_CPCDIS = 1u << 7, CMR_CPCTRG = 1u << 14,
                   CMR_WAVE = 1u << 15;

struct tc_channel {
    uint32_t cmr, ra, rb, rc, sr, imr;
    bool clk_on;    // CLKSTA
    bool stopped;   // held at RC by CPCSTOP/CPCDIS until the next trigger
    uint32_t hz;    // selected clock; 0: an external clock, the counter stands
    uint32_t v0;    // counter at the anchor
    uint64_t c0;    // count of the selected clock at the anchor
    model_timer timer;
};

static tc_channel s_ch[TC_CHANNELS];
static uint32_t s_bmr;

static uint32_t tc_clock_hz(uint32_t cmr) {
    uint32_t mck = pmc_master_clock_hz();
    switch (cmr & 7) {
    case 0: return mck / 2;
    case 1: return mck / 8;
    case 2: return mck / 32;
    case 3: return mck / 128;
    case 4: return CLOCK_SLOW_HZ;
    default: return 0;
    }
}

static bool tc_rc_trigger(uint32_t cmr) {
    return (cmr & CMR_WAVE) ? ((cmr >> 13) & 3) == 2 : (cmr & CMR_CPCTRG) != 0;
}

static bool tc_counting(const tc_channel &c) { return c.clk_on && !c.stopped && c.hz; }

// From the anchor: clocks until the counter first returns to 0, and its period after that.
struct tc_geometry {
    uint64_t to_zero, period;
};

static tc_geometry tc_geom(const tc_channel &c) {
    uint32_t rc = c.rc;
    bool trig = tc_rc_trigger(c.cmr);
    if (trig && c.v0 <= rc)
        return {rc + 1ull - c.v0, rc + 1ull};
    return {0x10000ull - c.v0, trig ? rc + 1ull : 0x10000ull};
}

// Clocks after the anchor at which the counter first reaches x; 0 when it never does.
static uint64_t tc_first(const tc_channel &c, const tc_geometry &g, uint32_t x) {
    if (x > c.v0 && x - c.v0 < g.to_zero)
        return x - c.v0;
    return x < g.period ? g.to_zero + x : 0;
}

// Clocks after the anchor of the first wrap from 0xFFFF to 0; 0 when none comes.
static uint64_t tc_first_overflow(const tc_channel &c, const tc_geometry &g) {
    return !tc_rc_trigger(c.cmr) || c.v0 > c.rc ? g.to_zero : 0;
}

static bool tc_within(uint64_t k, uint64_t n) { return k && k <= n; }

// Counts n clocks (n >= 1) from the anchor: the flags they set and the value they leave.
static void tc_advance(tc_channel &c, uint64_t n) {
    tc_geometry g = tc_geom(c);
    bool wave = c.cmr & CMR_WAVE;
    uint64_t at_rc = tc_first(c, g, c.rc);
    bool stop = wave && (c.cmr & (CMR_CPCSTOP | CMR_CPCDIS)) && tc_within(at_rc, n);
    if (stop)
        n = at_rc;
    if (tc_within(at_rc, n))
        c.sr |= SR_CPCS;
    if (wave && tc_within(tc_first(c, g, c.ra), n))
        c.sr |= SR_CPAS;
    if (wave && tc_within(tc_first(c, g, c.rb), n))
        c.sr |= SR_CPBS;
    if (tc_within(tc_first_overflow(c, g), n))
        c.sr |= SR_COVFS;
    c.v0 = (uint32_t)(n < g.to_zero ? c.v0 + n : (n - g.to_zero) % g.period);
    if (stop) {
        c.stopped = true;
        if (c.cmr & CMR_CPCDIS)
            c.clk_on = false;
    }
}

static void tc_update(tc_channel &c) {
    if (!tc_counting(c))
        return;
    uint64_t now = clock_count_at(cpu_now_ns(), c.hz);
    if (now > c.c0)
        tc_advance(c, now - c.c0);
    c.c0 = now;
}

static void tc_reanchor(tc_channel &c) { c.c0 = clock_count_at(cpu_now_ns(), c.hz); }

// The interrupt output, and the timer for the next event an enabled interrupt waits for.
static void tc_signal(int i) {
    tc_channel &c = s_ch[i];
    aic_set_source(PID_TC0 + i, (c.sr & c.imr & SR_FLAGS) != 0);
    uint32_t want = c.imr & ~c.sr & (SR_COVFS | SR_CPAS | SR_CPBS | SR_CPCS);
    uint64_t next = 0;
    if (want && tc_counting(c)) {
        tc_geometry g = tc_geom(c);
        bool wave = c.cmr & CMR_WAVE;
        uint64_t k[4] = {
            (want & SR_CPCS) ? tc_first(c, g, c.rc) : 0,
            (want & SR_CPAS) && wave ? tc_first(c, g, c.ra) : 0,
            (want & SR_CPBS) && wave ? tc_first(c, g, c.rb) : 0,
            (want & SR_COVFS) ? tc_first_overflow(c, g) : 0,
        };
        for (uint64_t x : k)
            if (x && (!next || x < next))
                next = x;
    }
    if (next)
        model_timer_at(&c.timer, clock_time_of(c.c0 + next, c.hz));
    else
        model_timer_stop(&c.timer);
}

template <int I> void tc_timer() {
    tc_update(s_ch[I]);
    tc_signal(I);
}

static void tc_trigger(tc_channel &c) {
    if (!c.clk_on)
        return;
    c.v0 = 0;
    c.stopped = false;
    tc_reanchor(c);
}

static void tc_control(tc_channel &c, uint32_t v) {
    if (v & 2) {
        c.clk_on = false;
    } else if ((v & 1) && !c.clk_on) {
        c.clk_on = true;
        tc_reanchor(c);
    }
    if (v & 4)
        tc_trigger(c);
}

static bool tc_write_channel(int i, uint32_t reg, uint32_t v) {
    tc_channel &c = s_ch[i];
    switch (reg) {
    case 0x00: tc_control(c, v); break;
    case 0x04:
        if ((v & CMR_WAVE) && ((v >> 13) & 1)) {
            bus_bad_access("tc", "up-down waveform not modelled", (uint32_t)i * 0x40 + reg, 4);
            return true;
        }
        c.cmr = v;
        c.hz = tc_clock_hz(v);
        tc_reanchor(c);
        break;
    case 0x14: c.ra = v & 0xFFFF; break;
    case 0x18: c.rb = v & 0xFFFF; break;
    case 0x1C: c.rc = v & 0xFFFF; break;
    case 0x24: c.imr |= v & SR_FLAGS; break;
    case 0x28: c.imr &= ~v; break;
    default: return false;
    }
    tc_signal(i);
    return true;
}

static uint32_t tc_read(uint32_t off, int width) {
    int i = (int)(off / 0x40);
    if (width == 4 && i < TC_CHANNELS) {
        tc_channel &c = s_ch[i];
        tc_update(c);
        switch (off % 0x40) {
        case 0x04: return c.cmr;
        case 0x10: return c.v0;
        case 0x14: return c.ra;
        case 0x18: return c.rb;
        case 0x1C: return c.rc;
        case 0x20: {
            uint32_t v = c.sr | (c.clk_on ? SR_CLKSTA : 0);
            c.sr &= ~SR_FLAGS;
            tc_signal(i);
            return v;
        }
        case 0x2C: return c.imr;
        }
    } else if (width == 4 && off == 0xC4) {
        return s_bmr;
    }
    bus_bad_access("tc", "no such readable register", off, width);
    return 0;
}

static void tc_write(uint32_t off, uint32_t v, int width) {
    int i = (int)(off / 0x40);
    if (width == 4 && i < TC_CHANNELS) {
        tc_update(s_ch[i]);
        if (tc_write_channel(i, off % 0x40, v))
            return;
    } else if (width == 4 && off == 0xC0) {
        for (int k = 0; k < TC_CHANNELS; k++) {
            tc_update(s_ch[k]);
            if (v & 1)
                tc_trigger(s_ch[k]);
            tc_signal(k);
        }
        return;
    } else if (width == 4 && off == 0xC4) {
        s_bmr = v;
        return;
    }
    bus_bad_access("tc", "no such writable register", off, width);
}

bool tc_waveform(int i, uint32_t *hz, uint32_t *period, uint32_t *ra) {
    if (i < 0 || i >= TC_CHANNELS)
        return false;
    const tc_channel &c = s_ch[i];
    *hz = c.hz;
    *period = tc_rc_trigger(c.cmr) ? c.rc + 1 : 0x10000;
    *ra = c.ra;
    return tc_counting(c) && (c.cmr & CMR_WAVE);
}

static const bus_model s_tc = {"tc", 0xFFFA0000, 0x100, tc_read, tc_write};

int tc_attach() {
    static void (*const timers[TC_CHANNELS])() = {tc_timer<0>, tc_timer<1>, tc_timer<2>};
    s_bmr = 0;
    for (int i = 0; i < TC_CHANNELS; i++) {
        model_timer keep = s_ch[i].timer;  // its alarm may still be linked from an earlier init
        s_ch[i] = {};
        s_ch[i].timer = keep;
        model_timer_init(&s_ch[i].timer, timers[i]);
    }
    return bus_attach(&s_tc);
}
