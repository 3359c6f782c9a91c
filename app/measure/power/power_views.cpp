// power_views.cpp - the record views of the power position: 108 (the terminal voltages stored
// in the record) and 109 (P, U, I and PF stored in the record), for a stored record (label
// above 0) or the unsaved result of page 58. Left and right switch between them; monitoring
// runs again behind them so that TEST can check the live voltages for a new measurement.
#include <cmath>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/clamp/clamp.h"
#include "measure/power/power.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// PF_UNAVAILABLE lies outside -1 to 1, so forcing pf to it always takes the no-value branch below.
constexpr float DC_MEAN_MIN = 1.5f, SHOWN_MIN = 1.0f, P_MIN = 1.0f, PF_UNAVAILABLE = 5.0f;
constexpr int32_t VOLT_FIRST = 5, VOLT_LAST = 7, AMP_FIRST = 3, PF_ROW = 4;
constexpr uint8_t POWER_RECORD_MARKS = 0;

// Page 58 sets label -1 and prepare_record sets 0, so only a label above 0 counts as stored.
bool stored(const mgr_state *s) { return s->cur_record->label > 0; }

// Picks the DC mean over the rms on the same rule as the monitor on screen 55.
void format_pair(display_slot &slot, float moy, float rms, uint16_t acdc, uint32_t mask,
                 uint32_t warning, int16_t dc_code, int16_t ac_code) {
    if (warning & mask) {
        slot.row = fmt_volts(slot.text, slot.unit, 0, FMT_UNAVAILABLE, slot.row, VOLT_LAST, 0);
        return;
    }
    bool dc = acdc == VOLT_CODE_DC && std::fabs(moy) > DC_MEAN_MIN;
    float u = dc ? moy : rms;
    if (std::fabs(u) < SHOWN_MIN)
        u = 0;
    slot.value = u;
    slot.row = fmt_volts(slot.text, slot.unit, u, VOLT_FIRST, slot.row, VOLT_LAST,
                         dc ? dc_code : ac_code);
}

// Each value goes to ids[i] and its unit to ids[i] + 6.
void set_texts(const int32_t *ids, int count) {
    for (int i = 0; i < count; i++) {
        gui_set_text(ids[i], power_slots[i].text);
        gui_set_text(ids[i] + 6, power_slots[i].unit);
    }
}

// The key layout follows the network type saved in the record, read from the single prm_acq byte
// at the iv_triphase offset, not from the live parameters.
void open_common(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    mgr_show_debug_widget(ctx);
    power_keys(s->cur_record->parameters[offsetof(prm_acq, iv_triphase)]);
    mgr_show_memory_key(s, MEMORY_KEY_STORE);
}

// The keys and events both views share.
void common(gui_ctx *ctx, int32_t code, uint32_t flags, uint32_t count, int32_t other,
            bool result_view) {
    // other is the screen that left and right switch to. result_view is true only for view 109.
    mgr_state *s = ctx->state;
    bool saved = stored(s);
    switch (code) {
    // Only an unsaved result can leave for page 57. The sequence is stopped only if its state is
    // at or before monitor_started in the seq order.
    case GUI_KEY_SOFT1:
        if (!saved) {
            if (s->seq_state <= seq::monitor_started) {
                s->seq_state = seq::idle;
                mgr_msr_step(ctx);
            }
            s->prm_acq.iv_trace_out = 0;
            mgr_goto_screen(ctx, POWER_SCREEN_NETWORK);
        }
        return;
    case GUI_KEY_SOFT1 + 1:
        if (!saved)
            mgr_goto_screen(ctx, POWER_SCREEN_WAVE);
        return;
    // Memory opens with 1 for a stored record and with 0 otherwise.
    case GUI_KEY_SOFT1 + 3: mgr_enter_memory(ctx, saved ? 1 : 0); return;
    case GUI_KEY_OK:
        if (!mgr_debug_close_message(ctx))
            mgr_goto_main_screen(ctx);
        return;
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT: mgr_goto_screen(ctx, other); return;
    // For an unsaved result, TEST runs the check with views true, which uses L-PE rms and no
    // frequency. The N message is 56 on view 109 and 54 on view 108.
    case GUI_KEY_TEST: {
        if (saved) {
            mgr_goto_main_screen(ctx);
            return;
        }
        if (!mgr_voltages_ready(s))
            return;
        int16_t msg = power_test_check(s, true, result_view);
        if (msg != 0) {
            power_message(ctx, msg);
            return;
        }
        s->prm_acq.iv_trace_out = 0;
        mgr_goto_screen(ctx, POWER_SCREEN_RESULT);
        return;
    }
    case GUI_KEY_HELP:
        if (!result_view)
            s->prm_acq.iv_trace_out = 0;
        power_help(ctx);
        return;
    default: break;
    }
    if (code != GUI_NO_KEY)
        return;
    // On view 108 only, on a tick with count 4, any nonzero stored message no higher than 99 is
    // shown as an overlay while the screen is not settled.
    if ((flags & GUI_EV_TICK) && count == 4 && !result_view) {
        int16_t message = s->cur_record->error_message;
        if (s->screen_settled == 0 && message != 0 && message <= 99) {
            gui_set_modal(ctx, GUI_MODAL_OVERLAY);
            msg_show_pending(ctx);
        }
        return;
    }
    if (measure_mem_event(ctx, flags)) {
        mgr_msr_step(ctx);
        measure_debug_text(ctx);
    }
}

}  // namespace

// Shows the voltages saved with the record, with the same L-PE/N-PE swap and plug icon as the live
// monitor.
void power_record_voltages(gui_ctx *ctx) {
    const res_volt &v = ctx->state->cur_record->voltages;
    uint32_t w = (uint32_t)v.warning;
    bool r = w & VOLT_WARN_LN_REVERSED;
    constexpr int16_t DC_PLAIN = 221, AC_PLAIN = 173;
    format_pair(power_slots[0], v.vln_moy, v.vln_rms, v.vln_acdc, VOLT_ABSENT_LN, w,
                VOLT_CODE_DC, VOLT_CODE_AC);
    format_pair(power_slots[r ? 3 : 1], v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc, VOLT_ABSENT_LPE, w,
                DC_PLAIN, AC_PLAIN);
    format_pair(power_slots[2], v.vln_moy, v.vln_rms, v.vln_acdc, VOLT_ABSENT_LN, w, DC_PLAIN,
                AC_PLAIN);
    format_pair(power_slots[r ? 1 : 3], v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc, VOLT_ABSENT_NPE, w,
                DC_PLAIN, AC_PLAIN);
    if (w & VOLT_WARN_PLUG_LO) {
        gui_set_icon(POWER_ICON, &power_warning_img, "");
        gui_show_widget(POWER_ICON, 1);
    } else {
        gui_set_icon(POWER_ICON, &power_empty_img, "");
        gui_show_widget(POWER_ICON, 0);
        gui_blink_widget(POWER_ICON, 0);
    }
    static const int32_t ids[] = {210, 211, 212, 213};
    set_texts(ids, 4);
}

// A non-finite P, or a P under 1 W in magnitude, sets P to 0 and forces the power factor to no
// value. For example, P 0.4 W shows 0 W and no PF. A non-finite P shows the placeholder instead.
void power_record_compute(gui_ctx *ctx) {
    const test_record *rec = ctx->state->cur_record;
    res_watt b;
    memcpy(&b, rec->results, sizeof b);
    float p = b.pwr_moy, u = b.vlpe_rms, i = b.i_rms, pf = b.cos_phi;
    bool p_known = std::isfinite(p);
    if (!p_known || std::fabs(p) < P_MIN) {
        p = 0;
        pf = PF_UNAVAILABLE;
    }
    pf = power_pf_clamp(pf);
    display_slot &a = power_slots[0], &bu = power_slots[1], &c = power_slots[2],
                 &e = power_slots[4];
    if (pf >= -1.0f && pf <= 1.0f)
        e.row = fmt_volts(e.text, e.unit, pf, PF_ROW, e.row, PF_ROW, 0);
    else
        fmt_volts(e.text, e.unit, 0, FMT_NO_VALUE, e.row, PF_ROW, 0);
    if (p_known) {
        // Row 0 is passed here instead of a.row.
        a.row = fmt_watts(a.text, a.unit, p, 0);
    } else {
        strcpy(a.text, " ---.-");
        strcpy(a.unit, "W");
    }
    bu.row = fmt_volts(bu.text, bu.unit, u, VOLT_FIRST, bu.row, VOLT_LAST, 0);
    c.row = fmt_amps(c.text, c.unit, i, AMP_FIRST, c.row);
    static const int32_t ids[] = {210, 211, 212};
    set_texts(ids, 3);
    gui_set_text(POWER_PF_TEXT, e.text);
    // The warning icon appears only when the stored message is the low-current one (124).
    gui_set_icon(POWER_WARNING,
                 rec->error_message == POWER_MSG_I_LOW ? &power_warning_img : &power_empty_img, "");
}

// Opening view 108 clears msr_done and restarts monitoring under the same condition as screen 55.
int power_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    if (code == GUI_OPEN) {
        s->msr_done = POWER_RECORD_MARKS;
        open_common(ctx);
        power_record_voltages(ctx);
        clamp_range(s);
        if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
            s->prm_acq.iv_function = POWER_FUNCTION_MONITOR;
            s->seq_state = seq::start_monitor;
            mgr_msr_step(ctx);
        }
        s->restart_monitor = 0;
        return 0;
    }
    common(ctx, code, flags, count, POWER_SCREEN_VIEW_RESULT, false);
    return 0;
}

// Opening view 109 restarts monitoring whenever it is not running, with no check of
// restart_monitor. The arrows are hidden unless debug is set.
int power_result_record_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags,
                               uint32_t count) {
    mgr_state *s = ctx->state;
    if (code == GUI_OPEN) {
        open_common(ctx);
        power_record_compute(ctx);
        if (s->seq_state != seq::monitoring) {
            s->seq_state = seq::start_monitor;
            s->prm_acq.iv_function = POWER_FUNCTION_MONITOR;
            mgr_msr_step(ctx);
        }
        if (!s->setup_values.debug)
            gui_show_widget(POWER_ARROWS, 0);
        return 0;
    }
    common(ctx, code, flags, count, POWER_SCREEN_VIEW_MAIN, true);
    return 0;
}

}  // namespace korvex
