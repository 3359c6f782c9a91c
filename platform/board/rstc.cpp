// rstc.cpp - the reset controller (0xFFFFFD00).
//
// CR = key 0xA5 with PROCRST (bit 0) restarts the processor: this power-on ends with the
// reason "restart". PERRST and EXTRST alone reset nothing the board models. MR (written only
// with the key): URSTEN (bit 0) makes a low level on the NRST pin a user reset (also
// "restart"); without it the pin sets URSTS in SR and, with URSTIEN (bit 4), raises the system
// interrupt. On this board NRST follows the board's reset line PC11. SR: URSTS 0 (cleared by
// reading), RSTTYP 8-10 (why this power-on started: general, wake-up, watchdog, software or
// user reset, kept in the backup domain), NRSTL 16 (the pin's level).
#include "board_internal.h"
#include "bus.h"

constexpr uint32_t MR_URSTEN = 1u << 0, MR_URSTIEN = 1u << 4;
constexpr uint32_t SR_URSTS = 1u << 0, SR_NRSTL = 1u << 16;

static uint32_t s_mr, s_ursts, s_this_type;
static bool s_nrst = true;

uint32_t rstc_reset_type() { return s_this_type; }

static void rstc_signal() { aic_set_sys_source(sys_unit::rstc, s_ursts && (s_mr & MR_URSTIEN)); }

void rstc_nrst(bool level) {
    bool fell = s_nrst && !level;
    s_nrst = level;
    if (!fell)
        return;
    if (s_mr & MR_URSTEN) {
        board_exit_with(board_exit_reason::restart, RSTTYP_USER);
        return;
    }
    s_ursts = SR_URSTS;
    rstc_signal();
}

void board_external_reset() { board_exit_with(board_exit_reason::restart, RSTTYP_USER); }

static uint32_t rstc_read(uint32_t off, int width) {
    if (width == 4 && off == 0x04) {
        uint32_t v = s_ursts | s_this_type << 8 | (s_nrst ? SR_NRSTL : 0);
        s_ursts = 0;
        rstc_signal();
        return v;
    }
    if (width == 4 && off == 0x08)
        return s_mr;
    bus_bad_access("rstc", "no such readable register", off, width);
    return 0;
}

static void rstc_write(uint32_t off, uint32_t v, int width) {
    if (width != 4 || (off != 0x00 && off != 0x08)) {
        bus_bad_access("rstc", "no such writable register", off, width);
        return;
    }
    if ((v >> 24) != 0xA5)  // a write without the key is ignored by the part
        return;
    if (off == 0x08) {
        s_mr = v & 0x00FFFFFF;
        rstc_signal();
    } else if (v & 1) {
        board_exit_with(board_exit_reason::restart, RSTTYP_SOFTWARE);
    }
}

static const bus_model s_rstc = {"rstc", 0xFFFFFD00, 0x10, rstc_read, rstc_write};

int rstc_attach() {
    backup_record *b = backup_get();
    s_this_type = b->reset_type;
    b->reset_type = RSTTYP_WAKEUP;  // unless this power-on ends by a reset: the supply went
    s_mr = 0;
    s_ursts = 0;
    s_nrst = true;
    return bus_attach(&s_rstc);
}
