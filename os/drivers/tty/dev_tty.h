// dev_tty.h - the serial terminal devices: ttys0 (USART0, the console line), ttys1 (USART1,
// the measurement co-processor's link), ttys2 (USART2, the board supervisor's link) and
// ttydbgu (the debug unit): the terminal settings record, the speed codes and the control
// requests.
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

// The terminal settings record as programs exchange it (TTY_GET_ATTR, TTY_SET_ATTR). The
// driver uses the speed code in the control modes and the read timer; it keeps every other
// field as given. The line is always 8 data bits, no parity, 1 stop bit.
struct termios {
    uint32_t c_iflag;  // input modes
    uint32_t c_oflag;  // output modes
    uint32_t c_cflag;  // control modes; bits 0x100F hold the speed code
    uint32_t c_lflag;  // local modes
    uint8_t c_cc[20];  // control characters
};
static_assert(sizeof(termios) == 36, "the terminal settings record");

// Mode bits (the values of the standard library's termios).
constexpr uint32_t TTY_IGNBRK = 0x1, TTY_BRKINT = 0x2, TTY_PARMRK = 0x8, TTY_ISTRIP = 0x20,
                   TTY_INLCR = 0x40, TTY_IGNCR = 0x80, TTY_ICRNL = 0x100, TTY_IXON = 0x400,
                   TTY_IXOFF = 0x1000;
constexpr uint32_t TTY_OPOST = 0x1;
constexpr uint32_t TTY_CSIZE = 0x30, TTY_CS8 = 0x30, TTY_PARENB = 0x100;
constexpr uint32_t TTY_ISIG = 0x1, TTY_ICANON = 0x2, TTY_ECHO = 0x8, TTY_ECHONL = 0x40,
                   TTY_IEXTEN = 0x8000;
constexpr uint32_t TTY_SPEED_MASK = 0x100F;
constexpr int TTY_VTIME = 5;  // control character: the read timer in tenths of a second
constexpr int TTY_VMIN = 6;   // control character: the minimum count

// Speed codes and their rates, searched in order.
struct tty_speed_code {
    uint32_t code;
    uint32_t rate;  // bit/s
};
constexpr int TTY_SPEED_CODES = 21;
extern const tty_speed_code tty_speed_codes[TTY_SPEED_CODES];

// Control requests of the USART ports (args: the address of the argument words).
constexpr uint32_t TTY_GET_ATTR = 0x5401;      // {termios*}
constexpr uint32_t TTY_SET_ATTR = 0x5402;      // {termios*}; 0, 1 and 2 mean the same
constexpr uint32_t TTY_FLUSH = 0x540B;         // none: discard all received data
constexpr uint32_t TTY_SET_SPEED = 0x541F;     // {rate in bit/s}
constexpr uint32_t TTY_HW_HANDSHAKE = 4;       // none: RTS/CTS handshaking
// ttys1 only
constexpr uint32_t TTY_RX_RESET = 8;           // none: send without pacing, take the reading side
constexpr uint32_t TTY_RX_ARM = 16;            // none: paced sending again
constexpr uint32_t TTY_GET_LINES = 0x5415;     // {uint32_t*}: the control-line word
// ttys1: drive the M16C's lines by the word (bit 0 boot line low, bit 1 reset, bit 2 mode
// line high); ttys2: pulse the R8C's reset line, the argument ignored.
constexpr uint32_t TTY_SET_LINES = 0x5418;

constexpr int TTY_WRITE_MAX = 2047;  // bytes one write takes

extern const device_desc dev_ttys0_desc;
extern const device_desc dev_ttys1_desc;
extern const device_desc dev_ttys2_desc;
extern const device_desc dev_ttydbgu_desc;

}  // namespace korvex
