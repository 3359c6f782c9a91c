// mgr_tick.cpp - the tick callback of mgrd's screen loop, called by gui_dispatch before the
// screen sees the event: on a readable descriptor (the R8C's interrupt, the shared memory)
// and about once a second.
//
// Order: the R8C's interrupt byte, the co-processor's status and result blocks, the PC-link
// flags (descriptor events only); then, outside the keys-only pop-ups, the once-a-second R8C
// poll, the charger supervision, the low-battery rules every 5 s and the status bar; last the
// drain of a data flood right after a screen switch.
#include <cmath>
#include "drivers/pwr/dev_pwr.h"
#include "fs/vfs.h"
#include "gui/gui_screen.h"
#include "mgr/mgr_battery.h"
#include "mgr/mgr_blocks.h"
#include "mgr/mgr_callbacks.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/sbar.h"
#include "mgr/mgr_start.h"
#include "storage/setup/setup.h"
#include "ulib/syscalls.h"

namespace korvex {

// Seconds of time() at which r8c_poll last read and charger_supervision last ran; each does its
// work at most once for any one second value.
uint32_t last_r8c_poll, last_charger_second;
// Index 0-3 into "\\/+X", the character shown in seq_debug_text[1]; it moves on at every tick that
// brings data.
int32_t spinner;
// Starting at 2, a battery between 8 and 9 V first shows the low-battery screen at the third
// 5-second check: 2, then 1, then 0, then shown.
int32_t lowbatt_countdown = 2;

// Screen numbers passed to mgr_goto_screen.
constexpr int32_t SCREEN_PC_LINK = 116, SCREEN_LOW_BATTERY = 72;
// Values of error_msg, the message the error page shows.
constexpr int16_t MSG_STOP = 3, MSG_LOW_BATTERY = 4, MSG_OVERVOLTAGE = 5, MSG_NO_PWR = 9,
                  MSG_ALARM_LPE = 60, MSG_ALARM_NPE = 61;
constexpr uint32_t WARN_STOP = 0x40000, WARN_ALARM = 0x80000;
// Any RMS value, or the absolute mean, of L-PE, N-PE or L-N at or above this opens the error page.
constexpr float OVERVOLTAGE = 600.0f;
// Minimum seconds between low-battery checks, and between charger steps while the charger state
// does not change.
constexpr uint32_t LOWBATT_PERIOD = 5, CHARGER_PERIOD = 60;
// After a warning, the countdown restarts from 12, so with 5-second checks the next warning comes
// about 65 s later (12 decrements, then the check that shows it).
constexpr int32_t LOWBATT_REPEAT = 12;

// Tick result bits.
constexpr int TICK_STATUS = 0x1, TICK_VOLT = 0x2, TICK_AMP = 0x4, TICK_WATT = 0x8,
              TICK_FFT = 0x10, TICK_CONT = 0x20, TICK_OHM = 0x40, TICK_MOHM = 0x80,
              TICK_3P = 0x100, TICK_LOOP = 0x200, TICK_RCD = 0x400;

static uint32_t now() { return (uint32_t)time(nullptr); }

// Tests bit fd of ctx->working. A closed descriptor (-1) or one at GUI_WATCH_MAX or above never
// counts as ready.
static bool is_ready(const gui_ctx *ctx, int fd) {
    return fd >= 0 && fd < GUI_WATCH_MAX && (ctx->working >> fd & 1);
}

// A result screen's main screen, for the error page's return; others stay.
struct screen_map {
    // Screen numbers: the result screen, and the main screen the error page returns to.
    int32_t from, to;
};
// For example, a return screen of 30 becomes 20. Screens not listed keep their number.
static const screen_map STOP_RETURNS[] = {{28, 21}, {29, 21}, {30, 20}, {31, 20}, {104, 20},
                                          {36, 32}, {42, 37}, {49, 44}, {86, 83}};
// The same table as STOP_RETURNS, plus screens 10, 14, 19 and 101.
static const screen_map ALARM_RETURNS[] = {{10, 3},   {14, 11}, {19, 15}, {28, 21}, {29, 21},
                                           {30, 20},  {31, 20}, {104, 20}, {36, 32}, {42, 37},
                                           {101, 37}, {49, 44}, {86, 83}};

// Only the first matching row applies. Without a match, return_screen stays as it is.
template <size_t N> static void remap_return(gui_ctx *ctx, const screen_map (&map)[N]) {
    for (auto &m : map)
        if (ctx->return_screen == m.from) {
            ctx->return_screen = m.to;
            return;
        }
}

// Only with no modal open and popup_block zero; otherwise the message words are set but no page
// opens.
static bool may_open_error_page(const gui_ctx *ctx) {
    return ctx->modal_mode == GUI_MODAL_NONE && ctx->state->popup_block == 0;
}

static void open_error_page(gui_ctx *ctx) { gui_open_popup(ctx, GUI_SCREEN_ERROR, GUI_MODAL_OVERLAY); }

// The step runs at once on the idle state, so any running sequence is stopped before a page opens.
static void stop_sequencing(gui_ctx *ctx) {
    ctx->state->seq_state = seq::idle;
    mgr_msr_step(ctx);
}

// ---------------------------------------------------------------- the R8C's interrupt
static void r8c_alarm(gui_ctx *ctx, uint8_t irq) {
    mgr_state *s = ctx->state;
    // When both alarm bits are set, the L-PE message wins.
    s->error_msg = irq & R8C_IRQ_ALARM_LPE ? MSG_ALARM_LPE : MSG_ALARM_NPE;
    s->msr_error = 0;
    s->msr_warning = WARN_ALARM;
    s->info_msg = 0;
    int32_t r = ctx->return_screen;
    // An N-PE alarm (even together with L-PE) on return screens 42, 49, 86 or 101 shows nothing:
    // error_msg is cleared, but msr_warning keeps WARN_ALARM.
    if ((irq & R8C_IRQ_ALARM_NPE) && (r == 42 || r == 49 || r == 86 || r == 101)) {
        s->error_msg = 0;
        return;
    }
    if (!may_open_error_page(ctx))
        return;
    // Stop, open, then remap: the return screen is mapped after the page has opened.
    stop_sequencing(ctx);
    open_error_page(ctx);
    remap_return(ctx, ALARM_RETURNS);
}

// The register file just read (n bytes): the interrupt byte's events in their order, then a
// rewrite when the R8C asks for one or restarted.
static void r8c_take_events(gui_ctx *ctx, int n) {
    mgr_state *s = ctx->state;
    uint8_t irq = s->r8c_regs[R8C_INTERRUPT];
    mgr_log(s, "r8c interrupt %2X %d\r\n", irq, n);
    // Keeps the debug log within its bound after the line just written.
    mgr_log_guard(s);
    s->data_fresh |= FRESH_R8C;
    if (irq & R8C_IRQ_POWER_OFF) {
        // A failed empty command marks pwr_error, which low_battery reports later as MSG_NO_PWR;
        // the power-off goes ahead anyway.
        if (mgr_pwr_command(0, PWR_SET_EMPTY) < 0)
            s->pwr_error = -1;
        mgr_power_off(ctx, POWER_OFF_BATTERY);
    }
    if (irq & R8C_IRQ_STOP) {
        stop_sequencing(ctx);
        s->msr_error = 0;
        s->msr_warning = WARN_STOP;
        s->info_msg = 0;
        s->error_msg = MSG_STOP;
        if (may_open_error_page(ctx)) {
            open_error_page(ctx);
            remap_return(ctx, STOP_RETURNS);
        }
    }
    if (irq & (R8C_IRQ_ALARM_LPE | R8C_IRQ_ALARM_NPE))
        r8c_alarm(ctx, irq);
    // 0 unless the R8C asked for the alarm mask; a negative result from writing it forces the
    // rewrite below.
    int mask = 0;
    if (irq & R8C_IRQ_MASK_REQUEST)
        mask = mgr_r8c_write_alarm_mask(ctx);
    // A version register at or below R8C_VERSION_REWRITE is also rewritten. With the restart flag
    // also set, mgr_r8c_init runs twice in one pass.
    if (mask < 0 || mgr_r8c_u16(s, R8C_VERSION) <= R8C_VERSION_REWRITE) {
        mgr_log(s, "r8c error detect ... rewrite \r\n");
        mgr_r8c_init(ctx);
    }
    if (s->r8c_regs[R8C_FLG_START] & 1) {
        mgr_log(s, "r8c restarted ... rewrite \r\n");
        mgr_r8c_init(ctx);
    }
}

static void r8c_interrupt(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // Back to register 0, so the read fills r8c_regs from its start with the R8C_RES_COUNT result
    // registers.
    lseek(s->r8c_rd_fd, 0, 0);
    int n = read(s->r8c_rd_fd, s->r8c_regs, R8C_RES_COUNT);
    // A failed or empty read reinitialises the R8C and takes no events.
    if (n <= 0) {
        mgr_r8c_init(ctx);
        return;
    }
    r8c_take_events(ctx, n);
}

// ---------------------------------------------------------------- the shared memory
struct block_row {
    uint16_t addr;
    uint16_t size;
    int bit;          // tick result bit
    uint16_t fresh;   // data_fresh bit
};

// The running type's result block into s: the tick bits of what arrived, -1 for an unreadable
// harmonics block.
static int read_results(mgr_state *s) {
    static const block_row AMP = {MGR_ADDR_RES_AMP, sizeof(res_amp), TICK_AMP, FRESH_AMP},
                           WATT = {MGR_ADDR_RES_WATT, sizeof(res_watt), TICK_WATT, FRESH_WATT},
                           FFT = {MGR_ADDR_RES_FFT, sizeof(res_fft), TICK_FFT, FRESH_FFT},
                           CONT = {MGR_ADDR_RES_CONT, sizeof(res_cont), TICK_CONT, FRESH_CONT},
                           OHM = {MGR_ADDR_RES_OHM, sizeof(res_ohm), TICK_OHM, FRESH_OHM},
                           MOHM = {MGR_ADDR_RES_MOHM, sizeof(res_mohm), TICK_MOHM, FRESH_MOHM},
                           P3 = {MGR_ADDR_RES_3P, sizeof(res_3p), TICK_3P, FRESH_3P},
                           LOOP = {MGR_ADDR_RES_LOOP, sizeof(res_loop), TICK_LOOP, FRESH_LOOP},
                           RCD = {MGR_ADDR_RES_RCD, sizeof(res_rcd), TICK_RCD, FRESH_RCD};
    // Reads a block into `into`. A positive count sets its data_fresh bit; a negative count is
    // passed on unchanged.
    auto take = [s](const block_row &b, void *into) {
        int n = mgr_block_read(s->mem_fd, b.addr, into, b.size);
        if (n > 0)
            s->data_fresh |= b.fresh;
        return n;
    };
    const block_row *row = nullptr;
    // Chosen by the measurement type last sent in the start/stop block.
    switch ((msr_type)s->prm_msrd.msr_type) {
    case msr_type::acquisition:
        switch (s->prm_acq.iv_function) {
        case 0: case 5: case 6: case 7: {
            if (mgr_block_read(s->mem_fd, MGR_ADDR_RES_VOLT, &s->res_volt, sizeof s->res_volt) <= 0)
                return 0;
            // Voltage readings go to res_volt, not to result. Both voltage bits are cleared and
            // only NEW is set, so each new reading counts as not yet shown.
            s->data_fresh = (uint16_t)((s->data_fresh & ~(FRESH_VOLT_NEW | FRESH_VOLT_SHOWN)) |
                                       FRESH_VOLT_NEW);
            return TICK_VOLT;
        }
        case 1: row = &AMP; break;
        case 2:
            // Curves are read only while the trace output is on. Their failures are ignored: the
            // && sets each fresh bit only after a successful read.
            if (s->prm_acq.iv_trace_out) {
                mgr_block_read(s->mem_fd, MGR_ADDR_RES_CURVL, &s->res_curvl, sizeof s->res_curvl) > 0 &&
                    (s->data_fresh |= FRESH_CURVL);
                mgr_block_read(s->mem_fd, MGR_ADDR_RES_CURVN, &s->res_curvn, sizeof s->res_curvn) > 0 &&
                    (s->data_fresh |= FRESH_CURVN);
            }
            row = &WATT;
            break;
        case 3: case 4: {
            int n = take(FFT, s->result);
            // The only path that gives -1. An empty read gives 0.
            return n > 0 ? TICK_FFT : n < 0 ? -1 : 0;
        }
        default: return 0;
        }
        break;
    case msr_type::continuity: row = &CONT; break;
    case msr_type::resistance: row = &OHM; break;
    case msr_type::insulation: row = &MOHM; break;
    case msr_type::earth_3p: row = &P3; break;
    case msr_type::loop: row = &LOOP; break;
    case msr_type::rcd: row = &RCD; break;
    default: return 0;
    }
    // Any failed read here gives 0, never -1.
    return take(*row, s->result) > 0 ? row->bit : 0;
}

static bool over_voltage(const res_volt &v) {
    return v.vlpe_rms >= OVERVOLTAGE || v.vnpe_rms >= OVERVOLTAGE || v.vln_rms >= OVERVOLTAGE ||
           fabsf(v.vlpe_moy) >= OVERVOLTAGE || fabsf(v.vnpe_moy) >= OVERVOLTAGE ||
           fabsf(v.vln_moy) >= OVERVOLTAGE;
}

// A PC session stops measuring and the keys for good, and shows the PC-link screen.
static void pc_link(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // While the PC-link screen is already the return screen, a readable tick only restarts the
    // auto-off and marks the link ready again.
    if (ctx->return_screen == SCREEN_PC_LINK) {
        mgr_autooff_restart(s);
        mgr_pclink_ready = 1;  // a session opened again while the screen shows
        return;
    }
    mgr_block_read(s->mem_fd, MGR_ADDR_PCLINK_FLAGS, &pclink_copy, sizeof pclink_copy);
    // Nothing else happens unless the co-processor reports an open session.
    if (!pclink_copy.session_active)
        return;
    stop_sequencing(ctx);
    // Descriptor 0 is closed and the key table dropped, so keys no longer reach the screens.
    close(0);
    ctx->key_table = nullptr;
    // Memory mode 1 sets the write-inhibit flag and mode 0 clears it; any other mode leaves it as
    // read.
    if (mem_mode_active == 1)
        pclink_copy.write_inhibit = 1;
    else if (mem_mode_active == 0)
        pclink_copy.write_inhibit = 0;
    // The flags go back to shared memory before the screen switch.
    mgr_block_write(s->mem_fd, MGR_ADDR_PCLINK_FLAGS, &pclink_copy, sizeof pclink_copy);
    mgr_goto_screen(ctx, SCREEN_PC_LINK);
    // The screen's opening names itself the return screen too; said here as well, the session
    // is taken over once, whatever the screen's handler does.
    ctx->return_screen = SCREEN_PC_LINK;
    mgr_pclink_ready = 1;  // the screen's opening has saved the setup and written the card
}

static int shared_memory(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    int result = 0;
    // A status read counts as TICK_STATUS even when no result block follows.
    if (mgr_block_read(s->mem_fd, MGR_ADDR_RES_MSRD, &s->res_msrd, sizeof s->res_msrd) > 0) {
        result |= TICK_STATUS;
        s->data_fresh |= FRESH_MSRD;
        seq_debug_text[0] = 'r';
        s->msrd_reads++;
    }
    int blocks = read_results(s);
    // An unreadable harmonics block ends the tick here, before the over-voltage check and the
    // PC-link check.
    if (blocks < 0)
        return -1;
    result |= blocks;
    if ((blocks & TICK_VOLT) && may_open_error_page(ctx) && over_voltage(s->res_volt)) {
        s->error_msg = MSG_OVERVOLTAGE;
        open_error_page(ctx);
        // Leaving the error page then goes to the current main screen.
        ctx->return_screen = mgr_main_screen(ctx);
    }
    if (result) {
        if (blocks)
            seq_debug_text[0] = 'R';
        spinner = (spinner + 1) % 4;
        seq_debug_text[1] = "\\/+X"[spinner];
        s->msrd_reads++;
        // Every tick with data pushes the deadline on, so a running sequence times out only after
        // its data stops.
        if (s->seq_state != seq::idle)
            mgr_set_deadline(s);
    }
    // Checked on every readable shared-memory tick, with or without data.
    pc_link(ctx);
    return result;
}

// ---------------------------------------------------------------- once a second and slower
static void r8c_poll(gui_ctx *ctx, uint32_t t) {
    mgr_state *s = ctx->state;
    if (t == last_r8c_poll)
        return;
    lseek(s->r8c_rd_fd, 0, 0);
    int n = read(s->r8c_rd_fd, s->r8c_regs, R8C_RES_COUNT);
    last_r8c_poll = t;
    // The read acknowledges the R8C's events as the interrupt's does: one that came since the
    // last read (its interrupt not yet taken) is handled here, or it would be lost.
    if (n > 0 && s->r8c_regs[R8C_INTERRUPT]) {
        r8c_take_events(ctx, n);
        return;
    }
    if (n > 0)
        s->data_fresh |= FRESH_R8C;
    // A failed read, or restart bit 0 of FLG_START, reinitialises the R8C. After an empty read the
    // flag tested is the one left from an earlier read.
    if (n < 0 || (s->r8c_regs[R8C_FLG_START] & 1)) {
        mgr_log(s, "r8c restarted ... rewrite \r\n");
        mgr_r8c_init(ctx);
    }
}

static bool supervised(const gui_ctx *ctx, bool whole_range) {
    const mgr_state *s = ctx->state;
    int32_t r = s->rotary_code;
    // The whole range covers ROTARY_CONTINUITY to ROTARY_SETUP; the narrow range covers only 28
    // and 35-39. Monitoring, or an open overlay, counts in either case.
    bool position = whole_range ? r >= ROTARY_CONTINUITY && r <= ROTARY_SETUP
                                : r == 28 || (r >= 35 && r <= 39);
    return s->seq_state == seq::monitoring || position || ctx->modal_mode == GUI_MODAL_OVERLAY;
}

static void charger_supervision(gui_ctx *ctx, uint32_t t) {
    mgr_state *s = ctx->state;
    // The first call records the charger state and initialises the battery, without a step.
    if (s->battery_check_time == 0) {
        s->charger = (uint8_t)mgr_charger_state(ctx);
        mgr_battery_init(ctx);
        s->battery_check_time = last_charger_second = t;
        return;
    }
    if (t == last_charger_second)
        return;
    int state = mgr_charger_state(ctx);
    // A change of charger state steps at once; otherwise a step runs every 60 s. A change does not
    // move battery_check_time.
    if (state != s->charger) {
        mgr_charger_step(ctx);
        s->charger = (uint8_t)state;
    } else if (t - s->battery_check_time >= CHARGER_PERIOD) {
        mgr_charger_step(ctx);
        s->battery_check_time = t;
    }
    last_charger_second = t;
}

static void low_battery(gui_ctx *ctx, uint32_t t) {
    mgr_state *s = ctx->state;
    if (s->lowbatt_check_time == 0) {
        s->lowbatt_check_time = t;  // the first call only starts the clock
        return;
    }
    if (t - s->lowbatt_check_time < LOWBATT_PERIOD)
        return;
    s->lowbatt_check_time = t;
    // While "/dev/pwr0" is unusable, each check clears the message words and shows MSG_NO_PWR, as
    // far as a page may open.
    if (s->pwr_error < 0) {
        s->msr_error = s->msr_warning = 0;
        s->info_msg = 0;
        s->error_msg = MSG_NO_PWR;
        if (may_open_error_page(ctx))
            open_error_page(ctx);
        return;
    }
    // The battery voltage is judged only with no charger connected.
    if (s->charger != CHARGER_NONE)
        return;
    float volts = mgr_r8c_u16(s, R8C_MSR_FLTR_BATT) / R8C_BATT_COUNTS_PER_VOLT;
    if (volts < 8.0f) {
        mgr_goto_screen(ctx, SCREEN_LOW_BATTERY);
        mgr_power_off(ctx, POWER_OFF_BATTERY);
    } else if (volts < 9.0f) {
        if (lowbatt_countdown == 0) {
            s->error_msg = MSG_LOW_BATTERY;
            mgr_goto_screen(ctx, SCREEN_LOW_BATTERY);
            // In power mode 1 the countdown stays at 0, so the screen is shown at every check.
            if (s->pwr_status.mode != 1) {
                if (mgr_pwr_command(0, PWR_SET_EMPTY) < 0)
                    s->pwr_error = -1;
                lowbatt_countdown = LOWBATT_REPEAT;
            }
        } else {
            lowbatt_countdown--;
        }
    } else {
        // At 9 V or above, the countdown starts again.
        lowbatt_countdown = LOWBATT_REPEAT;
    }
}

// Returns the TICK_* bits of what arrived, or -1 for an unreadable harmonics block.
int mgr_tick(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    int result = 0;
    bool fd_event = ctx->cur_flags & GUI_EV_FD;
    bool mem_ready = is_ready(ctx, s->mem_fd);
    if (fd_event) {
        if (is_ready(ctx, s->r8c_rd_fd))
            r8c_interrupt(ctx);
        if (mem_ready) {
            result = shared_memory(ctx);
            if (result < 0)
                return -1;
        } else {
            // A descriptor event without readable shared memory gives 1, the TICK_STATUS bit.
            result += 1;
        }
    }
    // Periodic work runs only with no modal or an overlay; other modal modes skip it.
    if (ctx->modal_mode == GUI_MODAL_NONE || ctx->modal_mode == GUI_MODAL_OVERLAY) {
        uint32_t t = now();
        r8c_poll(ctx, t);
        if (supervised(ctx, false))
            charger_supervision(ctx, t);
        if (supervised(ctx, true))
            low_battery(ctx, t);
        sbar_update(ctx, 0);
        // While both values hold, the reset is sent again at every tick, because nothing here
        // changes board_cmd.
        if (s->charger_cmd_sent == 1 && s->board_cmd == INDICATOR_ALARM_OFF)
            mgr_board_ioctl(INDICATOR_RESET);
    }
    // Counts readable shared-memory ticks after a screen switch. From the 11th on, each one reads
    // every result block until screen_settled is set.
    if (fd_event && mem_ready && s->screen_settled == 0 && ++s->screen_events > 10)
        mgr_read_all_results(ctx);
    return result;
}

}  // namespace korvex
