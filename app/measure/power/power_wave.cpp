// power_wave.cpp - the power waveform page (56): the voltage and current curves of 256 samples
// with the RMS and peak values of both, in a text group at the top or at the bottom.
//
// The page runs the power measurement with iv_trace_out set, so the co-processor sends both
// curve blocks with every result; the first three pairs after the page opens are dropped. A
// voltage or current out of range shows the warning picture and freezes its curve. The page
// writes nothing into the test record.
#include <cmath>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/power/power.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_seq.h"
#include "ulib/format.h"

namespace korvex {

int32_t power_curve[POWER_CURVES][CURVE_SAMPLES];
int16_t power_shown_message;
char power_wave_text[4][POWER_WAVE_TEXT];

namespace {

constexpr int32_t FULL = 96, SAMPLE_SCALE = 128;
constexpr int16_t DROPPED_PAIRS = 3;
constexpr float U_MIN = 10.0f, U_MAX = 550.0f, I_MIN = 0.1f, I_MAX = 210.0f, SMALL = 0.001f;
constexpr uint16_t BOTH_CURVES = FRESH_CURVL | FRESH_CURVN;
constexpr int URMS = 0, UMAX = 1, IRMS = 2, IMAX = 3;
// Widget ids of the lines Urms, Umax, Irms, Imax in the top and in the bottom group.
constexpr int32_t TOP[4] = {120, 121, 122, 123}, BOTTOM[4] = {127, 126, 125, 124};

bool top_group = true;

// Fills an array with bytes of 1: every point far outside the frame, so none is drawn.
void blank(int32_t *curve) { memset(curve, 1, sizeof(int32_t) * CURVE_SAMPLES); }

void show_current_lines(bool on) {
    const int32_t *ids = top_group ? TOP : BOTTOM;
    gui_show_widget(ids[IRMS], on);
    gui_show_widget(ids[IMAX], on);
}

void set_lines() {
    for (int i = 0; i < 4; i++) {
        gui_set_text(TOP[i], power_wave_text[i]);
        gui_set_text(BOTTOM[i], power_wave_text[i]);
    }
}

void current_texts(mgr_state *s) {
    char text[FMT_TEXT_SIZE], unit[FMT_TEXT_SIZE];
    const res_curve &c = s->res_curvn;
    int32_t row = fmt_amps(text, unit, c.v_max, 2, 0);
    power_slots[0].row = row;
    snprintf(power_wave_text[IMAX], POWER_WAVE_TEXT, "Imax=%s %s", text, unit);
    float rms = std::fabs(c.v_rms) < SMALL ? 0.0f : c.v_rms;
    fmt_amps(text, unit, rms, row, 0);
    snprintf(power_wave_text[IRMS], POWER_WAVE_TEXT, "Irms=%s %s", text, unit);
}

}  // namespace

int32_t power_wave_point(int8_t sample) { return FULL * (int32_t)sample / SAMPLE_SCALE; }

void power_current_curve(const uint8_t *samples, int32_t *out) {
    float sum = 0;
    for (int i = 0; i < CURVE_SAMPLES; i++)
        sum += (float)(int8_t)samples[i];
    float mean = sum / CURVE_SAMPLES;
    int32_t offset = (int32_t)(mean + 0.5f);
    int32_t largest = -256, smallest = 256;
    for (int i = 0; i < CURVE_SAMPLES; i++) {
        int32_t c = FULL * ((int32_t)(int8_t)samples[i] - offset) / SAMPLE_SCALE;
        out[i] = c;
        largest = c > largest ? c : largest;
        smallest = c < smallest ? c : smallest;
    }
    int32_t top = largest > -smallest ? largest : -smallest;
    if (top > FULL)
        for (int i = 0; i < CURVE_SAMPLES; i++)
            out[i] = out[i] * FULL / top;
}

void power_wave_compute(int mode, gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (mode == 1) {
        s->page_value = DROPPED_PAIRS;
        for (int32_t *curve : power_curve)
            blank(curve);
        power_shown_message = -1;
        return;
    }
    if (s->page_value != 0) {
        if ((s->data_fresh & BOTH_CURVES) == BOTH_CURVES) {
            s->data_fresh &= (uint16_t)~BOTH_CURVES;
            s->page_value--;
        }
        return;
    }
    if (s->data_fresh & FRESH_CURVL) {
        s->data_fresh &= (uint16_t)~FRESH_CURVL;
        const res_curve &u = s->res_curvl;
        snprintf(power_wave_text[URMS], POWER_WAVE_TEXT, "Urms= %5.1f V", (double)u.v_rms);
        snprintf(power_wave_text[UMAX], POWER_WAVE_TEXT, "Umax= %5.1f V", (double)u.v_max);
        if (!(u.v_rms >= U_MIN)) {
            s->error_msg = POWER_MSG_U_LOW;
        } else if (u.v_rms > U_MAX) {
            s->error_msg = POWER_MSG_U_HIGH;
        } else {
            s->error_msg = 0;
            for (int i = 0; i < CURVE_SAMPLES; i++)
                power_curve[0][i] = power_wave_point((int8_t)u.y[i]);
        }
    }
    uint8_t kind = s->r8c_regs[R8C_MSR_INFO_CLAMP];
    if (kind == 0 || kind == 1) {
        show_current_lines(false);
        for (int k = 1; k < POWER_CURVES; k++)
            blank(power_curve[k]);
    } else if (s->data_fresh & FRESH_CURVN) {
        s->data_fresh &= (uint16_t)~FRESH_CURVN;
        show_current_lines(true);
        current_texts(s);
        float rms = s->res_curvn.v_rms;
        if (!(rms >= I_MIN))
            s->error_msg = POWER_MSG_I_LOW;
        else if (rms > I_MAX)
            s->error_msg = POWER_MSG_I_HIGH;
        if (s->error_msg == 0) {
            power_current_curve(s->res_curvn.y, power_curve[1]);
            for (int i = 0; i < CURVE_SAMPLES; i++) {
                power_curve[2][i] = power_curve[1][i] + 1;
                power_curve[3][i] = power_curve[1][i] - 1;
            }
        }
    }
    set_lines();
    if (s->error_msg != 0 && s->error_msg != power_shown_message) {
        gui_set_icon(POWER_WARNING, &power_warning_img, "");
        gui_show_widget(POWER_WARNING, 1);
    } else if (s->error_msg == 0) {
        gui_show_widget(POWER_WARNING, 0);
        gui_repaint_screen(ctx);
    }
    power_shown_message = s->error_msg;
}

int power_wave_screen(gui_ctx *ctx, int32_t code, uint8_t, uint32_t flags, uint32_t) {
    mgr_state *s = ctx->state;
    switch (code) {
    case GUI_OPEN:
        mgr_show_memory_key(s, MEMORY_KEY_RECALL);
        mgr_show_debug_widget(ctx);
        top_group = true;
        for (int i = 0; i < 4; i++)
            gui_show_widget(BOTTOM[i], 0);
        // hidden until the first curves: the widget is the result pages' warning too, and
        // still holds their picture
        gui_show_widget(POWER_WARNING, 0);
        power_wave_compute(1, ctx);
        strcpy(power_wave_text[URMS], "Urms= ---.- V");
        strcpy(power_wave_text[UMAX], "Umax= ---.- V");
        strcpy(power_wave_text[IRMS], "Irms= ---.- A");
        strcpy(power_wave_text[IMAX], "Imax= ---.- A");
        set_lines();
        s->prm_acq.iv_trace_out = 1;
        s->prm_acq.iv_function = POWER_FUNCTION_MEASURE;
        s->seq_state = seq::start_measure;
        mgr_msr_step(ctx);
        s->restart_monitor = 0;
        return 0;
    case GUI_KEY_SOFT1:
        top_group = !top_group;
        for (int i = 0; i < 4; i++) {
            gui_show_widget(TOP[i], top_group);
            gui_show_widget(BOTTOM[i], !top_group);
        }
        gui_repaint_screen(ctx);
        return 0;
    case GUI_KEY_SOFT1 + 3:
    case GUI_KEY_OK:
        s->prm_acq.iv_function = POWER_FUNCTION_MONITOR;
        s->prm_acq.iv_trace_out = 0;
        s->seq_state = seq::start_measure;
        mgr_msr_step(ctx);
        mgr_goto_screen(ctx, POWER_SCREEN_MAIN);
        return 0;
    case GUI_KEY_HELP:
        s->seq_state = seq::idle;
        mgr_msr_step(ctx);
        power_help(ctx);
        return 0;
    default: break;
    }
    if (code != GUI_NO_KEY || !measure_mem_event(ctx, flags))
        return 0;
    mgr_msr_step(ctx);
    if (s->seq_state == seq::measuring && (s->data_fresh & (FRESH_WATT | BOTH_CURVES))) {
        s->data_fresh &= (uint16_t)~FRESH_WATT;
        power_wave_compute(0, ctx);
    }
    measure_debug_text(ctx);
    return 0;
}

}  // namespace korvex
