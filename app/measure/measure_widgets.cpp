// measure_widgets.cpp - the checks the measurement families' idle ticks share.
#include "measure/measure_widgets.h"
#include "gui/gui_screen.h"

namespace korvex {

bool measure_mem_event(gui_ctx *ctx, uint32_t flags) {
    int fd = ctx->state->mem_fd;
    return (flags & GUI_EV_FD) && fd >= 0 && fd < GUI_WATCH_MAX && (ctx->working >> fd & 1);
}

void measure_debug_text(gui_ctx *ctx) {
    if (ctx->state->setup_values.debug)
        gui_set_text(MGR_DEBUG_WIDGET, seq_debug_text);
}

}  // namespace korvex
