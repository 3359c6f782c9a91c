// hal_flash.h - the NOR flash as memory, for the flash driver and the firmware's compile check
// (tools/arm926-check): declarations only, as platform/board/hal_flash.h.
#pragma once
#include <cstdint>

// Copies count bytes of flash from bus address addr (inside one chip).
void hal_flash_read(void *dst, uint32_t addr, uint32_t count);
