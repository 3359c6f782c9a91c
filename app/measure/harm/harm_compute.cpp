// harm_compute.cpp - what the harmonics pages make of a res_fft block: the largest harmonic,
// the bar heights (linear or logarithmic), amplitudes and percentages, the THD text, the range
// checks of a live block, the texts of the bar page and of its record view, and the record.
#include <cmath>
#include <cstring>
#include "gui/fmt_value.h"
#include "measure/harm/harm.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_r8c.h"
#include "storage/records/test_record.h"
#include "ulib/format.h"

namespace korvex {

namespace {

// Turns a copied res_fft block into what the harmonics pages show. harm_largest gives the peak raw
// value, which the linear bars and every percentage divide by. harm_compute_bars picks linear or
// logarithmic heights from harm_scale and fills harm_bars. harm_range_code and harm_voltage_check
// judge a live block or the monitored voltage and write message codes and the error/warning words
// into mgr_state. harm_bar_text and harm_record_text fill the bar page's texts from the live
// result or from the current record, and harm_store copies the live result into that record. SQRT2
// is multiplied into every amplitude.
constexpr float SQRT2 = 1.4142135f;
// The two checks use these bounds differently. harm_range_code accepts a voltage from 10 to 550
// inclusive. harm_voltage_check refuses 550 itself and anything not above 10, and it accepts only
// a frequency strictly between 15.8 and 65.0.
constexpr float U_MIN = 10.0f, U_MAX = 550.0f, F_MIN = 15.8f, F_MAX = 65.0f, I_MIN = 0.001f,
                I_MAX = 210.0f;
// These are passed unchanged to fmt_volts and fmt_amps. The record view's current text starts from
// AMP_RECORD_FIRST, where the live page uses AMP_FIRST.
constexpr int32_t VOLT_FIRST = 5, VOLT_LAST = 7, AMP_FIRST = 3, AMP_RECORD_FIRST = 2;

// n is 1-based. For example, h[n-1] = 50 with a largest of 200 gives 25.0. A largest of 0 yields 0
// instead of dividing by zero.
float percent(const res_fft &r, int n, uint32_t largest) {
    return largest ? (float)r.h[n - 1] * 100.0f / (float)largest : 0.0f;
}

void percent_text(char *out, int size, const res_fft &r, int n, uint32_t largest) {
    snprintf(out, (size_t)size, "%5.1f %%", (double)percent(r, n, largest));
}

}  // namespace

// Returns 0 for an all-zero block, which the percent helpers and harm_bars_linear treat as
// "nothing to scale".
uint32_t harm_largest(const res_fft &r) {
    uint32_t m = 0;
    for (int n = 0; n < FFT_HARMONICS; n++)
        m = r.h[n] > m ? r.h[n] : m;
    return m;
}

// With largest 0 the array is left as it was, so the heights of the previous block stay. Integer
// division truncates: h = 37 with largest 200 gives 3700 / 200 = 18.
void harm_bars_linear(const res_fft &r, uint32_t largest, int32_t *bars) {
    if (largest == 0)
        return;
    for (int n = 0; n < FFT_HARMONICS; n++)
        bars[n] = (int32_t)((uint32_t)r.h[n] * 100u / largest);
}

// top starts from *log_max and only grows, and it is written back. harm_compute_bars zeroes
// harm_log_max first, so the scale follows each block. Example: largest h = 1000 gives top = 3,
// and h = 10 then gives 1 x 100 / 3 = 33. An h of 1 gives log10 = 0, so its height is 0.
void harm_bars_log(const res_fft &r, float *log_max, int32_t *bars) {
    float top = *log_max;
    for (int n = 0; n < FFT_HARMONICS; n++)
        if (r.h[n] > 0 && std::log10((float)r.h[n]) > top)
            top = std::log10((float)r.h[n]);
    *log_max = top;
    // Covers a block whose values are all 0 or 1 (top stays 0) as well as a top that is not a
    // number. In both cases the old heights are kept.
    if (!(top > 0))
        return;
    for (int n = 0; n < FFT_HARMONICS; n++)
        bars[n] = r.h[n] ? (int32_t)(std::log10((float)r.h[n]) * 100.0f / top) : 0;
}

// The returned M becomes harm_max at the callers, and the percent texts divide by it. Exactly one
// of the two scale pictures is shown. The table choice falls into the logarithmic branch here.
uint32_t harm_compute_bars(gui_ctx *ctx, const res_fft &r) {
    mgr_state *s = ctx->state;
    uint32_t m = harm_largest(r);
    harm_log_max = 0;
    bool linear = s->harm_scale == HARM_SCALE_LINEAR;
    if (linear)
        harm_bars_linear(r, m, harm_bars);
    else
        harm_bars_log(r, &harm_log_max, harm_bars);
    gui_show_widget(HARM_SCALE_LIN_PICTURE, linear);
    gui_show_widget(HARM_SCALE_LOG_PICTURE, !linear);
    return m;
}

// n runs from 1 to 51 and indexes h[n - 1]. The raw value is scaled by the block's coeff_to_RMS
// and by SQRT2.
float harm_amplitude(const res_fft &r, int n) { return (float)r.h[n - 1] * r.coeff_to_RMS * SQRT2; }

// thd_ref 0 gives the THDF label and any other value gives THDR. The fraction is multiplied by 100
// to print a percentage.
void harm_thd_text(char *out, int size, const res_fft &r, int32_t thd_ref) {
    if (thd_ref == 0)
        snprintf(out, (size_t)size, "THDF= %5.1f %%", (double)(100.0f * r.thd_r));
    else
        snprintf(out, (size_t)size, "THDR= %5.1f %%", (double)(100.0f * r.thd_f));
}

// Every test is written as a negated comparison, so a value that is not a number fails the first
// test it meets. For current, the frequency is checked before the current. A clamp other than kind
// 3 yields -1 only once the frequency and the low-current bound pass, and before the upper bound
// is looked at. Example: a voltage block with rms_val 5.0 returns HARM_MSG_U_LOW.
int16_t harm_range_code(const res_fft &r, bool current, uint8_t clamp_kind) {
    float v = r.rms_val, f = r.frq_acq;
    if (!current) {
        if (!(v >= U_MIN)) return HARM_MSG_U_LOW;
        if (!(v <= U_MAX)) return HARM_MSG_U_HIGH;
        if (!(f >= F_MIN)) return HARM_MSG_FREQ_LOW;
        if (!(f <= F_MAX)) return HARM_MSG_FREQ_HIGH;
        return 0;
    }
    if (!(f >= F_MIN)) return HARM_MSG_I_FREQ_LOW;
    if (!(f <= F_MAX)) return HARM_MSG_FREQ_HIGH;
    if (!(v >= I_MIN)) return HARM_MSG_I_LOW;
    if (clamp_kind != 3) return -1;
    if (!(v <= I_MAX)) return HARM_MSG_I_HIGH;
    return 0;
}

// The neutral warning takes precedence and gives result 2. When the voltage is in range and f
// equals 15.8 or 65.0, or is not a number, no branch matches. Then error_msg keeps its previous
// value and result 1 is still returned.
int harm_voltage_check(mgr_state *s) {
    const res_volt &v = s->res_volt;
    int result = 1;
    float u = v.vln_rms, f = v.freq;
    if ((uint32_t)v.warning & VOLT_WARN_N) {
        s->error_msg = HARM_MSG_N;
        result = 2;
    } else if (u >= U_MAX) {
        s->error_msg = HARM_MSG_U_HIGH;
    } else if (!(u > U_MIN)) {  // a voltage that is not a number too
        s->error_msg = HARM_MSG_U_LOW;
    } else if (f > F_MIN && f < F_MAX) {
        return 0;
    } else if (f < F_MIN) {
        s->error_msg = HARM_MSG_FREQ_LOW;
    } else if (f > F_MAX) {
        s->error_msg = HARM_MSG_FREQ_HIGH;
    }
    // Result 1 records the refusal only as a warning and clears the error and info words. Result 2
    // sets the error word and leaves the warning word alone.
    if (result == 1) {
        s->msr_error = 0;
        s->msr_warning = HARM_REFUSED_WARNING;
        s->info_msg = 0;
    } else {
        s->msr_error = HARM_REFUSED;
    }
    return result;
}

void harm_bar_text(int reset, gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    char text[32];
    // A reset shows placeholders and arms page_value, so the range checks wait for
    // HARM_CHECK_SKIPS live refreshes after the page opens.
    if (reset) {
        snprintf(text, sizeof text, " H%d", (int)harm_cursor + 1);
        gui_set_text(HARM_NUMBER, text);
        gui_set_text(HARM_AMPLITUDE, "---.--");
        gui_set_text(HARM_THD_TEXT, "THD-= ---.-%");
        gui_set_text(HARM_PERCENT, "---.--");
        gui_set_text(HARM_RMS, "   -= ---.--");
        s->page_value = HARM_CHECK_SKIPS;
        return;
    }
    res_fft r;
    memcpy(&r, s->result, sizeof r);
    // before is kept so the warning icon is set only when a message appears or changes, not again
    // on every block.
    int16_t before = s->error_msg;
    int n = harm_cursor + 1;
    harm_thd_text(text, sizeof text, r, s->harm_thd_ref);
    gui_set_text(HARM_THD_TEXT, text);
    snprintf(text, sizeof text, " H%d", n);
    gui_set_text(HARM_NUMBER, text);
    // When harm_max is 0 the previous percent text stays on screen.
    if (s->harm_max != 0) {
        percent_text(text, sizeof text, r, n, s->harm_max);
        gui_set_text(HARM_PERCENT, text);
    }
    bool current = s->harm_kind == HARM_KIND_CURRENT;
    display_slot &rms = harm_rms_slot, &amp = harm_slots[1];
    if (!current) {
        rms.row = fmt_volts(rms.text, rms.unit, r.rms_val, VOLT_FIRST, amp.row, VOLT_LAST, 0);
        snprintf(text, sizeof text, "ULN =%s %s", rms.text, rms.unit);
        amp.row = fmt_volts(amp.text, amp.unit, harm_amplitude(r, n), VOLT_FIRST, amp.row,
                            VOLT_LAST, 0);
    } else {
        rms.row = fmt_amps(rms.text, rms.unit, r.rms_val, AMP_FIRST, rms.row);
        snprintf(text, sizeof text, "   I=%s %s", rms.text, rms.unit);
        amp.row = fmt_amps(amp.text, amp.unit, harm_amplitude(r, n), rms.row, amp.row);
    }
    gui_set_text(HARM_RMS, text);
    snprintf(text, sizeof text, "%s %s", amp.text, amp.unit);
    gui_set_text(HARM_AMPLITUDE, text);
    // Counts down the skips armed by a reset; the checks run once it reaches 0.
    if (s->page_value != 0) {
        s->page_value--;
    } else {
        int16_t code = harm_range_code(r, current, s->r8c_regs[R8C_MSR_INFO_CLAMP]);
        // A negative code means the clamp is not the harmonics one. The page returns to the main
        // screen, and the icon step below is skipped.
        if (code < 0) {
            mgr_goto_screen(ctx, HARM_SCREEN_MAIN);
            return;
        }
        // A valid block clears the message, closes any modal and removes the warning icon.
        if (code == 0) {
            s->error_msg = 0;
            gui_set_modal(ctx, GUI_MODAL_NONE);
            gui_set_icon(HARM_WARNING, nullptr, "");
        } else if (s->error_msg != code) {
            s->error_msg = code;
        }
    }
    if (s->error_msg != 0 && s->error_msg != before)
        gui_set_icon(HARM_WARNING, &harm_warning_img, "");
}

// Reads the block from cur_record instead of the live result. The warning icon follows the stored
// block's error field rather than any range check.
void harm_record_text(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    const test_record *rec = s->cur_record;
    res_fft r;
    memcpy(&r, rec->results, sizeof r);
    char text[32];
    int n = harm_cursor + 1;
    harm_thd_text(text, sizeof text, r, s->harm_thd_ref);
    gui_set_text(HARM_THD_TEXT, text);
    snprintf(text, sizeof text, " H%d", n);
    gui_set_text(HARM_NUMBER, text);
    if (s->harm_max != 0) {
        percent_text(text, sizeof text, r, n, s->harm_max);
        gui_set_text(HARM_PERCENT, text);
    }
    display_slot &rms = harm_rms_slot, &amp = harm_slots[1];
    if (rec->test_type == HARM_TYPE_VOLTAGE) {
        rms.row = fmt_volts(rms.text, rms.unit, r.rms_val, VOLT_FIRST, rms.row, VOLT_LAST, 0);
        snprintf(text, sizeof text, "ULPE=%s %s", rms.text, rms.unit);
        amp.row = fmt_volts(amp.text, amp.unit, harm_amplitude(r, n), VOLT_FIRST, amp.row,
                            VOLT_LAST, 0);
    } else {
        rms.row = fmt_amps(rms.text, rms.unit, r.rms_val, AMP_RECORD_FIRST, rms.row);
        snprintf(text, sizeof text, " I:%s %s", rms.text, rms.unit);
        amp.row = fmt_amps(amp.text, amp.unit, harm_amplitude(r, n), rms.row, amp.row);
    }
    gui_set_text(HARM_RMS, text);
    snprintf(text, sizeof text, "%s %s", amp.text, amp.unit);
    gui_set_text(HARM_AMPLITUDE, text);
    gui_set_icon(HARM_WARNING, r.error != 0 ? &harm_warning_img : nullptr, "");
}

// Copies the live block, the R8C registers and the four message words into cur_record. msr_done =
// 1 marks the result stored, and the bar and table pages test this before storing again.
void harm_store(mgr_state *s) {
    test_record *r = s->cur_record;
    memcpy(r->results, s->result, sizeof(res_fft));
    memcpy(r->r8c_registers, s->r8c_regs, REC_R8C_SIZE);
    r->error_word = (int32_t)s->msr_error;
    r->warning_word = (int32_t)s->msr_warning;
    r->info_message = s->info_msg;
    r->error_message = s->error_msg;
    s->msr_done = 1;
}

}  // namespace korvex
