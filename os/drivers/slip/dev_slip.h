// dev_slip.h - net/slip: SLIP framing (RFC 1055) over a serial port stacked below it. A
// write sends one packet as one frame, a read returns one frame's packet.
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

constexpr uint8_t SLIP_END = 0xC0, SLIP_ESC = 0xDB, SLIP_ESC_END = 0xDC, SLIP_ESC_ESC = 0xDD;
constexpr uint32_t SLIP_FRAME_MAX = 2048;  // the frame buffer; the port takes 2047 per write

extern const device_desc dev_slip_desc;

}  // namespace korvex
