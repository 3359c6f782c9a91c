// termios.cpp - the terminal calls: the serial driver's settings requests, and the speed code
// kept in the control modes.
#include "ulib/termios.h"
#include "ulib/syscalls.h"

namespace korvex {

int tcgetattr(int fd, termios *t) {
    if (!t)
        return -1;
    return ioctl(fd, TTY_GET_ATTR, t) < 0 ? -1 : 0;
}

int tcsetattr(int fd, int action, const termios *t) {
    if (!t || action < 0)
        return -1;
    return ioctl(fd, (int)TTY_SET_ATTR + action, t) < 0 ? -1 : 0;
}

uint32_t cfgetispeed(const termios *t) { return t->c_cflag & TTY_SPEED_MASK; }

uint32_t cfgetospeed(const termios *t) { return t->c_cflag & TTY_SPEED_MASK; }

int cfsetospeed(termios *t, uint32_t code) {
    if (code & ~TTY_SPEED_MASK)
        return -1;
    t->c_cflag = (t->c_cflag & ~TTY_SPEED_MASK) | code;
    return 0;
}

int cfsetispeed(termios *t, uint32_t code) {
    if (code == 0)
        return 0;
    return cfsetospeed(t, code);
}

}  // namespace korvex
