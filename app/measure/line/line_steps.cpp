// line_steps.cpp - the steps the line position's screens share.
#include "measure/line/line_steps.h"
#include "gui/gui_screen.h"
#include "measure/line/drop_result.h"
#include "measure/line/line_monitor.h"
#include "measure/line/line_result.h"
#include "measure/loop/loop_pretest.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_seq.h"
#include "mgr/sbar.h"

namespace korvex {

namespace {

// Holds the steps the line screens share: recognising the shared-memory descriptor event, opening
// the error page with a return screen, and switching to the voltage-drop screens. It also holds
// the TEST press and release checks, and re-sends the L/N code to the board supervisor's
// monitoring mode (193) only when the code changed.
constexpr uint8_t MASK_MONITOR = 193;

}  // namespace

bool line_mem_readable(const gui_ctx *ctx, uint32_t flags) {
    int fd = ctx->state->mem_fd;
    // fd is range-checked before it indexes the working bit mask, so the shift stays within the
    // watched descriptors.
    return flags == GUI_EV_FD && fd >= 0 && fd < GUI_WATCH_MAX && (ctx->working >> fd & 1);
}

void line_error_page(gui_ctx *ctx, int32_t back) {
    gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY);
    ctx->return_screen = back;
}

void line_to_drop(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (!s->drop_option)
        return;
    s->setup_values.zidv_toggle = 1;
    mgr_goto_screen(ctx, SCREEN_DROP_MAIN);
    sbar_invalidate_title();
}

void line_test_pressed(gui_ctx *ctx, uint32_t count) {
    // A nonzero count, meaning not the first press, is ignored, so the check runs once per press.
    if (count != 0)
        return;
    if (impedance_pretest_check(ctx->state, PRETEST_LINE) == PRETEST_OK)
        line_r8c_test_mode(ctx);
    else
        line_error_page(ctx, SCREEN_LINE_MAIN);
}

void line_test_released(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (!mgr_voltages_ready(s)) {
        mgr_goto_screen(ctx, SCREEN_LINE_MAIN);
    } else if (impedance_pretest_check(s, PRETEST_LINE) != PRETEST_OK) {
        line_error_page(ctx, SCREEN_LINE_MAIN);
    } else {
        mgr_mains_range(s);
        mgr_goto_screen(ctx, SCREEN_LINE_RESULT);
    }
}

void line_send_ln_code(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    uint32_t w = (uint32_t)s->res_volt.warning;
    // Two-wire here needs both plug bits. A reversed connection with both bits gives the reversal
    // bit plus 2.
    bool two_wire = (w & VOLT_WARN_PLUG_LO) && (w & VOLT_WARN_PLUG_HI);
    int16_t code = (int16_t)((w & VOLT_WARN_LN_REVERSED) + (two_wire ? 2 : 0));
    if (code == s->invert_ln_sent)
        return;
    mgr_r8c_set_mode(ctx, MASK_MONITOR, 0);
    s->invert_ln_sent = code;
}

}  // namespace korvex
