// shdwc.cpp - the shutdown controller (0xFFFFFD10).
//
// CR = key 0xA5 with SHDW (bit 0) switches the board's supply off: this power-on ends with
// the reason "power_off" (korvex-sim then waits for the power key). MR (wake-up inputs and the
// real-time-timer wake-up) is kept in the backup domain. Waking up is korvex-sim's "power on";
// the wake-up status register is not modelled.
#include "board_internal.h"
#include "bus.h"

static uint32_t shdwc_read(uint32_t off, int width) {
    if (width == 4 && off == 0x04)
        return backup_get()->shdw_mr;
    bus_bad_access("shdwc", "no such readable register", off, width);
    return 0;
}

static void shdwc_write(uint32_t off, uint32_t v, int width) {
    if (width == 4 && off == 0x04) {
        backup_get()->shdw_mr = v & 0x000100F3;
    } else if (width == 4 && off == 0x00) {
        if ((v >> 24) == 0xA5 && (v & 1))
            board_exit_with(board_exit_reason::power_off, RSTTYP_WAKEUP);
    } else {
        bus_bad_access("shdwc", "no such writable register", off, width);
    }
}

static const bus_model s_shdwc = {"shdwc", 0xFFFFFD10, 0x10, shdwc_read, shdwc_write};

int shdwc_attach() { return bus_attach(&s_shdwc); }
