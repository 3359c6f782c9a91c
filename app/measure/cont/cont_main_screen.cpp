// cont_main_screen.cpp - the main screen of the continuity position (3) and its record view
// (84).
//
// Screen 3 keeps voltage monitoring running and shows the terminal voltages; TEST released
// (or the remote probe's button) checks the terminals and opens the result page 10, which
// starts the test. Screen 84 shows the voltages stored in the current record; for a record
// that is not stored its keys act as those of the live screens.
#include <cmath>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/cont/cont.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// Upper bounds that clamp_limits applies to the stored thresholds: 400000 ohm for the resistance
// mode, 40 for 200 mA and 400 for any other current mode.
constexpr float OHM_LIMIT_MAX = 400000, LIMIT_200MA_MAX = 40, LIMIT_12MA_MAX = 400;
// The value of the co-processor's remote register that remote_button treats as the probe's button
// being held.
constexpr uint8_t REMOTE_PRESSED = 2;

// Clamps only the active mode's threshold. Resistance uses ohmalarm, and both current modes share
// contalarm, so a contalarm of 250 set under 12 mA becomes 40 when the main screen opens in 200
// mA. Any mode that is neither ohm nor 200 mA falls to the last branch.
void clamp_limits(mgr_state *s) {
    uint16_t current = s->prm_cont.iv_curent;
    if (current == CONT_MODE_OHM) {
        if (s->ohmalarm > OHM_LIMIT_MAX)
            s->ohmalarm = OHM_LIMIT_MAX;
    } else if (current == CONT_MODE_200MA) {
        if (s->contalarm > LIMIT_200MA_MAX)
            s->contalarm = LIMIT_200MA_MAX;
    } else if (s->contalarm > LIMIT_12MA_MAX) {
        s->contalarm = LIMIT_12MA_MAX;
    }
}

// Builds the setting softkeys from the mode passed in rather than from prm_cont, so the record
// view can show a stored record's mode. The lead key is blank in the resistance mode, where the
// lead key does nothing; otherwise it shows lead_on.
void keys(const mgr_state *s, uint16_t current, uint8_t lead_on) {
    gui_set_softkey(CONT_KEY_CURRENT, &cont_key_current, cont_mode_caption(current));
    const gui_image *lead = current == CONT_MODE_OHM ? &cont_key_blank
                            : lead_on                ? &cont_key_lead_on
                                                     : &cont_key_lead_off;
    gui_set_softkey(CONT_KEY_LEAD, lead, "");
    gui_set_softkey(CONT_KEY_MENU, &cont_key_menu, "");
    (void)s;
}

void open_main(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->msr_done = 0;
    mgr_show_debug_widget(ctx);
    cont_fill_record(ctx);
    s->error_msg = 0;
    keys(s, s->prm_cont.iv_curent, s->lead_enable & 1);
    gui_show_widget(CONT_WARNING, 0);
    gui_blink_widget(CONT_WARNING, 0);
    gui_set_icon(CONT_WARNING, &cont_plain, "");
    clamp_limits(s);
    // Every slot is reset to 0 with the no-value text first. For a pair flagged absent,
    // format_pair keeps the slot's last value, and this makes that value 0 rather than something
    // left by the result page.
    for (display_slot &slot : cont_slots) {
        slot.value = 0;
        slot.row = fmt_volts(slot.text, slot.unit, 0, FMT_NO_VALUE, 0, 0, 0);
    }
    mgr_show_memory_key(s, MEMORY_KEY_RECALL);
    // With first set to 1, the voltages are formatted and shown without the co-processor mode
    // write that each later voltage update makes.
    cont_voltage_monitor(ctx, 1);
    // Monitoring restarts only on request (restart_monitor 1) or when the sequencing is in any
    // state other than monitoring, so reopening the screen during monitoring leaves it running.
    // restart_monitor is cleared in either case.
    if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
        s->seq_state = seq::start_monitor;
        mgr_msr_step(ctx);
    }
    s->restart_monitor = 0;
    gui_show_widget(CONT_ACTIVITY, 0);
}

// TEST released on screens 3 and 84: refused above 12.5 V or with warning bit 11.
void test_released(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (!mgr_voltages_ready(s))
        return;
    uint32_t w = (uint32_t)s->res_volt.warning;
    // Screen 84 takes L-PE from res_volt: the DC mean's magnitude or the RMS value. Screen 3 uses
    // slot A, which format_pair set to 0 below 1 V and left at its last value while L-PE is
    // absent.
    float v = gui_state.screen == CONT_SCREEN_VIEW_MAIN ? cont_lpe_voltage(s->res_volt)
                                                        : std::fabs(cont_slots[0].value);
    // Written as a negated <= so that a NaN voltage is refused as well. The error page returns to
    // whichever screen received TEST.
    if (!(v <= CONT_VOLTAGE_MAX)) {
        s->msr_error = 0;
        s->msr_warning = CONT_REFUSED;
        s->info_msg = 0;
        s->error_msg = CONT_MSG_VOLTAGE;
        cont_error_page(ctx, gui_state.screen);
    } else if (w & VOLT_WARN_PLUG_HI) {
        s->info_msg = 0;
        s->msr_error = 0;
        // Only the plug-high bit of the voltage warning word is kept as the measurement warning.
        s->msr_warning = w & VOLT_WARN_PLUG_HI;
        s->error_msg = CONT_MSG_PLUG;
        cont_error_page(ctx, gui_state.screen);
    } else {
        mgr_goto_screen(ctx, CONT_SCREEN_RESULT);
    }
}

// Acts only while the register reads pressed and backlight_deadline is nonzero. Setting
// remote_button_state to 1 marks the press as held, so the result page's remote handling takes the
// next released reading as TEST released rather than waiting for a new press.
void remote_button(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (s->r8c_regs[R8C_MSR_INFO_REMOTE] != REMOTE_PRESSED || s->backlight_deadline == 0)
        return;
    s->remote_button_state = 1;
    uint32_t w = (uint32_t)s->res_volt.warning;
    // Unlike the TEST key, either plug bit refuses here. The record is filled before the error
    // page so the refusal is recorded with the current data.
    if (w & (VOLT_WARN_PLUG_LO | VOLT_WARN_PLUG_HI)) {
        s->msr_error = 0;
        s->msr_warning = CONT_REFUSED;
        cont_fill_record(ctx);
        s->error_msg = CONT_MSG_VOLTAGE;
        cont_error_page(ctx, CONT_SCREEN_MAIN);
    } else if (mgr_voltages_ready(s)) {
        mgr_goto_screen(ctx, CONT_SCREEN_RESULT);
    }
}

// A record counts as current while its label is below 1; the result page sets it to -1 when it
// opens.
bool is_current(const mgr_state *s) { return s->cur_record->label < 1; }

// The mode is read with memcpy from the record's raw parameter bytes at prm_cont's iv_curent
// offset. A resistance-type record reports the ohm mode whatever those bytes hold.
uint16_t record_current(const test_record *r) {
    uint16_t current;
    memcpy(&current, r->parameters + offsetof(prm_cont, iv_curent), sizeof current);
    return r->test_type == CONT_TYPE_RESISTANCE ? CONT_MODE_OHM : current;
}

}  // namespace

int cont_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_main(ctx); return 0;
    case GUI_KEY_SOFT1: mgr_goto_screen(ctx, CONT_SCREEN_CURRENT); return 0;
    // The lead page opens only outside the resistance mode, matching the blank key that keys()
    // shows there.
    case GUI_KEY_SOFT1 + 1:
        if (s->prm_cont.iv_curent != CONT_MODE_OHM)
            mgr_goto_screen(ctx, CONT_SCREEN_LEAD);
        return 0;
    case GUI_KEY_SOFT1 + 2: mgr_goto_screen(ctx, CONT_SCREEN_MENU); return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, 0); return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    case GUI_KEY_TEST: test_released(ctx); return 0;
    default: break;
    }
    // Key codes not handled above, and idle events that carry no measurement-memory data, end
    // here.
    if (code != GUI_NO_KEY || !measure_mem_event(ctx, flags))
        return 0;
    mgr_msr_step(ctx);
    // The slots are repainted only when mgr_take_voltages reports new voltages. first is 0 here,
    // so each update also writes the monitor mask to the co-processor.
    if (mgr_take_voltages(s)) {
        cont_voltage_monitor(ctx, 0);
    }
    // The remote button is checked after the voltages are taken, so its plug check sees the latest
    // warning word.
    remote_button(ctx);
    measure_debug_text(ctx);
    return 0;
}

int cont_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    test_record *r = s->cur_record;
    // Both values come from the record shown, not from the live settings, and are computed on
    // every call.
    bool current = is_current(s);
    uint16_t mode = record_current(r);
    switch (code) {
    case GUI_OPEN:
        mgr_show_debug_widget(ctx);
        keys(s, mode, r->lead_on);
        mgr_show_memory_key(s, MEMORY_KEY_STORE);
        cont_record_voltages(ctx);
        return 0;
    // For a stored record (label 1 or more), the setting keys do nothing, and MEM enters memory
    // with 1 instead of 0.
    case GUI_KEY_SOFT1:
        if (current)
            mgr_goto_screen(ctx, CONT_SCREEN_CURRENT);
        return 0;
    case GUI_KEY_SOFT1 + 1:
        if (current && mode != CONT_MODE_OHM)
            mgr_goto_screen(ctx, CONT_SCREEN_LEAD);
        return 0;
    case GUI_KEY_SOFT1 + 2:
        if (current)
            mgr_goto_screen(ctx, CONT_SCREEN_MENU);
        return 0;
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, current ? 0 : 1); return 0;
    case GUI_KEY_OK:
        if (!mgr_debug_close_message(ctx))
            mgr_goto_main_screen(ctx);
        return 0;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT: mgr_goto_screen(ctx, CONT_SCREEN_VIEW_RESULT); return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    // On a stored record TEST only returns to the main screen. On a current record it runs the
    // main screen's checks, taking the voltage from res_volt because this is screen 84.
    case GUI_KEY_TEST:
        if (!current)
            mgr_goto_main_screen(ctx);
        else
            test_released(ctx);
        return 0;
    default: break;
    }
    if (code != GUI_NO_KEY)
        return 0;
    // On the tick with count 4, a stored record that carries an error, warning or info word opens
    // the error page, which returns to the memory tree. This happens only when screen_settled is 0
    // and mgr_show_record_message shows nothing. Tick events skip the memory handling below.
    if ((flags & GUI_EV_TICK) && count == 4) {
        if (s->screen_settled == 0 && !mgr_show_record_message(ctx) && r->label > 0 &&
            (r->error_word != 0 || r->warning_word != 0 || r->info_message != 0))
            cont_error_page(ctx, GUI_SCREEN_MEMORY_TREE);
        return 0;
    }
    if (measure_mem_event(ctx, flags)) {
        mgr_msr_step(ctx);
        measure_debug_text(ctx);
    }
    return 0;
}

}  // namespace korvex
