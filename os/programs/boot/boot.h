// boot.h - the flash partition program: erase a partition, copy an image into it and seal it
// with its trailer, or restart the processor from it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvex {

// The last 12 bytes of a partition that holds an image, for the first-stage loader;
// little-endian.
struct boot_trailer {
    uint32_t start;  // offset of the image in the partition
    uint32_t size;   // bytes of the image
    uint16_t crc;    // CRC-16/MODBUS of the image's bytes
    uint16_t mark;   // BOOT_MARK_FORCED or BOOT_MARK_PLAIN
};
static_assert(sizeof(boot_trailer) == 12 && offsetof(boot_trailer, size) == 4 &&
                  offsetof(boot_trailer, crc) == 8 && offsetof(boot_trailer, mark) == 10,
              "the trailer's layout");

constexpr uint16_t BOOT_MARK_FORCED = 0xABCD;  // -f
constexpr uint16_t BOOT_MARK_PLAIN = 0xDCBA;
constexpr int BOOT_BLOCK = 1024;

// Copies standard input to descriptor 1 from `start` on, reads it back to check it, and writes
// the trailer at the end of descriptor 1's device. 0; -1 when the input cannot be read, the
// copy does not read back as it was read, or the trailer does not write.
int boot_write(uint32_t start, uint16_t mark);
// Leaves the flash address of descriptor 0's partition in the boot mailbox and resets the
// processor: returns only on failure, with -1; verbose messages only with verbose.
int boot_restart(int verbose);

}  // namespace korvex
