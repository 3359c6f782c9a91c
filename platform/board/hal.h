// hal.h - what the hardware layer gives the drivers beside the register bus (bus.h).
#pragma once
#include <cstdint>

// The master clock as PMC_MCKR selects it: its source field picks the slow clock (32768 Hz),
// the main clock (16 MHz), PLLA (86 769 230 Hz) or PLLB (not running: 0), shifted right by its
// prescaler field. Reads the register.
uint32_t hal_master_clock_hz();

// The serial baud-rate divisor for `baud`: master clock / (16 x baud), rounded to nearest.
// 0 for a baud rate of 0.
uint32_t hal_baud_divisor(uint32_t baud);
