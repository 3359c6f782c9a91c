// tstport.cpp - port output commands written to the gpio device as 4-byte images
// {port letter, pin, bit, value}.
//
//     tstport -t a -n 3 -b 1 -v 1     writes 'a', 3, 1, 1 and prints "setport t:a,p:3,b:1"
// Without arguments it reads command lines from the console after a "$>" prompt until ctrl-x.
// A command names any of -t (port letter), -n (pin: a number, or for port 'r' a character),
// -b (bit) and -v (0 clears, other values set); the fields it does not name keep the values
// of the command before (all 0 before the first). A line, or the joined arguments, holds at
// most 64 characters: the rest is cut.
#include <cstring>
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/format.h"
#include "ulib/helpers.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int TSTPORT_LINE = 64;
constexpr char TSTPORT_END = 0x18;  // ctrl-x
constexpr char TSTPORT_BS = 8, TSTPORT_DEL = 127;

struct gpio_command {
    uint8_t port;   // letter
    uint8_t pin;    // a number, or a character for port 'r'
    uint8_t bit;
    uint8_t value;  // 0 clears, other values set
};
static_assert(sizeof(gpio_command) == 4, "the device's output image");

// Reads a line of at most TSTPORT_LINE characters into line, echoing as it goes: BS and DEL
// erase the last character, CR or LF ends the line. False on ctrl-x or at the end of the input
// (CR LF echoed for ctrl-x).
static bool tstport_read_line(char *line) {
    int len = 0;
    for (;;) {
        char c;
        if (read(0, &c, 1) != 1)
            return false;
        if (c == TSTPORT_END) {
            printf("\r\n");
            return false;
        }
        if (c == '\r' || c == '\n') {
            printf("\r\n");
            line[len] = 0;
            return true;
        }
        if (c == TSTPORT_BS || c == TSTPORT_DEL) {
            if (len > 0) {
                len--;
                printf("\b \b");
            }
        } else if (len < TSTPORT_LINE) {
            line[len++] = c;
            write(1, &c, 1);
        }
    }
}

// One command line: its options into *cmd (which keeps the fields it does not name), the
// image written, the report printed.
static void tstport_do(int gpio, char *line, gpio_command *cmd) {
    option_state st{};
    for (option_state *o = scan_option(&st, line, "tnbv"); o; o = scan_option(&st, nullptr, "tnbv")) {
        if (!o->value)
            continue;
        if (o->letter == 't')
            cmd->port = (uint8_t)o->value[0];
        else if (o->letter == 'n')
            cmd->pin = cmd->port == 'r' ? (uint8_t)o->value[0] : (uint8_t)atoi(o->value);
        else if (o->letter == 'b')
            cmd->bit = (uint8_t)atoi(o->value);
        else
            cmd->value = (uint8_t)atoi(o->value);
    }
    if (lseek(gpio, 0, 0) != 0)
        printf("error: cannot access gpio device\r\n");
    else if (write(gpio, cmd, sizeof *cmd) != (int)sizeof *cmd)
        printf("error: cannot write on gpio device\r\n");
    const gpio_command &c = *cmd;
    const char *verb = c.value ? "setport" : "clrport";
    if (c.port == 'r')
        printf("%s t:%c,p:%c,b:%d\r\n", verb, c.port, c.pin, c.bit);
    else
        printf("%s t:%c,p:%d,b:%d\r\n", verb, c.port, c.pin, c.bit);
}

// The arguments, each followed by a blank, as far as TSTPORT_LINE characters go.
static void tstport_join(int argc, char *argv[], char *line) {
    int len = 0;
    for (int i = 1; i < argc && argv[i]; i++)
        for (const char *p = argv[i];; p++) {
            char c = *p ? *p : ' ';
            if (len < TSTPORT_LINE)
                line[len++] = c;
            if (!*p)
                break;
        }
    line[len] = 0;
}

int tstport_main(int argc, char *argv[]) {
    int gpio = open("/dev/gpio0", OPEN_WRITE);
    if (gpio < 0) {
        printf("error: cannot open gpio device\r\n");
        return -1;
    }
    char line[TSTPORT_LINE + 1];
    gpio_command cmd{};  // kept from one line to the next
    if (argc > 1) {
        tstport_join(argc, argv, line);
        tstport_do(gpio, line, &cmd);
        return 0;
    }
    for (;;) {
        printf("$>");
        if (!tstport_read_line(line))
            return 0;
        tstport_do(gpio, line, &cmd);
    }
}

}  // namespace korvex
