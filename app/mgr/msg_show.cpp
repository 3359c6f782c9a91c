// msg_show.cpp - drawing the pending message in the message box, the fallback pictures of a
// missing bitmap, and the debug log's note of the missing path.
#include <cstring>
#include "drivers/board/dev_board.h"
#include "drivers/lcd/dev_lcd.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_start.h"
#include "mgr/msg_pages.h"
#include "ulib/syscalls.h"

namespace korvex {

static const char MSG_FILE_NOT_FOUND[] = "/mnt/share/locale/fnotfound.bmp";
static const char MSG_IE_NOT_FOUND[] = "/mnt/share/locale/iefnfound.bmp";

void msg_refresh_lcd() { ioctl(1, (int)LCD_REFRESH, 0); }

void msg_log_missing_file(mgr_state *s) {
    if (!s->setup_values.debug || s->log_fd < 0)
        return;
    static const char head[] = "\r\nError file :";
    write(s->log_fd, head, (int)sizeof head - 1);
    write(s->log_fd, msg_folder_path, (int)strlen(msg_folder_path));
    write(s->log_fd, "\r\n", 2);
    mgr_log_guard(s);
}

static void msg_draw_fallback(mgr_state *s, const char *path) {
    msg_log_missing_file(s);
    mgr_draw_bmp_centered(path, MSG_BOX_X, MSG_BOX_Y, MSG_BOX_WIDTH, MSG_BOX_HEIGHT);
}

void msg_show_file_not_found(mgr_state *s) { msg_draw_fallback(s, MSG_FILE_NOT_FOUND); }
void msg_show_ie_not_found(mgr_state *s) { msg_draw_fallback(s, MSG_IE_NOT_FOUND); }

// Draws msg_folder_path in the message box, the file-not-found picture when it cannot be
// drawn, and refreshes the LCD.
static void msg_draw_current(mgr_state *s) {
    if (mgr_draw_bmp_centered(msg_folder_path, MSG_BOX_X, MSG_BOX_Y, MSG_BOX_WIDTH,
                              MSG_BOX_HEIGHT) < 0)
        msg_show_file_not_found(s);
    msg_refresh_lcd();
}

int msg_show_pending(gui_ctx *ctx) {
    int16_t code = msg_bitmap_path(ctx, 0);
    if (code == 0)
        return 0;
    board_beep beep{ctx->alarm_hz, (int32_t)ctx->alarm_ms, ctx->click_level};
    ioctl(ctx->board_fd, (int)BOARD_BEEP, &beep);
    if ((uint16_t)code > 40)
        mgr_show_memory_key(ctx->state, MEMORY_KEY_STORE);
    msg_draw_current(ctx->state);
    return 1;
}

int msg_show_info(gui_ctx *ctx) {
    if (msg_bitmap_path(ctx, 1) == 0)
        return 0;
    msg_draw_current(ctx->state);
    return 1;
}

}  // namespace korvex
