// tstsound.cpp - plays tones on the buzzer.
//
//     tstsound -f 1000 -d 200 -l 2 -n 3     three 1000 Hz tones of 200 ms at level 2, 1 s apart
// Defaults: 800 Hz, 500 ms, level 3, one tone. An option's value is the argument after it;
// an option at the end sets -f to 800 or -d to 500 and leaves -l and -n. A first argument
// whose second character is 'h' prints the usage and plays one tone with the defaults.
#include "drivers/board/dev_board.h"
#include "fs/vfs.h"
#include "programs/programs.h"
#include "ulib/format.h"
#include "ulib/stdio.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr uint32_t TSTSOUND_FREQUENCY = 800, TSTSOUND_LEVEL_MAX = 4;
constexpr int32_t TSTSOUND_DURATION = 500;
constexpr long TSTSOUND_PAUSE_US = 1000000;

struct tstsound_options {
    board_beep beep;
    int repeat;
};

static void tstsound_parse(int argc, char *argv[], tstsound_options *o) {
    for (int i = 1; i < argc && argv[i]; i++) {
        if (argv[i][0] != '-')
            continue;
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        switch (argv[i][1]) {
        case 'f':
            o->beep.frequency = value ? (uint32_t)atoi(value) : TSTSOUND_FREQUENCY;
            break;
        case 'd':
            o->beep.duration = value ? atoi(value) : TSTSOUND_DURATION;
            break;
        case 'l':
            if (value) {
                uint32_t level = (uint32_t)atoi(value);
                o->beep.volume = level > TSTSOUND_LEVEL_MAX ? TSTSOUND_LEVEL_MAX : level;
            }
            break;
        case 'n':
            if (value)
                o->repeat = atoi(value);
            break;
        default:
            break;
        }
    }
}

int tstsound_main(int argc, char *argv[]) {
    tstsound_options o{{TSTSOUND_FREQUENCY, TSTSOUND_DURATION, 3}, 1};
    int fd = open("/dev/board", OPEN_WRITE);
    if (fd < 0) {
        printf("error: cannot open board dev\r\n");
        return -1;
    }
    if (argc > 1 && argv[1] && argv[1][0] && argv[1][1] == 'h') {
        printf("tstsound: help\r\n");
        printf("tstsound: -f [frequency Hz] -d [duration ms] -l [level 0..4] -n [repetition]\r\n");
    } else {
        tstsound_parse(argc, argv, &o);
    }
    for (int i = 0; i < o.repeat; i++) {
        ioctl(fd, BOARD_BEEP, &o.beep);
        usleep(TSTSOUND_PAUSE_US);
    }
    printf("tstsound: bye !\r\n");
    return 0;
}

}  // namespace korvex
