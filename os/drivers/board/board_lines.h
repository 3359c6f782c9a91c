// board_lines.h - what the board device's files share: register addresses, a line made an
// output and driven, the buzzer and the heartbeat.
#pragma once
#include <cstdint>
#include "drivers/board/dev_board.h"

namespace korvex {

constexpr uint32_t PIOA = 0xFFFFF400, PIOB = 0xFFFFF600, PIOC = 0xFFFFF800;
constexpr uint32_t PIO_PER = 0x00, PIO_OER = 0x10, PIO_ODR = 0x14, PIO_SODR = 0x30,
                   PIO_CODR = 0x34, PIO_ODSR = 0x38, PIO_PDSR = 0x3C, PIO_PUDR = 0x60;
constexpr uint32_t PMC_PCER = 0xFFFFFC10, PMC_MCKR = 0xFFFFFC30;
constexpr int PID_PIOA = 2, PID_PIOB = 3, PID_PIOC = 4, PID_TC2 = 19;

// The line as an output of its port, driven high or low.
void board_line_out(uint32_t port, int line, bool high);

// The buzzer (board_beep.cpp): its alarm and interrupt at load; a beep request (null: -1).
void board_beep_init();
int board_beep_start(const board_beep *beep);
// The heartbeat on PC4, toggled every 100 ms from load on.
void board_heartbeat_start();

}  // namespace korvex
