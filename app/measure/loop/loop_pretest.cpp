// loop_pretest.cpp - the pre-test check of the impedance measurements.
//
// The order matters: the terminals and the voltage block first (a refusal there names the
// terminal, PE before N before L), then the supply's highest voltage and its frequency, then
// either the board's temperature (when the supervisor's registers are fresh) or the earth
// rod's voltage against the touch-voltage limit.
#include "measure/loop/loop_pretest.h"
#include <cmath>
#include "mgr/mgr_helpers.h"
#include "mgr/msg_pages.h"

namespace korvex {

namespace {

// Status bits that block a test: L, N, PE terminals and bits 6, 7 and 14.
constexpr uint32_t BLOCK_ALL = 0x40CE;
constexpr uint32_t BLOCK_LINE = 0x40C6;     // the line family needs no PE
constexpr uint32_t BLOCK_TWO_WIRE = 0x40CA; // the high-current loop runs without N

uint32_t blocking_mask(const mgr_state *s, int mode) {
    if (mode == PRETEST_LINE)
        return BLOCK_LINE;
    if (mode == PRETEST_LOOP &&
        s->prm_loop.iv_function == (int16_t)loop_function::loop_high_current &&
        ((uint32_t)s->res_volt.warning & VOLT_WARN_N))
        return BLOCK_TWO_WIRE;
    return BLOCK_ALL;
}

bool rod_probe_too_high(const res_volt &v) {
    return v.vpiq_noise_roddet && v.rpi > PRETEST_ROD_PROBE_MAX;
}

// The highest supply voltage: the phase-to-earth pair of the side carrying the phase (N-PE
// when L and N are reversed), its DC mean when larger, then the L-N mean and RMS.
float highest_supply(const res_volt &v) {
    bool reversed = (uint32_t)v.warning & VOLT_WARN_LN_REVERSED;
    float d = reversed ? v.vnpe_rms : v.vlpe_rms;
    double mean = std::fabs((double)(reversed ? v.vnpe_moy : v.vlpe_moy));
    if (mean > (double)d)
        d = (float)mean;
    if (std::fabs((double)v.vln_moy) > (double)d)
        d = (float)std::fabs((double)v.vln_moy);
    if (v.vln_rms > d)
        d = v.vln_rms;
    return d;
}

int16_t terminal_message(uint32_t flagged, const res_volt &v, int16_t old) {
    if (flagged & VOLT_WARN_PE)
        return MSG_TERMINAL_PE;
    if (flagged & VOLT_WARN_N)
        return MSG_TERMINAL_N;
    if (flagged & VOLT_WARN_L)
        return MSG_TERMINAL_L;
    if (rod_probe_too_high(v))
        return MSG_ROD_PROBE;
    return old;
}

int16_t r8c_temperature_counts(const mgr_state *s) {
    return (int16_t)(s->r8c_regs[R8C_MSR_FLTR_TEMP] | s->r8c_regs[R8C_MSR_FLTR_TEMP + 1] << 8);
}

int finish(mgr_state *s, int result) {
    switch (result) {
    case PRETEST_BLOCKED: s->msr_error = PRETEST_ERROR_BIT; break;
    case PRETEST_SUPPLY:
    case PRETEST_HOT:
        s->msr_error = 0;
        s->msr_warning = result == PRETEST_SUPPLY ? PRETEST_SUPPLY_BIT : PRETEST_HOT_BIT;
        s->info_msg = 0;
        break;
    default: break;
    }
    return result;
}

}  // namespace

int impedance_frequency_check(float hz) {
    if (hz < 15.8f)
        return MSG_FREQ_LOW;
    if (hz > 65.0f)
        return MSG_FREQ_RANGE;
    if (hz > 17.5f && (double)hz < 44.95)
        return MSG_FREQ_RANGE;
    return 0;
}

int impedance_pretest_check(mgr_state *s, int mode) {
    const res_volt &v = s->res_volt;
    uint32_t flagged = (uint32_t)v.warning & blocking_mask(s, mode);
    if (v.error != 0 || flagged || rod_probe_too_high(v)) {
        s->error_msg = terminal_message(flagged, v, s->error_msg);
        return finish(s, PRETEST_BLOCKED);
    }
    float d = highest_supply(v);
    int freq = impedance_frequency_check(v.freq);
    if (d < PRETEST_SUPPLY_MIN || d > PRETEST_SUPPLY_MAX || freq) {
        s->error_msg = d < PRETEST_SUPPLY_MIN   ? MSG_SUPPLY_LOW
                       : d > PRETEST_SUPPLY_MAX ? MSG_SUPPLY_HIGH
                                                : (int16_t)freq;
        return finish(s, PRETEST_SUPPLY);
    }
    if (s->data_fresh & FRESH_R8C) {
        if ((float)r8c_temperature_counts(s) / PRETEST_TEMP_COUNTS > PRETEST_TEMP_MAX) {
            s->error_msg = MSG_OVER_TEMPERATURE;
            return finish(s, PRETEST_HOT);
        }
        return PRETEST_OK;
    }
    float ul = mgr_ul_limit(s);
    if (v.vpiq_noise_roddet && (v.vpiq_rms > ul || v.vpiq_moy > ul)) {
        s->error_msg = MSG_ROD_VOLTAGE;
        return finish(s, PRETEST_BLOCKED);
    }
    return PRETEST_OK;
}

}  // namespace korvex
