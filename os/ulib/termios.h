// termios.h - the standard library's terminal calls over the serial driver's settings record.
//
// The record is the driver's (drivers/tty/dev_tty.h): four mode words, the speed code in the
// control word's bits 0x100F, and 20 control characters. tcgetattr and tcsetattr are the
// driver's TTY_GET_ATTR and TTY_SET_ATTR requests; the speed functions work on the record
// alone. There is one speed field: both speeds read it, and setting either one replaces it.
#pragma once
#include <cstdint>
#include "drivers/tty/dev_tty.h"

namespace korvex {

constexpr int TCSANOW = 0;    // tcsetattr: apply at once (the only action the driver serves)

// Copies the line's settings into *t. 0, or -1 (no terminal, a null record).
int tcgetattr(int fd, termios *t);
// Applies and stores *t on the line; action 0 only (1 and 2 give -1). 0, or -1.
int tcsetattr(int fd, int action, const termios *t);

// The speed code of the record.
uint32_t cfgetispeed(const termios *t);
uint32_t cfgetospeed(const termios *t);
// Sets the speed code: 0, or -1 for a code with bits outside 0x100F (nothing changes). The
// input speed's code 0 means "as the output speed" and leaves the field as it is.
int cfsetispeed(termios *t, uint32_t code);
int cfsetospeed(termios *t, uint32_t code);

}  // namespace korvex
