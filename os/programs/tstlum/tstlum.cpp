// tstlum.cpp - sets the display's luminosity to each number typed on standard input.
//
// Numbers are decimal, separated by anything that is not part of one; a character that starts
// no number is skipped. -1, or the end of the input, ends the run.
#include "drivers/lcd/dev_lcd.h"
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int TSTLUM_EXIT = -1;

static bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The next decimal number of standard input into *value: true, or false at the end of the
// input. A '-' or '+' right before its first digit is its sign.
static bool tstlum_scan(int *value) {
    int sign = 0;
    for (int c = getchar(); c != STREAM_EOF; c = getchar()) {
        if (is_digit(c)) {
            int n = 0;
            for (; is_digit(c); c = getchar())
                if (n < 100000000)
                    n = n * 10 + (c - '0');
            ungetc(c, stdin);
            *value = sign < 0 ? -n : n;
            return true;
        }
        sign = c == '-' ? -1 : 0;
    }
    return false;
}

int tstlum_main(int, char *[]) {
    int fd = open("/dev/lcd0", OPEN_WRITE | OPEN_NONBLOCK);
    if (fd < 0) {
        printf("cannot open /dev/lcd0\r\n");
        return -1;
    }
    int lum = 0;
    if (ioctl(fd, LCD_GET_LUMINOSITY, &lum) < 0) {
        printf("cannot get the LCD luminosity \r\n");
        return -1;
    }
    for (;;) {
        if (!tstlum_scan(&lum) || lum == TSTLUM_EXIT) {
            printf("Exiting tstlum \r\n");
            close(fd);
            return 0;
        }
        if (ioctl(fd, LCD_SET_LUMINOSITY, lum) < 0) {
            printf("cannot Set the LCD luminosity \r\n");
            return -1;
        }
    }
}

}  // namespace korvex
