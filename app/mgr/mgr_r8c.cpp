// mgr_r8c.cpp - the R8C register-file client: the writers of the parameter registers, the
// initialisation with its one reset and retry, and the read-back of the R8C-owned registers.
//
// A write that took fewer bytes than asked, none included, is a short write (1): the R8C did
// not get its register, so data_fresh bit 0 stays set and the caller sees no success. Only an
// error (-1) counts as an absent R8C in mgr_r8c_init. The initialisation acknowledges the
// restart it handles (flg_start bit 0 written back cleared); left set, the R8C would report it
// at every interrupt and poll, and each would initialise it again.
#include "mgr/mgr_r8c.h"
#include <cstring>
#include "drivers/tty/dev_tty.h"
#include "fs/vfs.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_start.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

int32_t r8c_rewrite_count;

constexpr int R8C_PAUSE_US = 10000;
constexpr const char *NB_R8C_WRITES_PATH = "/.nbr8wr";

uint16_t mgr_r8c_u16(const mgr_state *s, int reg) {
    return (uint16_t)(s->r8c_regs[reg] | s->r8c_regs[reg + 1] << 8);
}

void mgr_r8c_put_u16(mgr_state *s, int reg, uint16_t value) {
    s->r8c_regs[reg] = (uint8_t)value;
    s->r8c_regs[reg + 1] = (uint8_t)(value >> 8);
}

// Registers [reg, reg + count) from the copy to the R8C, then the pause. 0 all written, 1 a
// short write (nothing written included), -1 an error.
static int r8c_write(mgr_state *s, int reg, int count) {
    int n = -1;
    if (lseek(s->r8c_wr_fd, reg, 0) == reg)
        n = write(s->r8c_wr_fd, &s->r8c_regs[reg], count);
    usleep(R8C_PAUSE_US);
    return n == count ? 0 : n >= 0 ? 1 : -1;
}

// A writer whose success clears data_fresh bit 0.
static int r8c_write_fresh(mgr_state *s, int reg, int count) {
    int r = r8c_write(s, reg, count);
    if (r == 0)
        s->data_fresh &= (uint16_t)~FRESH_R8C;
    return r;
}

int mgr_r8c_write_alarm_mask(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    bool armed = s->r8c_regs[R8C_ENABLE_INTERRUPT] & R8C_MASK_HIGH_VOLTAGE;
    s->r8c_regs[R8C_INTGR_HIGH_VOLTAGE] = armed && s->res_volt.vln_rms >= 300.0f ? 1 : 0;
    r8c_write(s, R8C_INTGR_HIGH_VOLTAGE, 1);
    return r8c_write(s, R8C_ENABLE_INTERRUPT, 1);
}

int mgr_r8c_write_bounds(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    int voltage = r8c_write(s, R8C_BOUND_VOLTAGE, 2);
    int rest = r8c_write(s, R8C_BOUND_TEMP, 4);
    if (voltage == 0 && rest == 0)
        s->data_fresh &= (uint16_t)~FRESH_R8C;
    return voltage < 0 || rest < 0 ? -1 : rest;
}

int mgr_r8c_write_maxvoltagereset(gui_ctx *ctx) {
    return r8c_write_fresh(ctx->state, R8C_MAXVOLTAGERESET, 1);
}

int mgr_r8c_write_loop_info(gui_ctx *ctx) {
    return r8c_write_fresh(ctx->state, R8C_LOOP_INFORMATION, 3);
}

int mgr_r8c_write_deuxfils(gui_ctx *ctx) {
    return r8c_write_fresh(ctx->state, R8C_DEUXFILS, 2);
}

int mgr_r8c_write_flg_start(gui_ctx *ctx) {
    return r8c_write_fresh(ctx->state, R8C_FLG_START, 1);
}

int mgr_r8c_restore_batt_bound(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (mgr_r8c_u16(s, R8C_BOUND_BATT) == R8C_BOUND_BATT_DEFAULT)
        return 0;
    mgr_r8c_put_u16(s, R8C_BOUND_BATT, R8C_BOUND_BATT_DEFAULT);
    int r = mgr_r8c_write_bounds(ctx);
    usleep(R8C_PAUSE_US);
    return r;
}

// The rewrite count to the log and to "/.nbr8wr" (debug output only).
static void r8c_log_rewrite(mgr_state *s) {
    if (!s->setup_values.debug)
        return;
    char text[48];
    int n = snprintf(text, sizeof text, "\r\n\tr8c rewrite count\t%d \r\n", (int)r8c_rewrite_count);
    mgr_log(s, "%s", text);
    int fd = open(NB_R8C_WRITES_PATH, OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC);
    if (fd >= 0) {
        write(fd, text, n);
        close(fd);
    }
    mgr_log_guard(s);
}

// One pass of writers, 1 ms apart; false when one of them failed outright.
static bool r8c_write_all(gui_ctx *ctx, bool with_deuxfils) {
    bool answered = mgr_r8c_write_bounds(ctx) != -1;
    usleep(1000);
    answered &= mgr_r8c_write_loop_info(ctx) != -1;
    usleep(1000);
    if (with_deuxfils) {
        answered &= mgr_r8c_write_deuxfils(ctx) != -1;
        usleep(1000);
    }
    answered &= mgr_r8c_write_maxvoltagereset(ctx) != -1;
    usleep(1000);
    answered &= mgr_r8c_write_alarm_mask(ctx) != -1;
    return answered;
}

int mgr_r8c_init(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    r8c_rewrite_count++;
    r8c_log_rewrite(s);
    bool answered = r8c_write_all(ctx, false);
    if (!answered) {
        mgr_log(s, "\r\n\tr8c absent? -> Reset\r\n");
        if (ioctl(s->r8c_rd_fd, TTY_SET_LINES, 2) < 0)
            mgr_log(s, "\tReset R8 Command unknown\r\n");
        usleep(300000);
        answered = r8c_write_all(ctx, true);
    }
    mgr_r8c_put_u16(s, R8C_VERSION, 0);
    if (answered && lseek(s->r8c_rd_fd, 0, 0) == 0) {
        read(s->r8c_rd_fd, s->r8c_regs, R8C_RES_COUNT);
        if (s->r8c_regs[R8C_FLG_START] & 1) {
            // the restart is handled: acknowledged, or every poll would write it all again
            s->r8c_regs[R8C_FLG_START] &= (uint8_t)~1u;
            mgr_r8c_write_flg_start(ctx);
        }
    }
    return answered ? 0 : 1;
}

int mgr_r8c_read(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    uint8_t got[R8C_READBACK_COUNT];
    memcpy(got, &s->r8c_regs[R8C_PRM_FIRST], sizeof got);
    lseek(s->r8c_rd_fd, R8C_PRM_FIRST, 0);
    int n = read(s->r8c_rd_fd, got, R8C_READBACK_COUNT);
    usleep(R8C_PAUSE_US);
    if (n != R8C_READBACK_COUNT) {
        usleep(1000);
        lseek(s->r8c_rd_fd, R8C_PRM_FIRST, 0);
        n = read(s->r8c_rd_fd, got, R8C_READBACK_COUNT);
        usleep(R8C_PAUSE_US);
        mgr_log(s, "\tR8 nb read !=  size prm\r\n");
    }
    // only what the R8C owns; the rest stays as mgrd means it
    static const struct {
        int reg, width;
    } owned[] = {{R8C_AMPLITUDE_ADJUST, 1}, {R8C_PASSWD_ADJUST, 2}, {R8C_START_ADJUST, 1},
                 {R8C_ALERT_DEFAULT, 2},    {R8C_ALERT_RATIO, 2},   {R8C_RESERVE2, 2},
                 {R8C_RESERVE3, 2}};
    for (auto &o : owned)
        memcpy(&s->r8c_regs[o.reg], &got[o.reg - R8C_PRM_FIRST], (size_t)o.width);
    return 0;
}

}  // namespace korvex
