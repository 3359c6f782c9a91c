// dev_board.h - the board device: the buzzer, power-off, processor reset, the co-processors'
// reset lines, two indicator outputs, the board identifier, and a heartbeat on PC4. It moves
// no data: read and write always fail.
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

extern const device_desc dev_board_desc;

// The board identifier: PA17 to PA24 as bits 0 to 7.
int dev_board_read_id();

// What BOARD_BEEP's argument points to.
struct board_beep {
    uint32_t frequency;  // Hz
    int32_t duration;    // ms: > 0 that long, 0 until the next beep, < 0 stop now
    uint32_t volume;     // low byte 0 to 4: duty 0, 1/16, 1/8, 1/4, 1/2; others 1/4
};
static_assert(sizeof(board_beep) == 12, "three words");

constexpr uint32_t BOARD_SHUTDOWN = 1, BOARD_RESET = 4, BOARD_BEEP = 8, BOARD_ARG_CHECK = 16,
                   BOARD_PA25_KEEP = 128, BOARD_GET_ID = 256, BOARD_PA25_HIGH = 257,
                   BOARD_PA25_LOW = 258, BOARD_PA25_KEEP_2 = 260, BOARD_PA25_LOW_2 = 264,
                   BOARD_READ_ZERO = 272, BOARD_READ_STORED = 273, BOARD_PA27_HIGH = 513,
                   BOARD_PA27_LOW = 514, BOARD_STANDBY = 8192, BOARD_M16C_HOLD = 0x4000,
                   BOARD_M16C_RESET = 0x4001, BOARD_R8C_RESET = 0x8000,
                   BOARD_R8C_HOLD = 0x8001, BOARD_R8C_RUN = 0x8002;
// Requests the board answers with -1 (they do nothing on this board).
constexpr uint32_t BOARD_POWER_SAVE_ON = 512, BOARD_POWER_SAVE_OFF = 1024,
                   BOARD_POWER_SAVE_TIME = 2048, BOARD_ACTIVITY = 4096;

}  // namespace korvex
