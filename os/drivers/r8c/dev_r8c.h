// dev_r8c.h - r8c: the board supervisor's 79 one-byte registers as a window over the serial
// port linked below it (ttys2). A program seeks to a register and reads or writes bytes; each
// call is one request of the register-window protocol. IRQ0 from the R8C makes the device
// readable until a read covers its interrupt register (2).
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

constexpr int R8C_WINDOW = 79;            // registers 0 to 78
constexpr uint8_t R8C_READ_REQUEST = 'y';  // 'y' index count -> 'y' n and n registers
constexpr uint8_t R8C_WRITE_REQUEST = 'z'; // 'z' index count and count registers
constexpr int R8C_INTERRUPT_REGISTER = 2;
constexpr int R8C_SCRATCH = 80;           // bytes of the buffer replies are discarded into

extern const device_desc dev_r8c_desc;

}  // namespace korvex
