// mgr_battery.cpp - the battery block, the charger state and the state machine that keeps the
// battery monitor's mode in step with the charger (mgr_battery.h).
//
// The monitor counts the charge one way on battery and the other on the external supply, so
// it must be told which applies: mains (charging), charge complete, or battery. The mode is
// read back from the monitor at every step; mgrd's copy only adds mode 16 (10 % or less on
// battery), which lasts until the next read.
#include <cstring>
#include "bus.h"
#include "drivers/pwr/dev_pwr.h"
#include "mgr/mgr_battery.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "ulib/format.h"
#include "ulib/syscalls.h"

namespace korvex {

int32_t full_debounce;

constexpr int FULL_CHECKS = 5;        // the 7th consecutive "complete" check switches
constexpr uint8_t LOW_PERCENT = 10;   // at or below it on battery the charge is saved
static const char PWR_DEVICE[] = "/dev/pwr0";
static const char PWR_INFO_PATH[] = "/var/.pwr";

static void mgr_log_text(mgr_state *s, const char *text) {
    if (!s->setup_values.debug || s->log_fd < 0)
        return;
    write(s->log_fd, text, (int)strlen(text));
    mgr_log_guard(s);
}

uint8_t mgr_charge_kind(uint8_t mode) {
    if (mode == PWR_MAINS || mode == PWR_BATTERY || mode == PWR_MODE_LOW)
        return 3;
    return mode == PWR_CHARGING ? 5 : 1;
}

// The debug line of a battery read; the charge also follows the sequencing characters of the
// debug widget's text.
static void mgr_log_battery(mgr_state *s) {
    const pwr_status &p = s->pwr_status;
    snprintf(seq_debug_text + 3, SEQ_DEBUG_TEXT_SIZE - 3, "%6d", p.charge);
    if (!s->setup_values.debug || s->log_fd < 0)
        return;
    char line[128];
    float volts = mgr_r8c_u16(s, R8C_MSR_FLTR_BATT) / R8C_BATT_COUNTS_PER_VOLT;
    snprintf(line, sizeof line, "%6d;%d;%d;%d;%d;%2.2f v;%d;%d;%d;%d\r\n", p.charge, p.percent,
             p.mode, s->charger, s->charge_kind, (double)volts, p.e, p.v, p.c, p.x);
    mgr_log_text(s, line);
}

static void mgr_write_pwr_info(const mgr_state *s) {
    pwr_info info{s->pwr_status.capacity, s->pwr_status.charge, (uint8_t)(s->charger != 0), 0};
    int fd = open(PWR_INFO_PATH, 0x106);
    if (fd < 0)
        return;
    write(fd, &info, (int)sizeof info);
    close(fd);
}

int mgr_read_battery(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    int fd = open(PWR_DEVICE, 3);
    if (fd < 0) {
        mgr_log_text(s, "error: cannot open /dev/pwr0\r\n");
        s->pwr_error = -1;
        return -1;
    }
    pwr_status p;
    int n = read(fd, &p, (int)sizeof p);
    close(fd);
    if (n < (int)sizeof p)
        return -1;
    s->pwr_status = p;
    mgr_log_battery(s);
    mgr_write_pwr_info(s);
    return 0;
}

int mgr_charger_state(gui_ctx *) {
    static const uint8_t states[4] = {CHARGER_CHARGING, CHARGER_NONE, CHARGER_COMPLETE,
                                      CHARGER_NONE};
    int state = states[hw_read8(PWR_SOURCE_REGISTER) & 3];
    mgr_board_ioctl(state == CHARGER_CHARGING ? INDICATOR_CHARGER_ON : INDICATOR_CHARGER_OFF);
    return state;
}

int mgr_pwr_command(uint32_t argument, uint32_t request) {
    int fd = open(PWR_DEVICE, 3);
    if (fd < 0)
        return -1;
    ioctl(fd, (int)request, argument);
    close(fd);
    return 0;
}

// Sends a mode request and keeps the mode in the copy.
static void mgr_set_power_mode(mgr_state *s, uint8_t mode, uint32_t request) {
    mgr_pwr_command(0, request);
    s->pwr_status.mode = mode;
}

int mgr_battery_init(gui_ctx *ctx) {
    if (!ctx || !ctx->state)
        return -1;
    mgr_state *s = ctx->state;
    if (mgr_read_battery(ctx) < 0) {
        s->pwr_status.charge = 0;
        return 0;
    }
    uint8_t mode = s->pwr_status.mode;
    switch (mgr_charger_state(ctx)) {
    case CHARGER_CHARGING:
        if (mode != PWR_MAINS)
            mgr_set_power_mode(s, PWR_MAINS, PWR_MODE_MAINS);
        break;
    case CHARGER_COMPLETE:
        if (mode != PWR_CHARGING)
            mgr_set_power_mode(s, PWR_CHARGING, PWR_MODE_CHARGE);
        break;
    default:
        if (mode != PWR_BATTERY)
            mgr_set_power_mode(s, PWR_BATTERY, PWR_MODE_BATTERY);
        break;
    }
    s->charge_kind = mgr_charge_kind(s->pwr_status.mode);
    return 0;
}

int mgr_charger_step(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (mgr_read_battery(ctx) < 0) {
        s->pwr_status.charge = 0;
        s->charge_kind = 1;
        return -1;
    }
    int c = mgr_charger_state(ctx);
    switch (s->pwr_status.mode) {
    case PWR_UNKNOWN:
        if (c == CHARGER_CHARGING)
            mgr_set_power_mode(s, PWR_MAINS, PWR_MODE_MAINS);
        else if (c == CHARGER_COMPLETE)
            mgr_set_power_mode(s, PWR_BATTERY, PWR_MODE_BATTERY);
        break;
    case PWR_MAINS:
        if (c == CHARGER_NONE) {
            mgr_set_power_mode(s, PWR_BATTERY, PWR_MODE_BATTERY);
        } else if (c == CHARGER_COMPLETE) {
            if (full_debounce++ > FULL_CHECKS) {
                mgr_set_power_mode(s, PWR_CHARGING, PWR_MODE_CHARGE);
                full_debounce = 0;
            }
        } else {
            full_debounce = 0;
        }
        break;
    case PWR_CHARGING:
    case PWR_MODE_LOW:
        if (c == CHARGER_NONE && s->pwr_status.mode == PWR_CHARGING)
            mgr_set_power_mode(s, PWR_BATTERY, PWR_MODE_BATTERY);
        else if (c == CHARGER_CHARGING)
            mgr_set_power_mode(s, PWR_MAINS, PWR_MODE_MAINS);
        break;
    case PWR_BATTERY:
        if (c == CHARGER_CHARGING)
            mgr_set_power_mode(s, PWR_MAINS, PWR_MODE_MAINS);
        else if (s->pwr_status.percent <= LOW_PERCENT)
            mgr_set_power_mode(s, PWR_MODE_LOW, PWR_SAVE_CHARGE_2);
        break;
    default:
        break;
    }
    return 0;
}

}  // namespace korvex
