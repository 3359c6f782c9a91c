// cont_result_screen.cpp - the result page of the continuity position (10) and its record view
// (85).
//
// Page 10 starts the test as it opens, computes each result block the co-processor sends and
// freezes the result into the current record when the sequencing is back to monitoring, or
// when MEM, OK or HELP leaves the page. msr_done is the page's result state: 0 while the
// result is not in the record, 1 once it is. page_value counts result blocks left unjudged
// (the page sets it to 0, so every block is judged here).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/cont/cont.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// Remote register readings: 1 is released and 2 is pressed; remote_button also resets its state on
// 0 or 3.
constexpr uint8_t REMOTE_RELEASED = 1, REMOTE_PRESSED = 2;
// Voltage warning bit 13; when it is set, TEST pressed is refused with its own message.
constexpr uint32_t WARN_BIT13 = 0x2000;
// Result rows that stay visible only in the 200 mA mode with iv_polar 2. ROW_WIDGETS_I is also
// hidden in the resistance mode.
constexpr int32_t ROW_WIDGETS_R[] = {201, 211, 217, 202, 212, 218};
constexpr int32_t ROW_WIDGETS_I[] = {203, 213, 219};

uint16_t mode_of(const mgr_state *s) { return s->prm_cont.iv_curent; }
// The number of result bytes copied into the record depends on the layout of the mode's result
// block.
int result_size(uint16_t mode) { return mode == CONT_MODE_OHM ? (int)sizeof(res_ohm) : (int)sizeof(res_cont); }

void show_rows(const int32_t *ids, int n, int on) {
    for (int i = 0; i < n; i++)
        gui_show_widget(ids[i], on);
}

void open_result(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    uint16_t mode = mode_of(s);
    s->msr_done = 0;
    // The voltages and parameters are copied into the record only when the page opens from
    // monitoring. Reopening it in any other sequencing state keeps the record's earlier copy. The
    // measurement then starts at once.
    if (s->seq_state == seq::monitoring) {
        memcpy(&r->voltages, &s->res_volt, sizeof s->res_volt);
        if (mode == CONT_MODE_OHM)
            memcpy(r->parameters, &s->prm_ohm, sizeof(prm_ohm));
        else
            memcpy(r->parameters, &s->prm_cont, sizeof(prm_cont));
    }
    s->seq_state = seq::start_measure;
    mgr_msr_step(ctx);
    s->page_value = 0;
    mgr_show_debug_widget(ctx);
    cont_fill_record(ctx);
    // A label of -1 marks the record as current, so is_current holds and the view pages keep the
    // setting keys working.
    r->label = -1;
    for (int i = 0; i < 3; i++)
        cont_slots[i].row = fmt_ohms(cont_slots[i].text, cont_slots[i].unit, 0, FMT_NO_VALUE, 0, 0);
    cont_slots[3].row = fmt_amps(cont_slots[3].text, cont_slots[3].unit, 0, FMT_NO_VALUE, 0);
    for (int i = 0; i < CONT_SLOTS; i++) {
        gui_set_text(CONT_TEXT_A + i, cont_slots[i].text);
        gui_set_text(CONT_UNIT_A + i, cont_slots[i].unit);
    }
    gui_set_softkey(CONT_KEY_CURRENT, &cont_key_current, cont_mode_caption(mode));
    gui_set_softkey(CONT_KEY_MENU, &cont_key_menu, "");
    gui_set_icon(CONT_ICON, nullptr, "");
    gui_set_icon(CONT_ACTIVITY, nullptr, "");
    if (mode == CONT_MODE_OHM) {
        // Zeroes the 8 bytes that start at the error field of the mode's result layout. A block
        // frozen before the co-processor sends a new one therefore holds zeros there, not the
        // previous test's bytes.
        memset(s->result + offsetof(res_ohm, error), 0, 8);
        gui_set_softkey(CONT_KEY_LEAD, &cont_key_blank, "");
        show_rows(ROW_WIDGETS_I, 3, 0);
    } else {
        memset(s->result + offsetof(res_cont, error), 0, 8);
        gui_set_softkey(CONT_KEY_LEAD, (s->lead_enable & 1) ? &cont_key_lead_on : &cont_key_lead_off,
                        "");
    }
    // Modes other than 200 mA always reset iv_polar to 1. In 200 mA the extra rows stay visible
    // only when iv_polar is 2.
    if (mode != CONT_MODE_200MA) {
        show_rows(ROW_WIDGETS_R, 6, 0);
        s->prm_cont.iv_polar = 1;
    } else if (s->prm_cont.iv_polar != 2) {
        show_rows(ROW_WIDGETS_R, 6, 0);
    }
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    // The message state is cleared so that freeze and the error page see only what this test sets.
    s->msr_error = s->msr_warning = 0;
    s->info_msg = s->error_msg = 0;
}

// The result block, and with r8c the R8C copy, into the record; the result state 1.
void copy_result(mgr_state *s, bool r8c) {
    // Only the mode's result size is copied. For example, a resistance block copies
    // sizeof(res_ohm) bytes, even though s->result is read through res_cont elsewhere.
    memcpy(s->cur_record->results, s->result, (size_t)result_size(mode_of(s)));
    if (r8c)
        cont_record_r8c(s);
    s->msr_done = 1;
}

// MEM, OK and HELP: 1 when the result could be frozen (the sequencing set to next first).
bool freeze(gui_ctx *ctx, seq next, bool r8c, bool negative_check) {
    mgr_state *s = ctx->state;
    // Freezing is allowed once the result is in the record or when no result blocks are left
    // unjudged. page_value is 0 from open_result onward.
    if (!(s->msr_done == 1 || s->page_value == 0))
        return false;
    // The sequencing is moved to next before the copy. MEM passes stop_then_monitor with the R8C
    // copy. OK passes idle without it and with the negative check. HELP passes idle with the R8C
    // copy.
    s->seq_state = next;
    mgr_msr_step(ctx);
    if (s->msr_done == 0)
        copy_result(s, r8c);
    // Sets the negative message when slot A holds a finite value whose shown text parses below
    // fmt_ohm_limit3 for the slot's row.
    if (negative_check && std::isfinite(cont_slots[0].value) &&
        (float)atof(cont_slots[0].text) < fmt_ohm_limit3(cont_slots[0].row))
        s->info_msg = CONT_MSG_NEGATIVE;
    // A first pass mark that is not judged leaves the not-judged message for the next page.
    if (s->cur_record->pass_mark[0] == MARK_NOT_JUDGED)
        s->error_msg = CONT_MSG_NOT_JUDGED;
    cont_record_words(s);
    return true;
}

void test_pressed(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // In any sequencing state past measuring, a press clears msr_done, so the next result is
    // frozen again. Only a press during monitoring goes on to the checks.
    if (s->seq_state > seq::measuring)
        s->msr_done = 0;
    if (s->seq_state != seq::monitoring)
        return;
    uint32_t w = (uint32_t)s->res_volt.warning;
    // The checks run in order: bit 13 refuses, then a clear VOLT_WARN_N shows the no-N message,
    // and only then do ready voltages restart the measurement and reopen page 10.
    if (w & WARN_BIT13) {
        s->msr_error = 0;
        s->msr_warning = CONT_REFUSED;
        cont_fill_record(ctx);
        s->error_msg = CONT_MSG_BIT13;
        cont_error_page(ctx, CONT_SCREEN_RESULT);
    } else if (!(w & VOLT_WARN_N)) {
        s->error_msg = CONT_MSG_NO_N;
        cont_error_page(ctx, CONT_SCREEN_RESULT);
    } else if (mgr_voltages_ready(s)) {
        s->seq_state = seq::start_measure;
        mgr_msr_step(ctx);
        mgr_goto_screen(ctx, CONT_SCREEN_RESULT);
    }
}

void test_released(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    float v = cont_lpe_voltage(s->res_volt);
    // A strict < here: an L-PE voltage exactly at CONT_VOLTAGE_MAX is not restarted on this path,
    // while the main screen accepts it. When the voltages are ready, L-PE is below the limit and
    // no plug-high bit is set, the release goes back to page 10.
    if (mgr_voltages_ready(s) && v < CONT_VOLTAGE_MAX &&
        !((uint32_t)s->res_volt.warning & VOLT_WARN_PLUG_HI)) {
        mgr_alarm_output(0);
        mgr_goto_screen(ctx, CONT_SCREEN_RESULT);
        return;
    }
    // Otherwise the result is frozen as it stands. Monitoring restarts, the block and its R8C copy
    // go into the record, the record stays current (label -1), and view page 85 opens. A result
    // that is not judged leaves everything untouched.
    if (s->cur_record->pass_mark[0] == MARK_NOT_JUDGED)
        return;
    s->seq_state = seq::start_monitor;
    mgr_msr_step(ctx);
    copy_result(s, true);
    cont_record_words(s);
    mgr_alarm_output(0);
    s->cur_record->label = -1;
    mgr_goto_screen(ctx, CONT_SCREEN_VIEW_RESULT);
}

void settings_key(gui_ctx *ctx, int32_t code) {
    mgr_state *s = ctx->state;
    // Setting pages stay closed while measuring, and the lead key does nothing in the resistance
    // mode.
    if (s->seq_state == seq::measuring)
        return;
    if (code == GUI_KEY_SOFT1 + 1 && mode_of(s) == CONT_MODE_OHM)
        return;
    // The sequencing is set to idle only if it is at or before monitor_started.
    if (s->seq_state <= seq::monitor_started) {
        s->seq_state = seq::idle;
        mgr_msr_step(ctx);
    }
    mgr_alarm_output(0);
    static const int32_t pages[] = {CONT_SCREEN_CURRENT, CONT_SCREEN_LEAD, CONT_SCREEN_MENU};
    // Only the three setting codes reach this function, so code - GUI_KEY_SOFT1 is 0, 1 or 2.
    mgr_goto_screen(ctx, pages[code - GUI_KEY_SOFT1]);
}

// The remote probe's button: a press acts as TEST pressed, a release as TEST released
// (release_acts 0: the release only moves the button state).
void remote_button(gui_ctx *ctx, void (*pressed)(gui_ctx *), void (*released)(gui_ctx *)) {
    mgr_state *s = ctx->state;
    // Acts once per fresh co-processor block, and clears the flag so the same reading is not
    // handled twice.
    if (!(s->data_fresh & FRESH_R8C))
        return;
    s->data_fresh &= (uint16_t)~FRESH_R8C;
    uint8_t remote = s->r8c_regs[R8C_MSR_INFO_REMOTE];
    // remote_button_state goes 0 or 2 to 1 on a pressed reading, and 1 to 2 on a released reading.
    // For example, from state 0 the readings 2, 2, 1 call pressed once, ignore the second 2, then
    // call released. A reading of 0 or 3 afterwards returns the state to 0.
    if (s->remote_button_state == 1 && remote == REMOTE_RELEASED) {
        s->remote_button_state = 2;
        if (released)
            released(ctx);
    } else if ((s->remote_button_state == 0 || s->remote_button_state == 2) &&
               remote == REMOTE_PRESSED) {
        s->remote_button_state = 1;
        pressed(ctx);
    }
    if (remote == 0 || remote == 3)
        s->remote_button_state = 0;
}

void data_event(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    // When the sequencing is back to monitoring and the result is not yet stored, the result is
    // frozen once with its R8C copy. Because msr_done becomes 1, later monitoring events skip this
    // branch.
    if (s->seq_state == seq::monitoring && s->msr_done == 0) {
        copy_result(s, true);
        cont_record_words(s);
        gui_set_icon(CONT_ACTIVITY, &cont_frozen, "");
        mgr_show_record_message(ctx);
        mgr_r8c_restore_batt_bound(ctx);
    } else if (s->data_fresh & (FRESH_CONT | FRESH_OHM)) {
        // Both fresh flags are cleared whichever mode is active. msr_done returns to 0 so the
        // newly computed block is frozen when monitoring resumes.
        s->data_fresh &= (uint16_t)~(FRESH_CONT | FRESH_OHM);
        cont_compute(ctx, s->page_value);
        s->msr_done = 0;
        // page_value only counts down during measuring, and never below 0.
        if (s->seq_state == seq::measuring && s->page_value != 0)
            s->page_value--;
    }
    mgr_msr_step(ctx);
    measure_debug_text(ctx);
    remote_button(ctx, test_pressed, test_released);
}

// Same test as the record view on screen 84: a label below 1 marks a record that is not yet
// stored.
bool is_current(const mgr_state *s) { return s->cur_record->label < 1; }

uint16_t record_mode(const test_record *r) {
    uint16_t current;
    memcpy(&current, r->parameters + offsetof(prm_cont, iv_curent), sizeof current);
    return r->test_type == CONT_TYPE_RESISTANCE ? CONT_MODE_OHM : current;
}

void open_view(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    const test_record *r = s->cur_record;
    // The view takes its rows and keys from the record's stored mode and iv_polar byte, not from
    // the live settings.
    uint16_t mode = record_mode(r);
    mgr_show_debug_widget(ctx);
    if (mode == CONT_MODE_OHM) {
        gui_set_softkey(CONT_KEY_LEAD, &cont_key_blank, "");
        show_rows(ROW_WIDGETS_R, 6, 0);
        show_rows(ROW_WIDGETS_I, 3, 0);
    } else {
        gui_set_softkey(CONT_KEY_LEAD, r->lead_on ? &cont_key_lead_on : &cont_key_lead_off, "");
        if (!(mode == CONT_MODE_200MA && r->parameters[offsetof(prm_cont, iv_polar)] == 2))
            show_rows(ROW_WIDGETS_R, 6, 0);
    }
    gui_set_softkey(CONT_KEY_CURRENT, &cont_key_current, cont_mode_caption(mode));
    gui_set_softkey(CONT_KEY_MENU, &cont_key_menu, "");
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
    // The shown values are recomputed from the record's stored result, so no live block is needed.
    cont_record_compute(ctx);
    gui_set_icon(CONT_ACTIVITY, &cont_frozen, "");
}

// TEST pressed (or the remote button) on screen 85.
void view_test(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    mgr_alarm_output(0);
    // For a stored record, TEST only goes back to the main screen. For a current one, the checks
    // match screen 84's; the negated <= also refuses a NaN voltage. The error page returns to this
    // view.
    if (!is_current(s)) {
        mgr_goto_main_screen(ctx);
        return;
    }
    if (!mgr_voltages_ready(s))
        return;
    uint32_t w = (uint32_t)s->res_volt.warning;
    if (!(cont_lpe_voltage(s->res_volt) <= CONT_VOLTAGE_MAX)) {
        s->msr_error = 0;
        s->msr_warning = CONT_REFUSED;
        s->error_msg = CONT_MSG_VOLTAGE;
        cont_error_page(ctx, CONT_SCREEN_VIEW_RESULT);
    } else if (w & VOLT_WARN_PLUG_HI) {
        s->msr_error = 0;
        s->msr_warning = VOLT_WARN_PLUG_HI;
        s->error_msg = CONT_MSG_PLUG;
        cont_error_page(ctx, CONT_SCREEN_VIEW_RESULT);
    } else {
        mgr_goto_screen(ctx, CONT_SCREEN_RESULT);
    }
}

}  // namespace

int cont_result_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_result(ctx); return 0;
    case GUI_KEY_SOFT1:
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2: settings_key(ctx, code); return 0;
    case GUI_KEY_SOFT1 + 3:
        // Memory opens only when the result could be frozen; the sequencing then stops and returns
        // to monitoring.
        if (freeze(ctx, seq::stop_then_monitor, true, false)) {
            mgr_alarm_output(0);
            mgr_enter_memory(ctx, 1);
        }
        return 0;
    case GUI_KEY_OK: {
        bool frozen = freeze(ctx, seq::idle, false, true);
        mgr_alarm_output(0);
        // The view page opens only when freezing succeeded and mgr_debug_goto_screen accepts it;
        // otherwise main screen 3 opens.
        if (!(frozen && mgr_debug_goto_screen(ctx, CONT_SCREEN_VIEW_RESULT)))
            mgr_goto_screen(ctx, CONT_SCREEN_MAIN);
        return 0;
    }
    case GUI_KEY_HELP: {
        // Help is ignored during measuring. Afterwards it returns to the view when the result was
        // frozen, and to main screen 3 otherwise.
        if (s->seq_state == seq::measuring)
            return 0;
        bool frozen = freeze(ctx, seq::idle, true, false);
        mgr_alarm_output(0);
        gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
        ctx->return_screen = frozen ? CONT_SCREEN_VIEW_RESULT : CONT_SCREEN_MAIN;
        return 0;
    }
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
        // The record's voltage view opens only once the result is in the record.
        if (s->msr_done == 1) {
            mgr_alarm_output(0);
            mgr_goto_screen(ctx, CONT_SCREEN_VIEW_MAIN);
        }
        return 0;
    // Pressing and releasing TEST are separate events on this page. Pressing can restart a
    // measurement; releasing either restarts it or freezes the result.
    case GUI_KEY_TEST_PRESSED: test_pressed(ctx); return 0;
    case GUI_KEY_TEST: test_released(ctx); return 0;
    default: break;
    }
    if (code == GUI_NO_KEY && measure_mem_event(ctx, flags))
        data_event(ctx);
    return 0;
}

int cont_result_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                              uint32_t count) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    bool current = is_current(s);
    switch (code) {
    case GUI_OPEN: open_view(ctx); return 0;
    case GUI_KEY_SOFT1:
    case GUI_KEY_SOFT1 + 1:
    case GUI_KEY_SOFT1 + 2: {
        // Setting keys do nothing for a stored record, and the lead key does nothing for a record
        // in the resistance mode.
        if (!current || (code == GUI_KEY_SOFT1 + 1 && record_mode(r) == CONT_MODE_OHM))
            return 0;
        // The sequencing is set to idle only in states before monitoring, so monitoring carries on
        // when a setting page opens.
        if (s->seq_state < seq::monitoring) {
            s->seq_state = seq::idle;
            mgr_msr_step(ctx);
        }
        static const int32_t pages[] = {CONT_SCREEN_CURRENT, CONT_SCREEN_LEAD, CONT_SCREEN_MENU};
        mgr_goto_screen(ctx, pages[code - GUI_KEY_SOFT1]);
        return 0;
    }
    case GUI_KEY_SOFT1 + 3:
        mgr_alarm_output(0);
        mgr_enter_memory(ctx, current ? 0 : 1);
        return 0;
    case GUI_KEY_OK:
        if (!mgr_debug_close_message(ctx))
            mgr_goto_main_screen(ctx);
        return 0;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT: mgr_goto_screen(ctx, CONT_SCREEN_VIEW_MAIN); return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    case GUI_KEY_TEST_PRESSED: view_test(ctx); return 0;
    default: break;
    }
    if (code != GUI_NO_KEY)
        return 0;
    // Same tick handling as screen 84: on count 4, a stored record with an error, warning or info
    // word opens the error page, which returns to the memory tree.
    if ((flags & GUI_EV_TICK) && count == 4) {
        if (s->screen_settled == 0 && !mgr_show_record_message(ctx) && r->label > 0 &&
            (r->error_word != 0 || r->warning_word != 0 || r->info_message != 0))
            cont_error_page(ctx, GUI_SCREEN_MEMORY_TREE);
        return 0;
    }
    if (measure_mem_event(ctx, flags)) {
        mgr_msr_step(ctx);
        measure_debug_text(ctx);
        // The remote button's press acts as TEST pressed on this view, and its release does
        // nothing but advance the button state.
        remote_button(ctx, view_test, nullptr);
    }
    return 0;
}

}  // namespace korvex
