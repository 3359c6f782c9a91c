// bus.h - the controller's peripheral registers as the drivers reach them, at their real
// addresses: the instrument's register accesses, for the firmware's compile check
// (tools/arm926-check). Declarations only, as platform/board/bus.h gives them to the drivers;
// the models' side of the host's register bus is not part of the instrument.
#pragma once
#include <cstdint>

uint32_t hw_read32(uint32_t addr);
uint16_t hw_read16(uint32_t addr);
uint8_t hw_read8(uint32_t addr);
void hw_write32(uint32_t addr, uint32_t value);
void hw_write16(uint32_t addr, uint16_t value);
void hw_write8(uint32_t addr, uint8_t value);
