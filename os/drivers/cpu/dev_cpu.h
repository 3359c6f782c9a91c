// dev_cpu.h - cpu: the watchdog and the boot mailbox.
//
// The device moves no data: reads and writes fail and it is never ready. Its control
// requests restart, arm and disarm the watchdog and leave a boot value for the first-stage
// loader in the internal SRAM mailbox, where the loader finds it after the next restart. The
// driver keeps no state: the watchdog stays as the last mode write left it.
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

extern const device_desc dev_cpu_desc;

// Control requests.
constexpr uint32_t CPU_SET_BOOT = 3;  // {value}: mailbox := {marker, value}
constexpr uint32_t CPU_WDT_KICK = 4;  // the watchdog count restarts
constexpr uint32_t CPU_WDT_ON = 5;    // {t}: period t in 1/256 s (1 to 4095), reset on underflow
constexpr uint32_t CPU_WDT_OFF = 6;   // the watchdog disabled

// The boot mailbox in internal SRAM: the marker, then the boot value.
constexpr uint32_t CPU_MAILBOX = 0x00327000;
constexpr uint32_t CPU_MAILBOX_MARKER = 0xAABBCCDD;

// The watchdog mode word CPU_WDT_ON writes for period t: t as counter and as delta value,
// reset on underflow. A t above 4095 is held at 4095, the longest period the counter has,
// rather than cut to its low 12 bits (which could give a far shorter period, or 0).
constexpr uint32_t cpu_wdt_mode(uint32_t t) {
    uint32_t v = t > 0xFFF ? 0xFFF : t;
    return v | v << 16 | 0x2000;
}

}  // namespace korvex
