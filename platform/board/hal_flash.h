// hal_flash.h - the NOR flash as memory, for the flash driver.
//
// The chips' state files are mapped read-only into the program, at the chips' bus addresses
// (0x10000000 and 0x30000000) in the normal build; in the sanitizer build, whose shadow memory
// covers 0x20000000-0x3fffffff, at 0x10000000 and 0x12000000. Where the windows lie is the
// platform's one definition (flash.cpp): the firmware names flash bytes by bus address and
// reads them with hal_flash_read, which also undoes the inverted storage of the state files
// (storage.h). Programming and erasing go through the command cycles on the register bus.
#pragma once
#include <cstdint>

// Copies count bytes of flash from bus address addr (the range must lie inside one chip; a
// range that does not is reported like an unclaimed bus address). A plain memory copy: no bus
// access, no virtual time. While the chip is busy programming or erasing the copy shows the
// bytes as they are stored so far, not the chip's status.
void hal_flash_read(void *dst, uint32_t addr, uint32_t count);
