// mgr_alarm_tone.cpp - the continuous alarm tone of a failed result (mgr_mains.h).
#include "drivers/board/dev_board.h"
#include "mgr/mgr_mains.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr int32_t ALARM_REPEAT_DELAY = 100;  // ticks: the screen loop's key repeat

int16_t alarm_tone_on;

void mgr_alarm_tone(gui_ctx *ctx, int on) {
    alarm_tone_on = (int16_t)on;
    if (on != 0 && on != 1)
        return;
    board_beep beep{ctx->alarm_hz, on ? 0 : -1, ctx->click_level};
    ioctl(ctx->board_fd, (int)BOARD_BEEP, &beep);
    ctx->repeat_delay = on ? 0 : ALARM_REPEAT_DELAY;
}

}  // namespace korvex
