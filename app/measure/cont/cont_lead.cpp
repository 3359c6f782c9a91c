// cont_lead.cpp - the lead compensation of the continuity position (screen 5).
//
// With the leads short-circuited, TEST runs one 200 mA measurement with the fixed lead block
// (lead_comp_pending makes the sequencing send it); OK then stores the three lead values and
// switches compensation on, or, for a result with an error or warning word or leads of 2.5 ohm
// or more (5 ohm or more together), restores the defaults and switches it off. msr_done is 1
// once a lead result is shown; OK acts only then.
#include <cmath>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/cont/cont.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_seq.h"

namespace korvex {

namespace {

constexpr float LEAD_CAP = 5.0f, LEAD_MAX = 2.5f, LEADS_MAX = 5.0f, LEAD_DEFAULT = 0.03f;

void show_lead(float v) {
    display_slot &a = cont_slots[0];
    a.value = v;
    fmt_ohms_capped(a.text, a.unit, v, LEAD_CAP);
    gui_set_text(CONT_TEXT_A, a.text);
    gui_set_text(CONT_UNIT_A, a.unit);
}

void start(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (!mgr_voltages_ready(s))
        return;
    s->msr_done = 0;
    switch (cont_lead_check(s)) {
    case 1:
        s->msr_error = 0;
        s->msr_warning = CONT_REFUSED;
        s->info_msg = 0;
        s->error_msg = CONT_MSG_VOLTAGE;
        cont_error_page(ctx, CONT_SCREEN_LEAD);
        return;
    case 3:
        s->info_msg = 0;
        s->msr_error = s->msr_warning = 0;
        s->error_msg = CONT_MSG_NO_N;
        cont_error_page(ctx, CONT_SCREEN_LEAD);
        return;
    default:
        s->lead_comp_pending = 1;
        s->seq_state = seq::start_measure;
        mgr_msr_step(ctx);
    }
}

void accept(mgr_state *s) {
    res_cont r;
    memcpy(&r, s->result, sizeof r);
    float pe = std::fabs(r.rcomppe), l = std::fabs(r.rcompl);
    bool ok = r.error == 0 && r.warning == 0 && pe < LEAD_MAX && l < LEAD_MAX &&
              pe + l < LEADS_MAX;
    if (ok) {
        s->contcmp[0] = r.rcomppe;
        s->contcmp[1] = r.rcompn;
        s->contcmp[2] = r.rcompl;
        s->lead_enable |= 1;
        s->prm_cont.iv_complead_cont = r.rcomppe + r.rcompl;
    } else {
        s->lead_enable &= (uint8_t)~1;
        s->contcmp[0] = s->contcmp[1] = s->contcmp[2] = LEAD_DEFAULT;
        s->prm_cont.iv_complead_cont = 2 * LEAD_DEFAULT;
    }
}

}  // namespace

int cont_lead_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
        gui_set_icon(CONT_ICON, &cont_lead_wait, "");
        gui_blink_widget(CONT_ICON, 0);
        show_lead(s->contcmp[0] + s->contcmp[2]);
        s->msr_done = 0;
        if (s->restart_monitor == 1 || s->seq_state != seq::monitoring) {
            s->seq_state = seq::start_monitor;
            mgr_msr_step(ctx);
        }
        s->restart_monitor = 0;
        return 0;
    case GUI_KEY_TEST: start(ctx); return 0;
    case GUI_KEY_OK:
        if (s->msr_done == 1) {
            accept(s);
            mgr_goto_main_screen(ctx);
        }
        return 0;
    case GUI_KEY_SOFT1 + 3:
        s->lead_comp_pending = 0;
        mgr_goto_main_screen(ctx);
        return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    default: break;
    }
    if (code != GUI_NO_KEY || !measure_mem_event(ctx, flags))
        return 0;
    mgr_msr_step(ctx);
    if (s->lead_comp_pending == 1 && s->seq_state == seq::monitoring) {
        res_cont r;
        memcpy(&r, s->result, sizeof r);
        gui_blink_widget(CONT_ICON, 0);
        gui_set_icon(CONT_ICON, &cont_lead_done, "");
        s->lead_comp_pending = 0;
        s->msr_done = 1;
        mgr_msr_step(ctx);
        show_lead(r.rcomppe + r.rcompl);
    } else if (s->lead_comp_pending == 0) {
        mgr_take_voltages(s);
    }
    return 0;
}

}  // namespace korvex
