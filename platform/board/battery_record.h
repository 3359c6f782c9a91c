// battery_record.h - the battery state file battery.bin, which the battery monitor's model maps
// while an image runs (battery.cpp) and korvex-sim changes while the instrument is off: the
// battery and the supply are the board's, not the firmware's, so they are set with no image
// running too, and the next power-on runs on them.
//
// The battery's charge is counted in counter steps, BATTERY_FULL steps a full battery. A change
// of charge that the monitor's counters have not yet shown waits in `pending` (+ inflow,
// - outflow); the model hands it on through the counters as the driver follows (battery.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include "board_link.h"

constexpr uint32_t BATTERY_FULL = 74681;  // 5800 x 5800 x 2.22 / 1000, rounded up
constexpr uint32_t BATTERY_MAGIC = 0x54414252;  // "RBAT"
constexpr int BATTERY_PERSIST_FIRST = 0x5E;  // the registers kept with the battery: 0x5E-0x7F
constexpr int BATTERY_PERSIST_COUNT = 0x80 - BATTERY_PERSIST_FIRST;

struct battery_record {
    uint32_t magic;    // BATTERY_MAGIC; anything else: a new battery, full, no supply
    uint32_t charge;   // counter steps, 0 to BATTERY_FULL
    int32_t pending;   // flow not yet in the counters: + inflow, - outflow
    uint8_t supply;    // 1: the external supply is connected
    uint8_t reserved0[3];
    uint8_t regs[BATTERY_PERSIST_COUNT];  // the monitor's registers 0x5E to 0x7F
    uint8_t reserved[14];
};
static_assert(sizeof(battery_record) == STATE_BATTERY_SIZE, "battery.bin layout");
static_assert(offsetof(battery_record, regs) == 16, "battery.bin layout");

// A record that is not a battery's yet (a new state file) becomes a new, full battery.
inline void battery_record_check(battery_record *b) {
    if (b->magic == BATTERY_MAGIC)
        return;
    *b = battery_record{};
    b->charge = BATTERY_FULL;
    b->magic = BATTERY_MAGIC;
}

// Gives the battery percent (0 to 100) of its charge; the difference waits in pending for the
// counters. Returns 0, or -1 for a percentage out of range (nothing changed).
inline int battery_record_set(battery_record *b, int percent) {
    if (percent < 0 || percent > 100)
        return -1;
    uint32_t to = BATTERY_FULL;
    if (percent == 0)
        to = 0;
    else if (percent < 100)  // the middle of the percent: the driver's charge lands well inside
        to = (uint32_t)((58.0 * percent + 29.0) * 2.22 * 5800.0 / 1000.0 + 0.5);
    b->pending += (int32_t)to - (int32_t)b->charge;
    b->charge = to;
    return 0;
}
