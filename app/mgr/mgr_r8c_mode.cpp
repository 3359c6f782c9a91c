// mgr_r8c_mode.cpp - the R8C's measurement modes: its interrupt-enable mask and two-wire mode,
// set with a rewrite of the parameter registers and a read-back of the register file.
//
// Masks in use: 192 idle, 193 (two-wire 0 or 2) the terminal-voltage monitors, 240/241 the
// start of a line-impedance test, 248/249 the start of a loop-impedance or RCD test.
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_r8c.h"
#include "ulib/syscalls.h"

namespace korvex {

// Steps 2 to 4 of a mode change: the copy, the writes in the R8C's order, the read-back.
static void mgr_r8c_write_mode(gui_ctx *ctx, uint8_t mask, uint16_t two_wire) {
    mgr_state *s = ctx->state;
    s->r8c_regs[R8C_LOOP_INFORMATION] = 0;
    s->r8c_regs[R8C_INVERT_LN] = (uint8_t)(s->res_volt.warning & 1);
    s->r8c_regs[R8C_ENABLE_INTERRUPT] = mask;
    mgr_r8c_put_u16(s, R8C_DEUXFILS, two_wire);
    mgr_r8c_write_loop_info(ctx);
    mgr_r8c_write_deuxfils(ctx);
    mgr_r8c_write_maxvoltagereset(ctx);
    mgr_r8c_write_alarm_mask(ctx);
    usleep(1000);
    mgr_r8c_read(ctx);
}

void mgr_r8c_set_mode(gui_ctx *ctx, uint8_t mask, uint16_t two_wire) {
    mgr_r8c_write_flg_start(ctx);
    mgr_r8c_write_mode(ctx, mask, two_wire);
}

void mgr_r8c_idle_mode(gui_ctx *ctx) { mgr_r8c_write_mode(ctx, R8C_MASK_IDLE, 0); }

}  // namespace korvex
