// gpbr.cpp - the general-purpose backup registers GPBR0-3 (0xFFFFFD50): four words of the
// battery-backed domain, kept in the backup record (rtt.bin) across restarts and power-off.
#include "board_internal.h"
#include "bus.h"

static uint32_t gpbr_read(uint32_t off, int width) {
    if (width != 4 || (off & 3)) {
        bus_bad_access("gpbr", "only whole registers", off, width);
        return 0;
    }
    return backup_get()->gpbr[off / 4];
}

static void gpbr_write(uint32_t off, uint32_t value, int width) {
    if (width != 4 || (off & 3)) {
        bus_bad_access("gpbr", "only whole registers", off, width);
        return;
    }
    backup_get()->gpbr[off / 4] = value;
}

static const bus_model s_gpbr = {"gpbr", 0xFFFFFD50, 0x10, gpbr_read, gpbr_write};

int gpbr_attach() { return bus_attach(&s_gpbr); }
