// insul_screens.cpp - the main screen of the insulation position (11) and its measurement page
// (14).
//
// Screen 11 monitors the terminal voltages; TEST pressed (or the remote probe's button) checks
// them and opens page 14, which starts the measurement. The test runs while TEST is held: its
// release returns the sequencing to monitoring, and the first co-processor data seen after
// that completes the result (duration in res1, the block, the R8C copy and the words into the
// record). msr_done is the page's result state (1 once completed); page_value is 1 right after
// a completed result, until a voltage block has been shown while monitoring.
#include <cmath>
#include "ulib/format.h"
#include <cstring>
#include "drivers/board/dev_board.h"
#include "gui/fmt_value.h"
#include "measure/insul/insul.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"
#include "ulib/syscalls.h"

namespace korvex {

namespace {

// Values the co-processor reports in R8C_MSR_INFO_REMOTE for the remote button. follow_remote also
// treats 0 and 3 as meaning neither state and resets the tracking to idle.
constexpr uint8_t REMOTE_RELEASED = 1, REMOTE_PRESSED = 2;
// LPE_MAX bounds both L-PE readings for a local start in main_test. PRESENT_V is the magnitude
// above which show_lpe shows the presence icon. DC_MEAN_MIN is the mean above which a DC-coded
// L-PE voltage is shown by its mean instead of its rms.
constexpr float LPE_MAX = 10.0f, PRESENT_V = 35.355339f, DC_MEAN_MIN = 1.5f;
// A 100 ms pause, taken after the start beep and after each elapsed-time update.
constexpr uint32_t PAUSE_US = 100000;
constexpr uint16_t FRESH_RESULTS = 0x7FF8;  // bits 3 to 14

// Fills the soft keys of screens 11 and 14: key 1 is captioned with the test-voltage code, key 2
// is blank, and the alarm key's picture follows the alarm state.
void keys(const mgr_state *s, uint8_t code, bool alarm) {
    (void)s;
    gui_set_softkey(INSUL_KEY_VOLTAGE, &insul_key_voltage, insul_voltage_caption(code));
    gui_set_softkey(2, &insul_key_blank, "");
    gui_set_softkey(INSUL_KEY_ALARM, alarm ? &insul_key_alarm_on : &insul_key_alarm_off, "");
}

// Opens the error page for message and returns to the screen now shown. With mark, the refusal is
// written into the record first: the error is cleared, the warning is set to INSUL_REFUSED and the
// record is refilled.
void refuse(gui_ctx *ctx, int16_t message, bool mark) {
    mgr_state *s = ctx->state;
    if (mark) {
        s->msr_error = 0;
        s->msr_warning = INSUL_REFUSED;
        insul_fill_record(ctx);
    }
    s->error_msg = message;
    insul_error_page(ctx, gui_state.screen);
}

// TEST pressed on screen 11 (remote: no L-PE check and no stop write).
void main_test(gui_ctx *ctx, bool remote) {
    mgr_state *s = ctx->state;
    const res_volt &v = s->res_volt;
    // The refusals are checked in order: plug warning (recorded in the record), then L-PE (local
    // start only), then VOLT_WARN_N clear. The page opens only when none applies, the voltage is
    // ready and the sequence is monitoring.
    uint32_t w = (uint32_t)v.warning;
    if (w & (VOLT_WARN_PLUG_LO | VOLT_WARN_PLUG_HI)) {
        refuse(ctx, INSUL_MSG_VOLTAGE, true);
    } else if (!remote && !(v.vlpe_rms <= LPE_MAX && v.vlpe_moy <= LPE_MAX)) {
        refuse(ctx, INSUL_MSG_VOLTAGE, false);
    } else if (!(w & VOLT_WARN_N)) {
        refuse(ctx, INSUL_MSG_NO_N, false);
    } else if (insul_voltage_ready(s) && s->seq_state == seq::monitoring) {
        // A local start with a nonzero measurement status first clears startstop and writes
        // prm_msrd back at MGR_ADDR_PRM_MSRD. If the seek fails, the write is skipped.
        if (!remote && s->res_msrd.msr_status != 0) {
            s->prm_msrd.startstop = 0;
            if (lseek(s->mem_fd, MGR_ADDR_PRM_MSRD, 0) >= 0)
                write(s->mem_fd, &s->prm_msrd, sizeof s->prm_msrd);
        }
        mgr_goto_screen(ctx, INSUL_SCREEN_RESULT);
    }
}

// Entering screen 11 clears the result state and the messages, sets the icons and keys, draws the
// voltage monitor and refills the record.
void open_main(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->msr_done = 0;
    mgr_show_debug_widget(ctx);
    s->error_msg = 0;
    gui_set_icon(INSUL_ICON, nullptr, "");
    gui_show_widget(INSUL_PRESENT, 0);
    gui_set_icon(INSUL_PRESENT, &insul_present, "");
    keys(s, s->prm_mohm.iv_vtest, insul_alarm_on(s));
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    insul_voltage_monitor(1, ctx);
    insul_show_press_test(s);
    insul_fill_record(ctx);
    // The sequencing restarts only on request or when it is not already monitoring, so reopening
    // the screen does not interrupt monitoring that is already running.
    if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
        s->seq_state = seq::start_monitor;
        mgr_msr_step(ctx);
    }
    s->restart_monitor = 0;
    // Forgets any earlier remote-button state, so the next remote press on this screen is taken as
    // new.
    s->remote_button_state = 0;
    gui_show_widget(INSUL_ARROWS, 0);
}

void open_result(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // The start time is set one second ahead, and the elapsed time is drawn only once clock_shown
    // reaches it. Example: time 100 gives a start of 101; clock 105 shows 4.
    insul_start_time = (uint32_t)time(nullptr) + 1;
    // The voltages go into the record only when the page is entered from monitoring; otherwise the
    // record keeps those it already has.
    if (s->seq_state == seq::monitoring)
        memcpy(&s->cur_record->voltages, &s->res_volt, sizeof s->res_volt);
    // Stepping right away starts the measurement before the beep and the redraw below.
    s->seq_state = seq::start_measure;
    mgr_msr_step(ctx);
    board_beep beep{ctx->click_hz, (int32_t)ctx->click_ms, ctx->click_level};
    ioctl(ctx->board_fd, (int)BOARD_BEEP, &beep);
    usleep(PAUSE_US);
    gui_set_icon(INSUL_ICON, &insul_unjudged, "");
    mgr_alarm_tone(ctx, 0);
    insul_place_marker(s->mg_alarm);
    mgr_show_debug_widget(ctx);
    keys(s, s->prm_mohm.iv_vtest, insul_alarm_on(s));
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    display_slot *sl = insul_slots;
    // The formatters are called with FMT_NO_VALUE only to get each slot's row; the texts of slots
    // 1 and 2 are then overwritten with "----" and the units " V" and " s".
    sl[0].row = fmt_ohms(sl[0].text, sl[0].unit, 0, FMT_NO_VALUE, 0, 0);
    for (int i = 1; i <= 2; i++)
        sl[i].row = fmt_volts(sl[i].text, sl[i].unit, 0, FMT_NO_VALUE, 0, 0, 0);
    snprintf(sl[2].text, sizeof sl[2].text, "----");
    snprintf(sl[2].unit, sizeof sl[2].unit, " s");
    snprintf(sl[1].text, sizeof sl[1].text, "----");
    snprintf(sl[1].unit, sizeof sl[1].unit, " V");
    for (int i = 0; i <= 2; i++) {
        gui_set_text(INSUL_TEXT_A + i, sl[i].text);
        gui_set_text(INSUL_UNIT_A + i, sl[i].unit);
    }
    gui_set_icon(INSUL_ICON, nullptr, "");
    // The readings are reset before the gauge repaint, so the gauge shows no reading.
    insul_reset_readings();
    gui_repaint_gauge(INSUL_GAUGE);
    gui_set_icon(INSUL_PRESENT, &insul_blank, "");
    insul_fill_record(ctx);
    // A label of -1 marks the record as the current, unstored one, since the views treat only a
    // label above 0 as stored.
    s->cur_record->label = -1;
    s->msr_done = 0;
    s->page_value = 0;
    s->msr_error = s->msr_warning = 0;
    s->info_msg = s->error_msg = 0;
    // The fresh-result bits are cleared so that only data arriving after the start counts. If the
    // remote button is pressed while FRESH_R8C is still set, the state becomes 1, and
    // follow_remote then waits for the release.
    s->data_fresh &= (uint16_t)~FRESH_RESULTS;
    if ((s->data_fresh & FRESH_R8C) && s->r8c_regs[R8C_MSR_INFO_REMOTE] == REMOTE_PRESSED)
        s->remote_button_state = 1;
    s->data_fresh &= (uint16_t)~FRESH_R8C;
    gui_set_icon(INSUL_ARROWS, &insul_blank, "");
    gui_blink_widget(INSUL_PRESENT, 0);
}

// TEST released on page 14 returns the sequencing to monitoring. The next data event in
// result_data then completes the result.
void result_released(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->page_value = 0;
    mgr_alarm_tone(ctx, 0);
    s->seq_state = seq::start_monitor;
    mgr_msr_step(ctx);
    mgr_r8c_restore_batt_bound(ctx);
}

// TEST pressed on page 14. Past measuring, msr_done is cleared, which lets result_data run
// complete again; a new test starts only from monitoring.
void result_pressed(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (s->seq_state > seq::measuring)
        s->msr_done = 0;
    if (s->seq_state != seq::monitoring)
        return;
    // Unlike main_test, this checks INSUL_WARN_BIT13 instead of the plug bits, has no L-PE check,
    // and sets the start time and start_measure itself before going to page 14.
    uint32_t w = (uint32_t)s->res_volt.warning;
    if (w & INSUL_WARN_BIT13) {
        refuse(ctx, INSUL_MSG_VOLTAGE, true);
    } else if (!(w & VOLT_WARN_N)) {
        refuse(ctx, INSUL_MSG_NO_N, false);
    } else if (insul_voltage_ready(s)) {
        insul_start_time = (uint32_t)time(nullptr) + 1;
        s->seq_state = seq::start_measure;
        mgr_msr_step(ctx);
        mgr_goto_screen(ctx, INSUL_SCREEN_RESULT);
    }
}

// The measurement has ended: the result into the record.
void complete(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    // The duration is truncated to whole seconds, written over res1 in the raw result buffer, and
    // then copied with the whole res_mohm into the record. Example: 12.0 gives 12.
    int32_t seconds = (int32_t)insul_elapsed;
    memcpy(s->result + offsetof(res_mohm, res1), &seconds, sizeof seconds);
    memcpy(r->results, s->result, sizeof(res_mohm));
    s->msr_done = 1;
    // When the record's first pass mark is MARK_NOT_JUDGED, control returns to screen 11 after the
    // record has been filled.
    bool unjudged = r->pass_mark[0] == MARK_NOT_JUDGED;
    r->error_word = (int32_t)s->msr_error;
    r->warning_word = (int32_t)s->msr_warning;
    r->info_message = s->info_msg;
    r->error_message = s->error_msg;
    memcpy(r->r8c_registers, s->r8c_regs, REC_R8C_SIZE);
    gui_set_icon(INSUL_ARROWS, &insul_arrows, "");
    // page_value stays 1 until result_data has counted it down on a voltage block during
    // monitoring.
    s->page_value = 1;
    if (unjudged)
        mgr_goto_screen(ctx, INSUL_SCREEN_MAIN);
}

// Edge detection for the remote button. State 1 means pressed, 2 means released after a press, and
// 0 means idle. A release from 1 ends the test; a press from 0 or 2 goes to result_pressed. It
// runs only on fresh co-processor data and consumes that data.
void follow_remote(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (!(s->data_fresh & FRESH_R8C))
        return;
    s->data_fresh &= (uint16_t)~FRESH_R8C;
    uint8_t remote = s->r8c_regs[R8C_MSR_INFO_REMOTE];
    if (s->remote_button_state == 1 && remote == REMOTE_RELEASED) {
        s->remote_button_state = 2;
        result_released(ctx);
    } else if ((s->remote_button_state == 0 || s->remote_button_state == 2) &&
               remote == REMOTE_PRESSED) {
        s->remote_button_state = 1;
        result_pressed(ctx);
    }
    // Values 0 and 3 return the tracking to idle, so the next press is taken even if no release
    // was seen.
    if (remote == 0 || remote == 3)
        s->remote_button_state = 0;
}

void result_data(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // The step runs first, so the three cases below see the sequence state after this data.
    mgr_msr_step(ctx);
    if (s->seq_state == seq::measuring) {
        // Signed 64-bit arithmetic keeps a clock still before the start time negative (for example
        // -1) instead of letting it wrap.
        insul_elapsed = (float)((int64_t)time(nullptr) - (int64_t)insul_start_time);
        // A new resistance block recomputes the readings and the gauge, consumes the bit, and
        // drops any earlier completion.
        if (s->data_fresh & FRESH_MOHM) {
            insul_compute(ctx);
            insul_gauge = insul_gauge_position(insul_slots[0].value);
            gui_repaint_gauge(INSUL_GAUGE);
            s->msr_done = 0;
            s->data_fresh &= (uint16_t)~FRESH_MOHM;
            s->page_value = 0;
        }
    } else if (s->seq_state > seq::measuring && s->msr_done == 0) {
        complete(ctx);
        if (gui_state.screen != INSUL_SCREEN_RESULT)
            return;
    } else if (mgr_take_voltages(s)) {
        insul_discharge(ctx);
        if (s->page_value != 0)
            s->page_value--;
    }
    measure_debug_text(ctx);
    follow_remote(ctx);
}

// Any other event after a test: the L-PE voltage in slot B.
void show_lpe(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    const res_volt &v = s->res_volt;
    // The mean is used only for a DC-coded L-PE voltage whose mean exceeds 1.5 in magnitude.
    // Example: DC with mean 2.0 and rms 2.1 shows 2.0; a mean of 0.4 shows the rms.
    float u = v.vlpe_acdc == VOLT_CODE_DC && std::fabs(v.vlpe_moy) > DC_MEAN_MIN ? v.vlpe_moy
                                                                                 : v.vlpe_rms;
    if (std::fabs(u) < 1.0f)
        u = 0;
    display_slot &b = insul_slots[1];
    b.value = u;
    b.row = fmt_volts(b.text, b.unit, u, 5, b.row, 0, 0);
    gui_set_text(INSUL_TEXT_A + 1, b.text);
    gui_set_icon(INSUL_PRESENT, std::fabs(u) > PRESENT_V ? &insul_present : nullptr, "");
}

}  // namespace

// Handler of screen 11. Keys are handled first. TEST counts only while monitoring. After the keys,
// only memory data events go on.
int insul_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_main(ctx); return 0;
    case GUI_KEY_SOFT1: mgr_goto_screen(ctx, INSUL_SCREEN_VOLTAGE); return 0;
    case GUI_KEY_SOFT1 + 2: mgr_goto_screen(ctx, INSUL_SCREEN_ALARM); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, 0); return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    case GUI_KEY_TEST_PRESSED:
        if (s->seq_state == seq::monitoring)
            main_test(ctx, false);
        return 0;
    default: break;
    }
    if (code != GUI_NO_KEY || !measure_mem_event(ctx, flags))
        return 0;
    mgr_msr_step(ctx);
    measure_debug_text(ctx);
    if (s->seq_state != seq::monitoring)
        return 0;
    // The voltage block is drawn only when mgr_take_voltages reports one.
    if (mgr_take_voltages(s))
        insul_voltage_monitor(0, ctx);
    // A remote press starts a test only while backlight_deadline is nonzero. Setting the state to
    // 1 makes page 14 wait for the release.
    if (s->r8c_regs[R8C_MSR_INFO_REMOTE] == REMOTE_PRESSED && s->backlight_deadline != 0) {
        s->remote_button_state = 1;
        main_test(ctx, true);
    }
    return 0;
}

// Handler of page 14. The TEST keys and the default case fall through to the common part below;
// every other key returns at once.
int insul_result_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_result(ctx); return 0;
    case GUI_KEY_SOFT1:
        mgr_alarm_output(0);
        mgr_goto_screen(ctx, INSUL_SCREEN_VOLTAGE);
        return 0;
    case GUI_KEY_SOFT1 + 2:
        mgr_alarm_output(0);
        mgr_alarm_tone(ctx, 0);
        mgr_goto_screen(ctx, INSUL_SCREEN_ALARM);
        return 0;
    case GUI_KEY_SOFT1 + 3:
        if (s->msr_done != 0) {
            mgr_alarm_tone(ctx, 0);
            mgr_alarm_output(0);
            mgr_enter_memory(ctx, 1);
        }
        return 0;
    case GUI_KEY_OK:
        mgr_alarm_output(0);
        mgr_alarm_tone(ctx, 0);
        if (!mgr_debug_goto_screen(ctx, INSUL_SCREEN_VIEW_RESULT))
            mgr_goto_screen(ctx, INSUL_SCREEN_MAIN);
        return 0;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        if (s->msr_done == 1) {
            mgr_alarm_output(0);
            mgr_goto_screen(ctx, INSUL_SCREEN_VIEW_MAIN);
        }
        return 0;
    case GUI_KEY_HELP:
        mgr_alarm_output(0);
        mgr_alarm_tone(ctx, 0);
        gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
        // After help, control returns to view 99 once the result is complete, or to screen 11
        // otherwise.
        ctx->return_screen = s->msr_done == 1 ? INSUL_SCREEN_VIEW_RESULT : INSUL_SCREEN_MAIN;
        return 0;
    case GUI_KEY_TEST: result_released(ctx); break;
    case GUI_KEY_TEST_PRESSED: result_pressed(ctx); break;
    default:
        // Other keys, with no modal open and a voltage block available, refresh the L-PE voltage.
        if (code != GUI_NO_KEY && ctx->modal_mode == GUI_MODAL_NONE && mgr_take_voltages(s))
            show_lpe(ctx);
        break;
    }
    // A handler above may have left page 14, in which case the common part is skipped.
    if (gui_state.screen != INSUL_SCREEN_RESULT)
        return 0;
    // The common part of every event.
    if (s->seq_state == seq::measuring && s->page_value == 0 &&
        s->clock_shown >= insul_start_time) {
        insul_elapsed = (float)(s->clock_shown - insul_start_time);
        snprintf(insul_slots[2].text, sizeof insul_slots[2].text, " %5.0f", (double)insul_elapsed);
        gui_set_text(INSUL_TEXT_A + 2, insul_slots[2].text);
        usleep(PAUSE_US);
    }
    // On ticks whose count is 1, 51, 101 and so on, a pending error is shown as an overlay, unless
    // a modal is already open.
    if ((flags & GUI_EV_TICK) && count % 50 == 1 && s->error_msg != 0 &&
        ctx->modal_mode == GUI_MODAL_NONE) {
        gui_set_modal(ctx, GUI_MODAL_OVERLAY);
        msg_show_pending(ctx);
    }
    if (code == GUI_NO_KEY && measure_mem_event(ctx, flags))
        result_data(ctx);
    return 0;
}

}  // namespace korvex
