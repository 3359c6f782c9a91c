// pmc.cpp - the power management controller (0xFFFFFC00).
//
// The clocks are as the first-stage loader leaves them: the 16 MHz main oscillator running,
// PLLA at 16 MHz x 141 / 26 = 86 769 230 Hz, and the master clock taken from PLLA with
// prescaler 0 (MCKR = 0x00000002). The firmware enables the clocks of the peripherals it
// uses; the models record those enables (PCSR, SCSR) but keep counting whether or not a clock
// is on, so a forgotten enable shows in a register check, not as a hang.
//
// Registers: SCER 0x00, SCDR 0x04, SCSR 0x08, PCER 0x10, PCDR 0x14, PCSR 0x18, CKGR_MOR 0x20,
// CKGR_MCFR 0x24, CKGR_PLLAR 0x28, CKGR_PLLBR 0x2C, MCKR 0x30, PCK0-3 0x40-0x4C, IER 0x60,
// IDR 0x64, SR 0x68, IMR 0x6C. Oscillator, PLLs and master clock are always ready and locked.
#include "board_internal.h"
#include "bus.h"

constexpr uint32_t PLLAR_BOOT = (1u << 29) | (140u << 16) | (63u << 8) | 26u;  // x141 / 26
constexpr uint32_t MCFR_BOOT = (1u << 16) | (CLOCK_MAIN_HZ / (CLOCK_SLOW_HZ / 16));
constexpr uint32_t SR_READY = 0x0000000B | 0x00000F00;  // MOSCS, LOCKA, MCKRDY, PCKRDY0-3

static struct {
    uint32_t scsr, pcsr, mor, pllar, pllbr, mckr, imr;
    uint32_t pck[4];
} s_pmc;

uint32_t pmc_clock_of_mckr(uint32_t mckr) {
    static const uint32_t source_hz[4] = {CLOCK_SLOW_HZ, CLOCK_MAIN_HZ, CLOCK_PLLA_HZ, 0};
    uint32_t pres = (mckr >> 2) & 7;
    return pres == 7 ? 0 : source_hz[mckr & 3] >> pres;  // 7 is a reserved prescaler
}

uint32_t pmc_master_clock_hz() { return pmc_clock_of_mckr(s_pmc.mckr); }

static uint32_t pmc_sr() { return SR_READY | ((s_pmc.pllbr >> 16) & 0x7FF ? 4 : 0); }

static void pmc_signal() { aic_set_sys_source(sys_unit::pmc, (pmc_sr() & s_pmc.imr) != 0); }

static uint32_t pmc_read(uint32_t off, int width) {
    if (width == 4) {
        switch (off) {
        case 0x08: return s_pmc.scsr;
        case 0x18: return s_pmc.pcsr;
        case 0x20: return s_pmc.mor;
        case 0x24: return MCFR_BOOT;
        case 0x28: return s_pmc.pllar;
        case 0x2C: return s_pmc.pllbr;
        case 0x30: return s_pmc.mckr;
        case 0x40: case 0x44: case 0x48: case 0x4C: return s_pmc.pck[(off - 0x40) / 4];
        case 0x68: return pmc_sr();
        case 0x6C: return s_pmc.imr;
        }
    }
    bus_bad_access("pmc", "no such readable register", off, width);
    return 0;
}

static void pmc_write(uint32_t off, uint32_t v, int width) {
    if (width == 4) {
        switch (off) {
        case 0x00: s_pmc.scsr |= v; return;
        case 0x04: s_pmc.scsr &= ~v | 1u; return;  // the processor clock cannot be stopped here
        case 0x10: s_pmc.pcsr |= v & ~3u; return;   // sources 0 and 1 are always clocked
        case 0x14: s_pmc.pcsr &= ~v; return;
        case 0x20: s_pmc.mor = v; return;
        case 0x28: s_pmc.pllar = v; return;
        case 0x2C: s_pmc.pllbr = v; pmc_signal(); return;
        case 0x30: s_pmc.mckr = v & 0x31F; return;
        case 0x40: case 0x44: case 0x48: case 0x4C: s_pmc.pck[(off - 0x40) / 4] = v & 0x1F; return;
        case 0x60: s_pmc.imr |= v; pmc_signal(); return;
        case 0x64: s_pmc.imr &= ~v; pmc_signal(); return;
        }
    }
    bus_bad_access("pmc", "no such writable register", off, width);
}

static const bus_model s_pmc_model = {"pmc", 0xFFFFFC00, 0x100, pmc_read, pmc_write};

int pmc_attach() {
    s_pmc = {};
    s_pmc.scsr = 1;  // processor clock
    s_pmc.mor = 0x00004001;  // main oscillator on
    s_pmc.pllar = PLLAR_BOOT;
    s_pmc.mckr = 0x00000002;
    return bus_attach(&s_pmc_model);
}
