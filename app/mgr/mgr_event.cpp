// mgr_event.cpp - the event callback of mgrd's screen loop.
//
// Flags GUI_EV_INIT run the rest of the start-up and then the key handling with the switch
// position read at start; key flags run the key handling (backlight, luminosity and contrast,
// the automatic power-off's restart, the rotary switch); every other flag runs the periodic
// handling (the dispatch with the tick callback, the backlight time-out, the automatic
// power-off, the measurement time-out with its co-processor reset).
#include <cstring>
#include "drivers/board/dev_board.h"
#include "drivers/lcd/dev_lcd.h"
#include "gui/gui_screen.h"
#include "measure/line/line_screens.h"
#include "measure/loop/loop_pages.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "mgr/mgr_battery.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/sbar.h"
#include "mgr/mgr_start.h"
#include "storage/records/test_record.h"
#include "storage/setup/setup.h"
#include "ulib/syscalls.h"

namespace korvex {

// Sends each screen-loop event down one of three paths chosen by its flag, with start-up falling
// through to the key path using the switch code that mgr_resume may have written back. Key events
// reach the screen's own dispatch only while the backlight is lit or the code is a rotary
// position; then come the backlight rules, the auto-off restart, the LCD-key step and the rotary
// handling, in that order. Periodic events dispatch first, then check the backlight, auto-off and
// measurement deadlines against the current second, where a zero deadline means disarmed. key_skip
// links lcd_key_step to the next release of the backlight key.
uint16_t backlight_on = 1;
uint16_t key_skip;
uint16_t lum_saved;
int32_t lum_saved_value;

constexpr uint8_t KEY_LEFT_SOFT = 42;
constexpr int32_t SCREEN_NUMBERED_MEMORY = 139, SCREEN_CHARGING_OFF = 73;
constexpr int32_t SCREEN_LINE_DROP = 128;
constexpr int EARLY_BOARD_ID = 6;

static uint32_t now() { return (uint32_t)time(nullptr); }

// For example 95 up gives 104 and wraps to 1, and 5 down gives -4 and wraps to 99; a wrap jumps to
// the far end rather than carrying the remainder.
int32_t mgr_lum_step(int32_t value, int up) {
    value += up ? 9 : -9;
    return value > 99 ? 1 : value < 1 ? 99 : value;
}

// For example 80 up gives 81 and wraps to 60, and 60 down gives 59 and wraps to 80.
int32_t mgr_contrast_step(int32_t value, int up) {
    value += up ? 1 : -1;
    return value > 80 ? 60 : value < 60 ? 80 : value;
}

// What a rotary position selects.
struct rotary_row {
    int32_t screen;
    uint8_t iv_function, iv_trace_out;
};
// Indexed by code minus ROTARY_CONTINUITY, so the first row is code 28 and the last is code 39;
// codes 27 and 255 return or skip before any lookup.
static const rotary_row ROTARY_ROWS[] = {
    /* 28 continuity */ {3, 0, 0},     /* 29 insulation */ {11, 0, 0},
    /* 30 earth */ {15, 0, 0},         /* 31 loop */ {21, 6, 0},
    /* 32 line */ {32, 0, 0},          /* 33 RCD ramp */ {83, 6, 0},
    /* 34 RCD trip time */ {37, 6, 0}, /* 35 clamp */ {51, 0, 0},
    /* 36 phase rotation */ {53, 0, 0}, /* 37 power */ {55, 0, 1},
    /* 38 harmonics */ {59, 0, 0},     /* 39 setup */ {62, 0, 0},
};

// True for 27 through 39 and for 255, the code of a position already handled.
static bool is_rotary(uint8_t code) {
    return (code >= ROTARY_OFF && code <= ROTARY_SETUP) || code == ROTARY_HANDLED;
}

// The backlight deadline's base: the clock the status bar shows while live values are on
// screen outside the keys-only mode, else now.
static uint32_t backlight_base(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    return display_source == DISPLAY_LIVE && ctx->modal_mode != GUI_MODAL_KEYS ? s->clock_shown
                                                                                : now();
}

// The deadline counts from now, and callers in backlight_keys may replace it. Because of the ||, a
// failed luminosity request skips the contrast request; either failure gives -1 after backlight_on
// is already set.
static int light_up(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    backlight_on = 1;
    s->backlight_deadline = now() + (uint32_t)s->setup_values.backlight_delay;
    if (ioctl(1, LCD_SET_LUMINOSITY, (int)s->setup_values.luminosity) < 0 ||
        ioctl(1, LCD_SET_CONTRAST, (int)s->setup_values.contrast) < 0)
        return -1;
    return 0;
}

// ---------------------------------------------------------------- initialisation
static void init_r8c_copy(mgr_state *s) {
    // Only the interrupt-query byte survives the clear. Dropping FRESH_R8C keeps these defaults
    // from being taken as values read from the R8C.
    uint8_t irq_query = s->r8c_regs[R8C_IRQ_QUERY];
    memset(s->r8c_regs, 0, sizeof s->r8c_regs);
    s->r8c_regs[R8C_IRQ_QUERY] = irq_query;
    s->r8c_regs[R8C_ENABLE_INTERRUPT] = R8C_MASK_IDLE;
    mgr_r8c_put_u16(s, R8C_BOUND_VOLTAGE, R8C_BOUND_VOLTAGE_DEFAULT);
    s->r8c_regs[R8C_AMPLITUDE_ADJUST] = R8C_AMPLITUDE_DEFAULT;
    mgr_r8c_put_u16(s, R8C_BOUND_TEMP, R8C_BOUND_TEMP_DEFAULT);
    mgr_r8c_put_u16(s, R8C_BOUND_BATT, R8C_BOUND_BATT_DEFAULT);
    s->data_fresh &= (uint16_t)~FRESH_R8C;
}

static void init_event(gui_ctx *ctx, uint8_t *code) {
    mgr_state *s = ctx->state;
    // The tick callback is installed first, so every later gui_dispatch, including those in
    // gui_start and mgr_resume, can run it.
    ctx->tick = mgr_tick;
    s->autooff_deadline = s->msr_deadline = s->timeout_count = 0;
    // the setup copies, the parameter blocks with the harmonics values
    memset(&s->contalarm, 0,
           offsetof(mgr_state, rcdalarmOn) + sizeof s->rcdalarmOn - offsetof(mgr_state, contalarm));
    // Clears every field laid out from prm_acq through harm_max inclusive, so the layout of
    // mgr_state decides what is reset.
    memset(&s->prm_acq, 0,
           offsetof(mgr_state, harm_max) + sizeof s->harm_max - offsetof(mgr_state, prm_acq));
    init_r8c_copy(s);
    setup_unpack_measure(s, s->rcdb_board);
    s->cur_record->label = 0;
    rec_fill_identity(s);
    // Overwrites the default from init_r8c_copy with the loop setting converted to counts; the
    // +0.5 before truncation rounds to the nearest count.
    mgr_r8c_put_u16(s, R8C_BOUND_VOLTAGE,
                    (uint16_t)(s->prm_loop.iv_25_50 * R8C_BOUND_COUNTS_PER_VOLT + 0.5f));
    mgr_r8c_put_u16(s, R8C_BOUND_BATT, R8C_BOUND_BATT_DEFAULT);
    s->prm_acq.iv_firstload = 1;
    s->prm_acq.iv_exec_cpt = 0;
    s->prm_acq.iv_function = 0;
    s->seq_state = seq::start_monitor;
    s->prm_msrd.msr_type = (uint8_t)msr_type::acquisition;
    s->lead_comp_pending = 0;
    s->mains_range = MAINS_220_230;
    s->unom_choice = (uint8_t)s->iUref;
    s->harm_scale = 1;
    gui_install_screens(gui_screen_table);
    setup_select_rcd_type(&s->setup_values, s->rcdb_board);
    // On this board three screens get their board-specific widget lists before gui_start opens any
    // screen.
    if (s->rcdb_board == 1) {
        uint32_t count;
        gui_widget *const *list = mgr_rcdb_list_40(&count);
        gui_set_widget_list(RCD_SCREEN_PARAMS, list, count);
        list = mgr_rcdb_list_46(&count);
        gui_set_widget_list(RCD_SCREEN_TYPE, list, count);
        list = mgr_rcdb_list_35(&count);
        gui_set_widget_list(SCREEN_LINE_LIMITS, list, count);
    }
    s->device_option = s->rcdb_board;
    s->drop_option = s->device_option;
    gui_start(ctx);
    sbar_show_title(3, s->setup_values.language);
    s->res_msrd.msr_status = 1;  // so that the first step sends a stop
    s->prm_msrd.startstop = 0;
    mgr_log(s, "write to r8c ... ");
    mgr_r8c_init(ctx);
    mgr_r8c_read(ctx);
    mgr_log(s, "ok\r\n");
    // Starts from the setup position, so the key path then sees the code from mgr_resume as a
    // change of position.
    s->rotary_code = ROTARY_SETUP;
    s->screen_settled = 1;
    if (backlight_on) {
        s->backlight_deadline = now() + (uint32_t)s->setup_values.backlight_delay;
        ioctl(1, LCD_APPLY);
    } else {
        ioctl(1, LCD_SET_LUMINOSITY, LUM_DARK);
        s->backlight_deadline = 0;
    }
    mgr_resume(ctx, code);
    // Taken again from the current second, so time spent in mgr_resume does not shorten the first
    // backlight period.
    s->backlight_deadline = now() + (uint32_t)s->setup_values.backlight_delay;
    // Sets board_cmd to the alarm-off value, so later charger commands reach the board again.
    mgr_board_ioctl(INDICATOR_ALARM_OFF);
}

// ---------------------------------------------------------------- keys
// A luminosity or contrast key: one step at the first tick after its press. -1 when the LCD
// cannot be read.
static int lcd_key_step(gui_ctx *ctx, uint8_t code) {
    mgr_state *s = ctx->state;
    board_beep click{ctx->click_hz, 1, 0};
    ioctl(ctx->board_fd, BOARD_BEEP, &click);
    bool lum = code == KB_LUM_UP || code == KB_LUM_DOWN;
    int value = 0;
    // On a failed read the click has already sounded, but nothing changes and key_skip stays as it
    // was.
    if (ioctl(1, lum ? LCD_GET_LUMINOSITY : LCD_GET_CONTRAST, &value) < 0)
        return -1;
    if (lum) {
        value = mgr_lum_step(value, code == KB_LUM_UP);
        ioctl(1, LCD_SET_LUMINOSITY, value);
        // Only luminosity is stored in setup_values, which light_up later reapplies.
        s->setup_values.luminosity = (uint8_t)value;
    } else {
        ioctl(1, LCD_SET_CONTRAST, mgr_contrast_step(value, code == KB_CONTRAST_UP));
    }
    key_skip = 1;
    return 0;
}

// The backlight key's release toggles the light; any other release restarts its deadline or
// lights it. -1 when an LCD request failed.
static int backlight_keys(gui_ctx *ctx, uint8_t code, uint32_t flags) {
    mgr_state *s = ctx->state;
    // Presses and repeats return 0, which lets key_event carry on.
    if (flags != GUI_EV_RELEASE)
        return 0;
    if (code == KB_LIGHT) {
        // A return of 1 makes key_event stop here, skipping the auto-off restart and the rotary
        // handling.
        if (key_skip) {
            key_skip = 0;
            return 1;
        }
        if (backlight_on) {
            backlight_on = 0;
            s->backlight_deadline = 0;
            return ioctl(1, LCD_SET_LUMINOSITY, LUM_DARK) < 0 ? -1 : 0;
        }
        if (light_up(ctx) < 0)
            return -1;
        // The deadline that light_up set from now is replaced by one counted from backlight_base.
        s->backlight_deadline = backlight_base(ctx) + (uint32_t)s->setup_values.backlight_delay;
        return 0;
    }
    if (backlight_on) {
        s->backlight_deadline = backlight_base(ctx) + (uint32_t)s->setup_values.backlight_delay;
        return 0;
    }
    // While dark, any other key's release lights the display and counts the deadline from now, not
    // from backlight_base.
    return light_up(ctx);
}

// The R8C back to its idle mask when a measurement screen left it otherwise, and a pending
// restart acknowledged.
static void r8c_back_to_idle(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // Both interrupt bits are cleared in the local copy before mgr_r8c_idle_mode runs.
    s->r8c_regs[R8C_INTERRUPT] &= (uint8_t)~(R8C_IRQ_POWER_OFF | R8C_IRQ_ALARM_LPE);
    mgr_r8c_idle_mode(ctx);
    mgr_r8c_write_flg_start(ctx);
}

static void rotary_off(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->rotary_code = ROTARY_OFF;
    r8c_back_to_idle(ctx);
    // With a charger connected the instrument stays on at the charging screen. The current
    // luminosity is kept in lum_saved_value, and the next position other than OFF restores it. If
    // the read fails, the value kept is 0.
    if (mgr_charger_state(ctx) > 0) {
        if (ctx->modal_mode != GUI_MODAL_NONE)
            gui_return(ctx);
        backlight_on = 0;
        int value = 0;
        ioctl(1, LCD_GET_LUMINOSITY, &value);
        lum_saved_value = value;
        lum_saved = 1;
        mgr_goto_screen(ctx, SCREEN_CHARGING_OFF);
        return;
    }
    mgr_power_off(ctx, POWER_OFF_SWITCH);
}

static void rotary_key(gui_ctx *ctx, uint8_t code) {
    mgr_state *s = ctx->state;
    if (s->device_option && code == ROTARY_LOOP)  // the limit page offers the device mode
        gui_set_widget_list(SCREEN_LOOP_LIMITS, mgr_rcdb_list_27, MGR_RCDB_27_COUNT);
    if (s->device_option && code == ROTARY_LINE) {  // and the line limit page too
        uint32_t count;
        gui_widget *const *list = mgr_rcdb_list_35(&count);
        gui_set_widget_list(SCREEN_LINE_LIMITS, list, count);
    }
    s->lead_comp_pending = 0;
    mgr_alarm_tone(ctx, 0);
    // Reset to -1 at every position change, while start-up sets it to 0.
    s->cur_record->label = -1;
    // For ROTARY_HANDLED the function, count and messages are kept, and the table lookup is
    // skipped further down.
    if (code != ROTARY_HANDLED) {
        s->prm_acq.iv_function = 0;
        s->prm_acq.iv_exec_cpt = 0;
        s->msr_done = 0;
        s->error_msg = 0;
        s->info_msg = 0;
    }
    mgr_r8c_restore_batt_bound(ctx);
    mgr_alarm_output(0);
    s->restart_monitor = 1;
    if (code == ROTARY_OFF) {
        rotary_off(ctx);
        return;
    }
    if (code != ROTARY_HANDLED) {
        // Safe only because the OFF code has returned above and every other rotary code is between
        // 28 and 39.
        const rotary_row &row = ROTARY_ROWS[code - ROTARY_CONTINUITY];
        ctx->modal_mode = GUI_MODAL_NONE;
        s->rotary_code = code;
        s->prm_acq.iv_function = row.iv_function;
        s->prm_acq.iv_trace_out = row.iv_trace_out;
        if (code == ROTARY_CONTINUITY)
            setup_get_cont_polarity(s);
        int32_t screen = row.screen;
        // The line position opens the drop screen instead when the drop option is present and the
        // setup toggle is on.
        if (code == ROTARY_LINE && s->drop_option && s->setup_values.zidv_toggle)
            screen = SCREEN_LINE_DROP;
        mgr_goto_screen(ctx, screen);
    }
    s->prm_acq.iv_exec_cpt = 0;
    // The idle mask is rewritten only when a measurement screen left a different mask or either
    // interrupt bit set.
    if (s->r8c_regs[R8C_ENABLE_INTERRUPT] != R8C_MASK_IDLE ||
        (s->r8c_regs[R8C_INTERRUPT] & (R8C_IRQ_POWER_OFF | R8C_IRQ_ALARM_LPE)))
        r8c_back_to_idle(ctx);
    if (lum_saved) {
        ioctl(1, LCD_SET_LUMINOSITY, lum_saved_value);
        lum_saved = 0;
    }
}

static int key_event(gui_ctx *ctx, uint8_t code, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    // In memory mode 1 this soft key is swallowed entirely on the numbered-memory screen: it is
    // not dispatched, does not wake the backlight and does not restart the auto-off.
    if (s->setup_values.mem_mode == 1 && code == KEY_LEFT_SOFT &&
        ctx->return_screen == SCREEN_NUMBERED_MEMORY)
        return 0;
    // While dark, non-rotary keys are not dispatched, so a key's release only lights the display.
    if (backlight_on || is_rotary(code))
        gui_dispatch(ctx, code, flags, count);
    int r = backlight_keys(ctx, code, flags);
    if (r < 0)
        return -1;
    if (r == 1)
        return 0;  // the backlight key's release after a luminosity or contrast step
    if (s->setup_values.autooff_delay)
        mgr_autooff_restart(s);
    else
        s->autooff_deadline = 0;
    // Every code from KB_LUM_UP through KB_CONTRAST_DOWN counts as an LCD key.
    bool lcd_key = code >= KB_LUM_UP && code <= KB_CONTRAST_DOWN;
    if (lcd_key && flags == GUI_EV_RELEASE)
        key_skip = 0;
    // A held key steps at counts 1, 51, 101 and so on: once at once, then once every 50 press
    // events.
    if (lcd_key && flags == GUI_EV_PRESS && count % 50 == 1)
        return lcd_key_step(ctx, code);
    if (!is_rotary(code))
        return 0;
    rotary_key(ctx, code);
    return 0;
}

// ---------------------------------------------------------------- periodic
// The co-processor is reset and the main screen reopened, unless monitoring was only being
// requested with nothing pending.
static void measurement_timeout(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // Disarmed first, so one deadline produces a single time-out.
    s->msr_deadline = 0;
    s->timeout_count++;
    s->msrd_reads = 0;
    mgr_log(s, "MSR Timeout: Restart\r\n");
    mgr_log(s, "%ld\r\n", (long)now());
    s->read_mask = 0;
    // read_mask gathers results still waiting; any of them forces the reset branch below.
    mgr_read_all_results(ctx);
    if (s->read_mask) {
        s->seq_state = seq::start_measure;
        mgr_log(s, "Garb res blocked %04lX\r\n", (unsigned long)s->read_mask);
    }
    if (s->seq_state != seq::start_monitor) {
        // Boards whose ID has low five bits of 6 or less also pulse PC1. Level 1 clears it, and
        // after 50 ms level 0 sets it again. The waits add 300 ms, and every board then waits 2 s
        // before the main screen reopens.
        bool early = (dev_board_read_id() & 0x1F) <= EARLY_BOARD_ID;
        s->msr_error = s->msr_warning = 0;
        s->info_msg = 0;
        int32_t main_screen = mgr_main_screen(ctx);
        // return_screen is set before the screen change, so the main screen is also the one to
        // return to.
        ctx->return_screen = main_screen;
        if (early)
            mgr_r8c_reset_line(1);
        ioctl(ctx->board_fd, BOARD_M16C_RESET);
        if (early) {
            usleep(50000);
            mgr_r8c_reset_line(0);
            usleep(300000);
        }
        usleep(2000000);
        mgr_goto_screen(ctx, main_screen);
        s->seq_state = seq::start_monitor;
    }
    mgr_log(s, "%ld %ld\r\n", (long)now(), (long)s->timeout_count);
    // Runs in both branches, so a time-out without a reset still steps the sequence.
    mgr_msr_step(ctx);
}

static int periodic_event(gui_ctx *ctx, uint8_t code, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    // The screen counts as settled from the second tick on.
    if (flags == GUI_EV_TICK && count == 2)
        s->screen_settled = 1;
    gui_dispatch(ctx, code, flags, count);
    uint32_t t = now();
    // Each deadline fires only once the current second is past it, that is, one second after the
    // deadline's own second.
    if (backlight_on && s->backlight_deadline && s->backlight_deadline < t) {
        backlight_on = 0;
        s->backlight_deadline = 0;
        if (ioctl(1, LCD_SET_LUMINOSITY, LUM_DARK) < 0)
            return -1;
    }
    if (s->autooff_deadline && s->autooff_deadline < t) {
        // With a charger connected, the auto-off deadline is restarted instead of switching off.
        if (mgr_charger_state(ctx) > 0)
            mgr_autooff_restart(s);
        else
            mgr_power_off(ctx, POWER_OFF_STANDBY);
    }
    if (s->msr_deadline && s->msr_deadline < t)
        measurement_timeout(ctx);
    return 0;
}

int mgr_event(gui_ctx *ctx, uint8_t kb_code, uint32_t flags, uint32_t count) {
    switch (flags) {
    case GUI_EV_INIT:
        // init_event may rewrite kb_code through the pointer. key_event then runs with the INIT
        // flag, so backlight_keys and the LCD-key step do nothing, and only a rotary code has an
        // effect.
        init_event(ctx, &kb_code);
        return key_event(ctx, kb_code, flags, count);
    case GUI_EV_PRESS:
    case GUI_EV_REPEAT:
    case GUI_EV_RELEASE:
        return key_event(ctx, kb_code, flags, count);
    default:
        return periodic_event(ctx, kb_code, flags, count);
    }
}

}  // namespace korvex
