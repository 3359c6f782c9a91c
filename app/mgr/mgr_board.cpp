// mgr_board.cpp - the board lines mgrd drives itself: the R8C's reset line PC1 straight through
// the port controller's registers, and the indicator output (PA25) that the failed-test alarm
// and the charger share through "/dev/board".
//
// The indicator: while the alarm holds the output (board_cmd 260) no charger command reaches
// the board; charger_cmd_sent still follows what the charger asked for, so the tick can hand
// the output back (command 0) once the alarm has released it (264).
#include "bus.h"
#include "drivers/board/dev_board.h"
#include "fs/vfs.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_start.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr uint32_t PMC_PCER = 0xFFFFFC10, PID_PIOC = 4;
constexpr uint32_t PIOC_PER = 0xFFFFF800, PIOC_OER = 0xFFFFF810, PIOC_SODR = 0xFFFFF830,
                   PIOC_CODR = 0xFFFFF834;
constexpr uint32_t PC1 = 1u << 1;

void mgr_r8c_reset_line(int level) {
    hw_write32(PMC_PCER, 1u << PID_PIOC);
    hw_write32(PIOC_PER, PC1);
    hw_write32(PIOC_OER, PC1);
    hw_write32(level ? PIOC_CODR : PIOC_SODR, PC1);
}

void mgr_board_ioctl(uint16_t command) {
    mgr_state *s = mgr_state_ref;
    int fd = open("/dev/board", OPEN_WRITE);
    if (command == INDICATOR_ALARM_ON || command == INDICATOR_ALARM_OFF) {
        if (fd >= 0)
            ioctl(fd, command);
        if (s)
            s->board_cmd = command;
    } else if (s) {
        if (s->board_cmd != INDICATOR_ALARM_ON) {
            if (fd >= 0 && (command == INDICATOR_CHARGER_ON || command == INDICATOR_CHARGER_OFF))
                ioctl(fd, command);
            s->board_cmd = command ? 1 : 0;
        }
        s->charger_cmd_sent = command ? 1 : 0;
    }
    if (fd >= 0)
        close(fd);
}

void mgr_alarm_output(int on) {
    mgr_state *s = mgr_state_ref;
    uint16_t held = s ? s->board_cmd : 0;
    if (on && held != INDICATOR_ALARM_ON)
        mgr_board_ioctl(INDICATOR_ALARM_ON);
    else if (!on && held == INDICATOR_ALARM_ON)
        mgr_board_ioctl(INDICATOR_ALARM_OFF);
}

}  // namespace korvex
