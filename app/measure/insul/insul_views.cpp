// insul_views.cpp - the record views of the insulation position: 98 (the voltages at the start
// of the test) and 99 (the readings, duration and verdict), for the current result or a stored
// record (label above 0). While a view is open the sequencing keeps monitoring, and for the
// current result TEST starts a new test.
#include <cstring>
#include "measure/insul/insul.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"
#include "storage/screens/mem_screens.h"

namespace korvex {

namespace {

// Remote-button register values, the same as on the live pages; 0 and 3 reset the tracking.
constexpr uint8_t REMOTE_RELEASED = 1, REMOTE_PRESSED = 2;

// Only a label above 0 counts as stored; open_result sets -1 for the current result.
bool stored(const mgr_state *s) { return s->cur_record->label > 0; }

// The test-voltage code is read from the record's raw parameter bytes at iv_vtest's offset, so a
// stored record shows its own voltage.
uint8_t record_code(const test_record *r) { return r->parameters[offsetof(prm_mohm, iv_vtest)]; }

// Soft keys taken from the record: the alarm key follows the record's limit_on, not the live
// alarm.
void keys(const test_record *r) {
    gui_set_softkey(INSUL_KEY_VOLTAGE, &insul_key_voltage, insul_voltage_caption(record_code(r)));
    gui_set_softkey(2, &insul_key_blank, "");
    gui_set_softkey(INSUL_KEY_ALARM, r->limit_on ? &insul_key_alarm_on : &insul_key_alarm_off, "");
}

// A new test from a view (TEST or the remote button); the refusals of the live pages.
void new_test(gui_ctx *ctx, int32_t back) {
    // BIT13 is a refusal that is recorded in the record. Both VOLT_WARN_L and VOLT_WARN_N must
    // then be set, where the live pages test only N. The back parameter is the screen the error
    // page returns to.
    mgr_state *s = ctx->state;
    uint32_t w = (uint32_t)s->res_volt.warning;
    if (w & INSUL_WARN_BIT13) {
        s->msr_error = 0;
        s->msr_warning = INSUL_REFUSED;
        insul_fill_record(ctx);
        s->error_msg = INSUL_MSG_VOLTAGE;
        insul_error_page(ctx, back);
    } else if ((w & (VOLT_WARN_L | VOLT_WARN_N)) != (VOLT_WARN_L | VOLT_WARN_N)) {
        s->error_msg = INSUL_MSG_NO_N;
        insul_error_page(ctx, back);
    } else if (s->seq_state == seq::monitoring && insul_voltage_ready(s)) {
        mgr_goto_screen(ctx, INSUL_SCREEN_RESULT);
    }
}

// For a stored record with any error, warning or info word, opens the error page, which returns to
// the memory tree.
void stored_error_page(gui_ctx *ctx) {
    const test_record *r = ctx->state->cur_record;
    if (r->label > 0 && (r->error_word != 0 || r->warning_word != 0 || r->info_message != 0))
        insul_error_page(ctx, GUI_SCREEN_MEMORY_TREE);
}

// For a stored record, TEST returns to the main screen. For the current result, a new test needs
// monitoring and page_value 0, meaning a voltage block has been shown since the result.
void view_pressed(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (stored(s)) {
        mgr_goto_main_screen(ctx);
        return;
    }
    if (s->seq_state > seq::measuring)
        s->msr_done = 0;
    if (s->seq_state == seq::monitoring && s->page_value == 0)
        new_test(ctx, INSUL_SCREEN_VIEW_RESULT);
}

// TEST released on view 99 only returns the sequencing to monitoring.
void view_released(gui_ctx *ctx) {
    mgr_alarm_tone(ctx, 0);
    ctx->state->seq_state = seq::start_monitor;
    mgr_msr_step(ctx);
}

}  // namespace

// Handler of view 98. Voltage and alarm keys work only for the current result; stored records hide
// the press-test prompt.
int insul_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    bool current = !stored(s);
    switch (code) {
    case GUI_OPEN:
        mgr_show_debug_widget(ctx);
        keys(r);
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        insul_record_voltages(ctx);
        insul_show_press_test(s);
        if (!current)
            gui_show_widget(INSUL_PRESS_TEST, 0);
        return 0;
    case GUI_KEY_SOFT1:
        if (current)
            mgr_goto_screen(ctx, INSUL_SCREEN_VOLTAGE);
        return 0;
    case GUI_KEY_SOFT1 + 2:
        if (current)
            mgr_goto_screen(ctx, INSUL_SCREEN_ALARM);
        return 0;
    // The memory argument is 0 for the current result and 1 for a stored record.
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, current ? 0 : 1); return 0;
    case GUI_KEY_OK:
        // OK first closes any debug message; only when there is none does it leave the view.
        if (!mgr_debug_close_message(ctx)) {
            if (current)
                mgr_goto_screen(ctx, INSUL_SCREEN_MAIN);
            else
                mgr_goto_main_screen(ctx);
        }
        return 0;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT: mgr_goto_screen(ctx, INSUL_SCREEN_VIEW_RESULT); return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    // Unlike new_test, only BIT13 is checked here before page 14 opens; the L and N bits are not
    // tested.
    case GUI_KEY_TEST_PRESSED:
        if (!current) {
            mgr_goto_main_screen(ctx);
        } else if ((uint32_t)s->res_volt.warning & INSUL_WARN_BIT13) {
            s->msr_error = 0;
            s->msr_warning = INSUL_REFUSED;
            insul_fill_record(ctx);
            insul_error_page(ctx, INSUL_SCREEN_VIEW_MAIN);
        } else if (s->seq_state == seq::monitoring && insul_voltage_ready(s)) {
            mgr_goto_screen(ctx, INSUL_SCREEN_RESULT);
        }
        return 0;
    default: break;
    }
    if (code != GUI_NO_KEY)
        return 0;
    // On the tick with count 4, while screen_settled is 0, the record's message or the stored
    // error page is shown, and that tick does no data work.
    if ((flags & GUI_EV_TICK) && count == 4 && s->screen_settled == 0) {
        if (!mgr_show_record_message(ctx))
            stored_error_page(ctx);
        return 0;
    }
    if (!measure_mem_event(ctx, flags))
        return 0;
    mgr_msr_step(ctx);
    measure_debug_text(ctx);
    // A remote press starts a test only while monitoring, with fresh co-processor data and a
    // nonzero backlight_deadline. FRESH_R8C is not consumed here.
    if (s->seq_state == seq::monitoring && (s->data_fresh & FRESH_R8C) &&
        s->r8c_regs[R8C_MSR_INFO_REMOTE] == REMOTE_PRESSED && s->backlight_deadline != 0) {
        s->remote_button_state = 1;
        new_test(ctx, INSUL_SCREEN_VIEW_MAIN);
    }
    return 0;
}

// Handler of view 99, drawn from the record's results and limit.
int insul_result_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                               uint32_t count) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    bool current = !stored(s);
    switch (code) {
    case GUI_OPEN:
        mgr_alarm_tone(ctx, 0);
        // The marker is placed at the record's limit rather than the live threshold.
        insul_place_marker(r->limit);
        mgr_show_debug_widget(ctx);
        keys(r);
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        insul_record_compute(ctx);
        insul_gauge = insul_gauge_position(insul_slots[0].value);
        gui_repaint_gauge(INSUL_GAUGE);
        insul_show_press_test(s);
        if (!current)
            gui_show_widget(INSUL_PRESS_TEST, 0);
        // Starts in state 1 when the remote button is already held, so its release is the first
        // edge that counts.
        s->remote_button_state =
            (s->data_fresh & FRESH_R8C) && s->r8c_regs[R8C_MSR_INFO_REMOTE] == REMOTE_PRESSED;
        gui_set_icon(INSUL_ARROWS, &insul_arrows, "");
        gui_set_icon(INSUL_PRESENT, &insul_blank, "");
        return 0;
    case GUI_KEY_SOFT1:
        if (current)
            mgr_goto_screen(ctx, INSUL_SCREEN_VOLTAGE);
        return 0;
    case GUI_KEY_SOFT1 + 2:
        if (current) {
            mgr_alarm_tone(ctx, 0);
            mgr_goto_screen(ctx, INSUL_SCREEN_ALARM);
        }
        return 0;
    case GUI_KEY_SOFT1 + 3:
        if (!current) {
            mgr_enter_memory(ctx, 1);
        } else if (s->msr_done != 0) {
            mgr_alarm_tone(ctx, 0);
            mgr_enter_memory(ctx, 0);
        }
        return 0;
    case GUI_KEY_OK:
        mgr_alarm_tone(ctx, 0);
        if (!mgr_debug_close_message(ctx)) {
            if (current)
                mgr_goto_screen(ctx, INSUL_SCREEN_MAIN);
            else
                mgr_goto_main_screen(ctx);
        }
        return 0;
    case GUI_KEY_RIGHT: mgr_goto_screen(ctx, INSUL_SCREEN_VIEW_MAIN); return 0;
    case GUI_KEY_LEFT: rec_view_previous(ctx, INSUL_SCREEN_VIEW_MAIN); return 0;
    case GUI_KEY_HELP:
        mgr_alarm_tone(ctx, 0);
        gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS);
        return 0;
    case GUI_KEY_TEST: view_released(ctx); return 0;
    case GUI_KEY_TEST_PRESSED: view_pressed(ctx); return 0;
    default: break;
    }
    if (code != GUI_NO_KEY)
        return 0;
    if ((flags & GUI_EV_TICK) && count == 4 && s->screen_settled == 0) {
        // The record's error message is shown as an overlay; otherwise the stored error page is
        // tried.
        if (r->error_message != 0) {
            gui_set_modal(ctx, GUI_MODAL_OVERLAY);
            msg_show_pending(ctx);
        } else {
            stored_error_page(ctx);
        }
        return 0;
    }
    if (!measure_mem_event(ctx, flags))
        return 0;
    // Voltage blocks count page_value down before the step, and view_pressed accepts TEST only
    // once it has reached 0.
    if (mgr_take_voltages(s)) {
        insul_discharge(ctx);
        if (s->page_value != 0)
            s->page_value--;
    }
    mgr_msr_step(ctx);
    measure_debug_text(ctx);
    // The same press and release tracking as follow_remote on page 14, but routed to view_released
    // and view_pressed.
    if (s->data_fresh & FRESH_R8C) {
        s->data_fresh &= (uint16_t)~FRESH_R8C;
        uint8_t remote = s->r8c_regs[R8C_MSR_INFO_REMOTE];
        if (s->remote_button_state == 1 && remote == REMOTE_RELEASED) {
            s->remote_button_state = 2;
            view_released(ctx);
        } else if ((s->remote_button_state == 0 || s->remote_button_state == 2) &&
                   remote == REMOTE_PRESSED) {
            s->remote_button_state = 1;
            view_pressed(ctx);
        }
        if (remote == 0 || remote == 3)
            s->remote_button_state = 0;
    }
    return 0;
}

}  // namespace korvex
