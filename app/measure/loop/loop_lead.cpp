// loop_lead.cpp - page 23: the lead compensation of the loop and line positions.
//
// States: idle (step picture TEST) -> [TEST, no voltage on the leads] measuring
// (lead_comp_pending set, the sequencing sends the lead block, the stopwatch runs) -> done
// (msr_done 1, step picture OK, the three measured leads shown) -> [OK] kept as the
// compensation when plausible, else the compensation is switched off; main screen. Soft key 4
// leaves at any time and keeps nothing.
//
// The loop and line compensation bits of lead_enable (4 and 3) are always set or cleared
// together. mgrd thread only.
#include <cmath>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_screens.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_seq.h"
#include "mgr/msg_pages.h"

namespace korvex {

extern const nx_image_hdr stopwatch_two_thirds_bits, stopwatch_full_bits, stopwatch_third_bits;

namespace {

constexpr float VOLTAGE_MAX = 12.5f;     // V on a lead pair that forbids the measurement
constexpr float PE_PLUS_L_MAX = 5.0f;    // ohm
constexpr float LEAD_DEFAULT = 0.03f;    // ohm, what an uncompensated lead counts as
constexpr int16_t MSG_LPE_VOLTAGE = 44, MSG_NPE_VOLTAGE = 45;
constexpr uint8_t LEADS_BITS = 1u << 4 | 1u << 3;
constexpr int32_t STEP_MAX = 20;
constexpr int LEADS = 3;  // PE, N, L

const gui_image WATCH_FULL = {32, 32, {}, &stopwatch_full_bits};
const gui_image WATCH_THIRD = {32, 32, {}, &stopwatch_third_bits};
const gui_image WATCH_TWO_THIRDS = {32, 32, {}, &stopwatch_two_thirds_bits};
// Step j's picture by j modulo 3.
const gui_image *const WATCH[3] = {&WATCH_FULL, &WATCH_THIRD, &WATCH_TWO_THIRDS};

char text[LEADS][16], unit[LEADS][16];

void show_leads(const float ohms[LEADS]) {
    for (int i = 0; i < LEADS; i++) {
        fmt_ohms_capped(text[i], unit[i], ohms[i], LEAD_CAP);
        gui_set_text(LEAD_VALUE_FIRST + i, text[i]);
        gui_set_text(LEAD_UNIT_FIRST + i, unit[i]);
    }
}

res_cont measured(const mgr_state *s) {
    res_cont r;
    memcpy(&r, s->result, sizeof r);
    return r;
}

float terminal_voltage(float mean, float rms, uint16_t code) {
    return std::fabs(code == VOLT_CODE_DC ? mean : rms);
}

void open_page(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    gui_set_icon(LEAD_STEP, &lead_hint_test, "");
    gui_blink_widget(LEAD_STEP, 0);
    gui_set_icon(LEAD_PROGRESS, &icon_none, "");
    for (int32_t key = 1; key <= 3; key++)
        gui_set_softkey(key, &key_blank, "");
    gui_set_softkey(MEMORY_KEY, &mgr_key_exit, "");
    if (!(s->lead_enable >> 4 & 1))
        for (float &lead : s->loopcmp)
            lead = LEAD_DEFAULT;
    show_leads(s->loopcmp);
    s->msr_done = 0;
}

void test_released(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (!mgr_voltages_ready(s))
        return;
    s->msr_done = 0;
    int check = loop_lead_precheck(s);
    if (check == 0) {
        s->lead_comp_pending = 1;
        s->seq_state = seq::start_measure;
        mgr_msr_step(ctx);
        return;
    }
    s->error_msg = check == 1 ? MSG_LPE_VOLTAGE : MSG_NPE_VOLTAGE;
    gui_set_modal(ctx, GUI_MODAL_OVERLAY);
    msg_show_pending(ctx);
}

void descriptor_event(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    mgr_msr_step(ctx);
    if (s->lead_comp_pending == 1 && s->seq_state == seq::monitoring) {
        gui_blink_widget(LEAD_STEP, 0);
        gui_set_icon(LEAD_STEP, &lead_hint_ok, "");
        gui_set_icon(LEAD_PROGRESS, &icon_none, "");
        res_cont r = measured(s);
        const float leads[LEADS] = {r.rcomppe, r.rcompn, r.rcompl};
        s->lead_comp_pending = 0;
        s->msr_done = 1;
        mgr_msr_step(ctx);
        show_leads(leads);
    } else if (!s->lead_comp_pending) {
        mgr_take_voltages(s);
    }
}

// OK after a measurement: the leads kept, or the compensation off (the values stay).
void accept(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (s->msr_done != 1)
        return;
    res_cont r = measured(s);
    if (loop_lead_acceptable((uint32_t)r.error, (uint32_t)r.warning, r.rcomppe, r.rcompn, r.rcompl)) {
        s->loopcmp[0] = r.rcomppe;
        s->loopcmp[1] = r.rcompn;
        s->loopcmp[2] = r.rcompl;
        s->lead_enable |= LEADS_BITS;
    } else {
        s->lead_enable &= (uint8_t)~LEADS_BITS;
    }
    mgr_goto_main_screen(ctx);
}

bool close_message(gui_ctx *ctx) {
    if (ctx->modal_mode == GUI_MODAL_NONE)
        return false;
    ctx->state->error_msg = 0;
    gui_set_modal(ctx, GUI_MODAL_NONE);
    gui_repaint_screen(ctx);
    return true;
}

void tick(gui_ctx *ctx, uint32_t count) {
    mgr_state *s = ctx->state;
    float freq = s->res_volt.freq;
    float k = freq == 0 ? 1.0f : 50.0f / freq;
    bool quick = s->prm_loop.iv_smoothvalue == 1;
    uint32_t period = (uint32_t)(int32_t)((quick ? 30 : 50) * k + 0.5f);
    loop_lead_progress(s, count, period, quick ? 14 : 28);
}

}  // namespace

int loop_lead_precheck(const mgr_state *s) {
    const res_volt &v = s->res_volt;
    if (terminal_voltage(v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc) > VOLTAGE_MAX)
        return 1;
    if (terminal_voltage(v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc) > VOLTAGE_MAX)
        return 2;
    return 0;
}

void loop_lead_progress(mgr_state *s, uint32_t count, uint32_t period, int32_t steps) {
    if (period == 0 || s->seq_state != seq::measuring || count % period != period / 2)
        return;
    int32_t j = count < period ? 0 : (int32_t)(count / (2 * period)) + 1;
    if (j > STEP_MAX)
        j = STEP_MAX;
    if (j <= steps)
        gui_set_icon(LEAD_PROGRESS, WATCH[j % 3], "");
}

bool loop_lead_acceptable(uint32_t error, uint32_t warning, float pe, float n, float l) {
    return error == 0 && warning == 0 && std::fabs(pe) < LEAD_CAP && std::fabs(l) < LEAD_CAP &&
           std::fabs(n) < LEAD_CAP && pe + l < PE_PLUS_L_MAX;
}

int loop_lead_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t count) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN: open_page(ctx); return 0;
    case GUI_KEY_TEST: test_released(ctx); return 0;
    case GUI_KEY_OK:
        if (!close_message(ctx))
            accept(ctx);
        return 0;
    case GUI_KEY_SOFT1 + 3:
        if (close_message(ctx))
            return 0;
        s->lead_comp_pending = 0;
        mgr_goto_main_screen(ctx);
        return 0;
    case GUI_KEY_HELP: gui_open_popup(ctx, GUI_SCREEN_HELP, GUI_MODAL_KEYS); return 0;
    case GUI_NO_KEY:
        if (flags == GUI_EV_TICK)
            tick(ctx, count);
        else if (flags == GUI_EV_FD && s->mem_fd >= 0 && s->mem_fd < GUI_WATCH_MAX &&
                 (ctx->working >> s->mem_fd & 1))
            descriptor_event(ctx);
        return 0;
    default: return 0;
    }
}

}  // namespace korvex
