// mem_alert_screen.cpp - screen 72, the full-screen alert page the battery supervision opens
// with an error pending: the measurement stops, the alarm output is released, the message is
// shown (the low battery by default) and HELP flips between the picture and its help page.
// Any other key goes to the main screen of the switch position.
#include <cstring>
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/mgr_start.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_screens.h"
#include "ulib/strnlen.h"

namespace korvex {

// The shown picture's path ends in ".bmp"; its help page is the same name ending in 'h'.
static void mgr_alert_flip_help(gui_ctx *ctx) {
    size_t n = strnlen(msg_folder_path, MSG_PATH_SIZE);
    if (n == 0 || n >= (size_t)MSG_PATH_SIZE)
        return;
    char &last = msg_folder_path[n - 1];
    last = last == 'p' ? 'h' : 'p';
    if (mgr_draw_bmp_centered(msg_folder_path, MSG_BOX_X, MSG_BOX_Y, MSG_BOX_WIDTH,
                              MSG_BOX_HEIGHT) < 0)
        msg_show_file_not_found(ctx->state);
    msg_refresh_lcd();
}

int mgr_alert_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t, uint32_t) {
    mgr_state *s = ctx->state;
    if (code == GUI_OPEN) {
        s->seq_state = seq::idle;
        mgr_msr_step(ctx);
        mgr_alarm_output(0);
        if (s->error_msg == 0)
            s->error_msg = MSG_LOW_BATTERY;
        s->cur_record->label = -1;
        gui_set_modal(ctx, GUI_MODAL_OVERLAY);
        msg_show_pending(ctx);
        return 0;
    }
    if (code == GUI_KEY_HELP)
        mgr_alert_flip_help(ctx);
    else if ((code >= GUI_KEY_SOFT1 && code <= GUI_KEY_SOFT1 + 3) ||
             (code >= GUI_KEY_OK && code <= GUI_KEY_TEST) || code == GUI_KEY_LIGHT)
        mgr_goto_main_screen(ctx);
    return 0;
}

}  // namespace korvex
