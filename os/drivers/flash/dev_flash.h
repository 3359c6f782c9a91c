// dev_flash.h - the NOR flash partitions hdb, hdc, hdd and hdf: four block devices over the
// chips of the AMD command set (driver name "am29dlxxxx").
//
// A partition reads like memory (hal_flash_read); a write programs 16-bit words in unlock-bypass
// mode and fails when a word cannot take its value (programming only clears bits: erase first);
// erasing works by sector, by partition or by chip. Positions are byte offsets inside the
// partition and never leave it: a seek before its start fails, one at or past its end stops at
// the end, where reads and writes move nothing.
//
// Each row's device_desc is followed by its partition record; an open names the record in the
// entry's driver word. The driver takes no lock: a write or erase runs in the calling task and
// keeps the chip busy until it returns.
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

// A list of {region start, sector size} pairs ended by a start of 0xFFFFFFFF; a region runs to
// the next pair's start.
struct sector_map_entry {
    uint32_t start;
    uint32_t sector_size;
};

struct flash_geometry {
    const sector_map_entry *map;
    uint32_t words;  // size of the partition in bus words
    uint8_t width;   // bytes per bus word (2)
};

struct hde_partition {
    uint32_t base;   // bus address of the partition
    const flash_geometry *geometry;
};

// A row of the device table: the device, then its partition.
struct hde_row {
    device_desc desc;
    hde_partition partition;
};
extern const hde_row dev_hdb_row;  // 0x10100000, 4 MiB: boot firmware
extern const hde_row dev_hdc_row;  // 0x10500000, 27 MiB: application firmware
extern const hde_row dev_hdd_row;  // 0x30000000, 32 MiB: data image
extern const hde_row dev_hdf_row;  // 0x10000000, 1 MiB: first-stage loader

// Control requests (2 and any other: -1).
constexpr uint32_t HDE_GET_SIZE = 1;      // {uint32_t *}: the partition's size in bytes
constexpr uint32_t HDE_NOTHING = 3;       // does nothing: 0
constexpr uint32_t HDE_SECTOR_SIZE = 4;   // {address, uint32_t *}: sector size there, 0: none
constexpr uint32_t HDE_ERASE_SECTOR = 5;  // {byte offset}: erase the sector holding it
constexpr uint32_t HDE_ERASE_CHIP = 6;    // erase the whole chip holding the partition
constexpr uint32_t HDE_GET_BASE = 7;      // {uint32_t *}: the partition's bus address
constexpr uint32_t HDE_ERASE_ALL = 8;     // erase the partition sector by sector

// What waiting for the chip found (flash_chip.cpp).
enum class flash_status {
    done = 1,
    busy = 2,
    timed_out = 3,       // DQ5: the chip gave up (a bit that cannot be programmed)
    erase_suspended = 4, // DQ2 toggles while DQ6 does not
    mismatch = 7,        // done, but the word reads back otherwise
};

// The chip operations on a partition, word offsets relative to its base (flash_chip.cpp).
void flash_unlock_bypass(const hde_partition *p);
void flash_leave_bypass(const hde_partition *p);
// Programs one word in unlock-bypass mode and waits for it.
flash_status flash_program(const hde_partition *p, uint32_t word, uint16_t value);
flash_status flash_erase_sector(const hde_partition *p, uint32_t offset);
flash_status flash_erase_chip(const hde_partition *p);

}  // namespace korvex
