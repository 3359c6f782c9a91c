// hal.h - what the hardware layer gives the drivers beside the register accesses, for the
// firmware's compile check (tools/arm926-check): declarations only, as platform/board/hal.h.
#pragma once
#include <cstdint>

uint32_t hal_master_clock_hz();            // as PMC_MCKR selects it
uint32_t hal_baud_divisor(uint32_t baud);  // master clock / (16 x baud), rounded; 0 for 0
