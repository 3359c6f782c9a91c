// dev_mem.h - mem: shared-memory zones that programs define over their own buffers, read and
// write by address and watch, so that a read waits until somebody writes the zone; and gpio,
// a 4-byte output image stacked over mem that publishes itself as zone 0xC00.
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

extern const device_desc dev_mem_desc;
extern const device_desc dev_gpio_desc;

constexpr int MEM_ZONES = 31;
constexpr int MEM_ENTRY_BITS = 32;  // entries 0 to 31 can watch and be marked

struct mem_zone {
    int32_t start;       // first address; -1: a free record
    uint32_t size;       // bytes
    uint8_t *buffer;     // the defining program's memory; null: none given yet
    uint32_t watchers;   // bit n: entry n watches the zone
    uint32_t pending;    // bit n: written since entry n last read it
};
extern mem_zone mem_zones[MEM_ZONES];

constexpr uint32_t MEM_WATCH = 1;         // {start}
constexpr uint32_t MEM_UNWATCH = 2;       // {start}
constexpr uint32_t MEM_DEFINE_ZONE = 3;   // {start, size, buffer}
constexpr uint32_t MEM_CLEAR_EVENTS = 4;  // none

constexpr int32_t GPIO_ZONE = 0xC00;
constexpr int GPIO_IMAGE = 4;

}  // namespace korvex
