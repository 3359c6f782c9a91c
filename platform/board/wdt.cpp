// wdt.cpp - the watchdog timer (0xFFFFFD40): a 12-bit down counter at 256 Hz (slow clock/128).
//
// MR: WDV 0-11 (the value a restart loads), WDFIEN 12, WDRSTEN 13, WDDIS 15, WDD 16-27.
// CR = key 0xA5 in bits 24-31 with WDRSTT (bit 0) restarts the count; a restart while the
// counter is above WDD is an error (WDERR). The counter underflows WDV counts after the last
// restart (WDUNF). An underflow or an error resets the processor when WDRSTEN is set: this
// power-on ends with the reason "watchdog". Otherwise the flags wait in SR (cleared by reading)
// and raise the system interrupt when WDFIEN is set, and the count starts again.
//
// The first-stage loader leaves the watchdog disabled, and the mode may be written again at
// any time (the firmware turns it on and off as its users ask). Writing the mode restarts the
// count. A model timer is armed for the underflow only while it would do something.
#include "board_internal.h"
#include "bus.h"

constexpr uint32_t WDT_HZ = CLOCK_SLOW_HZ / 128;
constexpr uint32_t MR_WDFIEN = 1u << 12, MR_WDRSTEN = 1u << 13, MR_WDDIS = 1u << 15;
constexpr uint32_t SR_WDUNF = 1, SR_WDERR = 2;
constexpr uint32_t MR_LOADER = 0x3FFF2FFF | MR_WDDIS;

static uint32_t s_mr, s_sr;
static uint64_t s_restart;  // watchdog-clock count of the last restart
static model_timer s_timer;

static uint32_t wdt_wdv() { return s_mr & 0xFFF; }
static uint32_t wdt_wdd() { return (s_mr >> 16) & 0xFFF; }
static bool wdt_enabled() { return !(s_mr & MR_WDDIS); }
static uint64_t wdt_now() { return clock_count_at(cpu_now_ns(), WDT_HZ); }

static void wdt_fault(uint32_t flag) {
    s_sr |= flag;
    if (s_mr & MR_WDRSTEN)
        board_exit_with(board_exit_reason::watchdog, RSTTYP_WATCHDOG);
}

// Notes the underflows since the last restart; each one starts the count again.
static void wdt_update() {
    if (!wdt_enabled())
        return;
    uint64_t now = wdt_now(), wdv = wdt_wdv();
    if (now - s_restart < wdv)
        return;
    s_restart = wdv ? now - (now - s_restart) % wdv : now;
    wdt_fault(SR_WDUNF);
}

static void wdt_signal() {
    aic_set_sys_source(sys_unit::wdt, (s_mr & MR_WDFIEN) && s_sr);
    if (wdt_enabled() && (s_mr & (MR_WDRSTEN | MR_WDFIEN)))
        model_timer_at(&s_timer, clock_time_of(s_restart + wdt_wdv(), WDT_HZ));
    else
        model_timer_stop(&s_timer);
}

static void wdt_timer() {
    wdt_update();
    wdt_signal();
}

static void wdt_restart() {
    wdt_update();
    uint64_t now = wdt_now();
    uint64_t counter = wdt_wdv() - (now - s_restart);
    if (wdt_enabled() && counter > wdt_wdd())
        wdt_fault(SR_WDERR);
    s_restart = now;
}

static uint32_t wdt_read(uint32_t off, int width) {
    if (width == 4 && off == 0x04)
        return s_mr;
    if (width == 4 && off == 0x08) {
        wdt_update();
        uint32_t v = s_sr;
        s_sr = 0;
        wdt_signal();
        return v;
    }
    bus_bad_access("wdt", "no such readable register", off, width);
    return 0;
}

static void wdt_write(uint32_t off, uint32_t v, int width) {
    if (width == 4 && off == 0x00) {
        if ((v >> 24) == 0xA5 && (v & 1))
            wdt_restart();
    } else if (width == 4 && off == 0x04) {
        wdt_update();
        s_mr = v;
        s_restart = wdt_now();
    } else {
        bus_bad_access("wdt", "no such writable register", off, width);
        return;
    }
    wdt_signal();
}

static const bus_model s_wdt = {"wdt", 0xFFFFFD40, 0x10, wdt_read, wdt_write};

int wdt_attach() {
    s_mr = MR_LOADER;
    s_sr = 0;
    s_restart = wdt_now();
    model_timer_init(&s_timer, wdt_timer);
    return bus_attach(&s_wdt);
}
