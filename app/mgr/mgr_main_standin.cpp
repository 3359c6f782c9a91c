// mgr_main_standin.cpp - the main screens of the rotary positions while their families are not
// built: the toolkit's placeholder, which also keeps the voltage monitoring running, as every
// main screen does, so that the status bar shows the live frequency.
//
// At the initialisation event the rows of the positions' main screens that still hold the
// toolkit's placeholder take this handler; a row a family has replaced is left alone.
#include "gui/gui_placeholder.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_seq.h"

namespace korvex {

// Opening starts monitoring; every tick and readable descriptor steps the sequencing; the
// rest is the placeholder's.
static int main_standin_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                               uint32_t count) {
    mgr_state *s = ctx->state;
    if (code == GUI_OPEN && ctx->modal_mode == GUI_MODAL_NONE) {
        s->seq_state = seq::start_monitor;
        s->restart_monitor = 0;
    } else if (flags == GUI_EV_TICK || flags == GUI_EV_FD) {
        mgr_msr_step(ctx);
    }
    return gui_placeholder_screen(ctx, code, kb, flags, count);
}

void mgr_install_main_standins(gui_screen *table, const int32_t *screens, int count) {
    for (int i = 0; i < count; i++)
        if (table[screens[i]].handler == gui_placeholder_screen)
            table[screens[i]].handler = main_standin_screen;
}

}  // namespace korvex
