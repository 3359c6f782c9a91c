// dev_pwr.h - pwr0: the battery's state of charge from the battery-monitor chip.
//
// Every read brings the charge up to date from the chip's counters and returns the 24-byte
// pwr_status; control requests tell the driver the supply situation, mark the battery full or
// empty, and save the charge in the chip.
#pragma once
#include <cstddef>
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

extern const device_desc dev_pwr0_desc;

#pragma pack(push, 1)
struct pwr_status {
    uint16_t charge;     // 0 to 5800
    uint8_t mode;        // PWR_MODE_*
    uint8_t flag;        // bit 0 of register 'r'
    uint8_t percent;
    uint8_t zero;
    uint16_t capacity;   // register 'g', plus 1 when it equalled 'i'
    uint16_t e, v, c, x, a, in, last_out, out;  // 'e' 'v' 'c' 'x' 'a' '|' '_' '~' as read
};
#pragma pack(pop)
static_assert(sizeof(pwr_status) == 24, "the 24-byte status");
static_assert(offsetof(pwr_status, capacity) == 6, "pwr_status layout");
static_assert(offsetof(pwr_status, out) == 22, "pwr_status layout");

// Supply modes (register 'm' and the status).
constexpr uint8_t PWR_UNKNOWN = 1, PWR_MAINS = 2, PWR_CHARGING = 4, PWR_BATTERY = 8,
                  PWR_ACCEPTED = 16;
constexpr float PWR_FULL = 5800.0f;

constexpr uint32_t PWR_SAVE_CHARGE = 7, PWR_SET_FULL = 8, PWR_MODE_CHARGE = 16,
                   PWR_MODE_MAINS = 17, PWR_SAVE_CHARGE_2 = 18, PWR_SET_EMPTY = 20,
                   PWR_MODE_BATTERY = 21;

}  // namespace korvex
