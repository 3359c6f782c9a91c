// pio.cpp - the parallel I/O controllers PIO A, B and C (0xFFFFF400, 0xFFFFF600, 0xFFFFF800).
//
// Each port has 32 lines. The controller's side is its registers (PIO or peripheral function,
// output enable, output data, multi-drive, pull-up, change interrupts); the board's side is the
// models that drive lines from outside (pio_drive) and watch them (pio_watch). After every
// change the pin levels are resolved again (board.h gives the order); each line whose level
// changed sets its bit in ISR, which raises the port's interrupt when enabled in IMR (reading
// ISR clears it), and is told to its watchers. The glitch filter and the peripheral A/B
// selection are recorded only: peripherals do not drive pins in this board model.
//
// Registers: PER/PDR/PSR 0x00-0x08, OER/ODR/OSR 0x10-0x18, IFER/IFDR/IFSR 0x20-0x28,
// SODR/CODR/ODSR/PDSR 0x30-0x3C, IER/IDR/IMR/ISR 0x40-0x4C, MDER/MDDR/MDSR 0x50-0x58,
// PUDR/PUER/PUSR 0x60-0x68, ASR/BSR/ABSR 0x70-0x78, OWER/OWDR/OWSR 0xA0-0xA8.
#include <cstdio>
#include <cstdlib>
#include "board_internal.h"
#include "bus.h"

constexpr int PIO_PORTS = 3;

struct pio_port {
    // the controller's registers
    uint32_t psr, osr, ifsr, odsr, imr, isr, mdsr, pusr, absr, owsr;
    // the board's side
    uint32_t drive_low, drive_high;  // lines driven by models
    uint32_t pins;                   // resolved levels
    uint32_t told;                   // levels last told to the watchers
};

struct pio_watcher {
    int port, line;
    pio_watch_fn *fn;
    void *ctx;
};

static pio_port s_port[PIO_PORTS];
static pio_watcher s_watch[PIO_WATCH_MAX];
static int s_watches;

static void pio_check(int port, int line) {
    if (port < 0 || port >= PIO_PORTS || line < 0 || line > 31) {
        fprintf(stderr, "pio: no line P%c%d\n", 'A' + port, line);
        abort();
    }
}

static uint32_t pio_resolve(const pio_port &p) {
    uint32_t out = p.psr & p.osr;
    uint32_t push_pull = out & ~p.mdsr;
    uint32_t open_drain_low = out & p.mdsr & ~p.odsr;
    uint32_t others = ~open_drain_low & ~p.drive_low & (p.drive_high | ~p.pusr);
    return (push_pull & p.odsr) | (~push_pull & others);
}

static void pio_signal(int port) {
    aic_set_source(PID_PIOA + port, (s_port[port].isr & s_port[port].imr) != 0);
}

static void pio_tell(int port, uint32_t changed) {
    pio_port &p = s_port[port];
    while (changed) {
        int line = __builtin_ctz(changed);
        uint32_t bit = 1u << line;
        changed &= ~bit;
        if (((p.pins ^ p.told) & bit) == 0)  // a nested change already told this one
            continue;
        p.told ^= bit;
        bool level = p.pins & bit;
        for (int i = 0; i < s_watches; i++)
            if (s_watch[i].port == port && s_watch[i].line == line)
                s_watch[i].fn(s_watch[i].ctx, port, line, level);
    }
}

// Resolves the pins after a change on either side and reports what moved.
static void pio_settle(int port) {
    pio_port &p = s_port[port];
    uint32_t now = pio_resolve(p);
    uint32_t changed = now ^ p.pins;
    if (!changed)
        return;
    p.pins = now;
    p.isr |= changed;
    pio_signal(port);
    pio_tell(port, changed);
}

bool pio_level(int port, int line) {
    pio_check(port, line);
    return (s_port[port].pins >> line) & 1;
}

bool pio_is_output(int port, int line) {
    pio_check(port, line);
    return (s_port[port].psr & s_port[port].osr) >> line & 1;
}

pio_function pio_get_function(int port, int line) {
    pio_check(port, line);
    const pio_port &p = s_port[port];
    if ((p.psr >> line) & 1)
        return pio_function::pio;
    return (p.absr >> line) & 1 ? pio_function::b : pio_function::a;
}

void pio_drive(int port, int line, pio_pull how) {
    pio_check(port, line);
    pio_port &p = s_port[port];
    uint32_t bit = 1u << line;
    p.drive_low = how == pio_pull::low ? p.drive_low | bit : p.drive_low & ~bit;
    p.drive_high = how == pio_pull::high ? p.drive_high | bit : p.drive_high & ~bit;
    pio_settle(port);
}

int pio_watch(int port, int line, pio_watch_fn *fn, void *ctx) {
    pio_check(port, line);
    if (s_watches == PIO_WATCH_MAX)
        return -1;
    s_watch[s_watches++] = {port, line, fn, ctx};
    return 0;
}

static uint32_t pio_read(int port, uint32_t off, int width) {
    pio_port &p = s_port[port];
    if (width == 4) {
        switch (off) {
        case 0x08: return p.psr;
        case 0x18: return p.osr;
        case 0x28: return p.ifsr;
        case 0x38: return p.odsr;
        case 0x3C: return p.pins;
        case 0x48: return p.imr;
        case 0x4C: {
            uint32_t v = p.isr;
            p.isr = 0;
            pio_signal(port);
            return v;
        }
        case 0x58: return p.mdsr;
        case 0x68: return p.pusr;
        case 0x78: return p.absr;
        case 0xA8: return p.owsr;
        }
    }
    bus_bad_access("pio", "no such readable register", off, width);
    return 0;
}

// The register a write lands in, and how: set bits, clear bits or store.
static bool pio_write_reg(pio_port &p, uint32_t off, uint32_t v) {
    switch (off) {
    case 0x00: p.psr |= v; break;
    case 0x04: p.psr &= ~v; break;
    case 0x10: p.osr |= v; break;
    case 0x14: p.osr &= ~v; break;
    case 0x20: p.ifsr |= v; break;
    case 0x24: p.ifsr &= ~v; break;
    case 0x30: p.odsr |= v; break;
    case 0x34: p.odsr &= ~v; break;
    case 0x38: p.odsr = (p.odsr & ~p.owsr) | (v & p.owsr); break;
    case 0x40: p.imr |= v; break;
    case 0x44: p.imr &= ~v; break;
    case 0x50: p.mdsr |= v; break;
    case 0x54: p.mdsr &= ~v; break;
    case 0x60: p.pusr |= v; break;  // PUSR bit set: pull-up disabled
    case 0x64: p.pusr &= ~v; break;
    case 0x70: p.absr &= ~v; break;
    case 0x74: p.absr |= v; break;
    case 0xA0: p.owsr |= v; break;
    case 0xA4: p.owsr &= ~v; break;
    default: return false;
    }
    return true;
}

static void pio_write(int port, uint32_t off, uint32_t v, int width) {
    if (width != 4 || !pio_write_reg(s_port[port], off, v)) {
        bus_bad_access("pio", "no such writable register", off, width);
        return;
    }
    pio_signal(port);
    pio_settle(port);
}

template <int P> uint32_t pio_read_port(uint32_t off, int width) { return pio_read(P, off, width); }
template <int P> void pio_write_port(uint32_t off, uint32_t v, int width) {
    pio_write(P, off, v, width);
}

static const bus_model s_pio_models[PIO_PORTS] = {
    {"pioa", 0xFFFFF400, 0x200, pio_read_port<PIO_A>, pio_write_port<PIO_A>},
    {"piob", 0xFFFFF600, 0x200, pio_read_port<PIO_B>, pio_write_port<PIO_B>},
    {"pioc", 0xFFFFF800, 0x200, pio_read_port<PIO_C>, pio_write_port<PIO_C>},
};

int pio_attach() {
    s_watches = 0;
    for (int i = 0; i < PIO_PORTS; i++) {
        pio_port &p = s_port[i];
        p = {};
        p.psr = 0xFFFFFFFF;  // every line a PIO input with its pull-up on
        p.pins = p.told = pio_resolve(p);
        if (bus_attach(&s_pio_models[i]) < 0)
            return -1;
    }
    return 0;
}
