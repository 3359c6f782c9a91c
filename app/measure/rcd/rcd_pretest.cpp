// rcd_pretest.cpp - the RCD pre-test checks and the R8C mode of a starting test
// (rcd_pretest.h).
#include "measure/rcd/rcd_pretest.h"
#include <cmath>
#include "measure/rcd/rcd_params.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_r8c.h"

namespace korvex {

// Bits of res_volt.warning used by the checks. WARN_BLOCKED alone blocks a test without choosing a
// terminal message.
constexpr uint32_t WARN_REVERSED = 1u << 0, WARN_L = 1u << 1, WARN_N = 1u << 2,
                   WARN_PE = 1u << 3, WARN_BLOCKED = 1u << 14;
constexpr uint32_t PRETEST_ERROR_WORD = 0x00010000, PRETEST_SUPPLY_WORD = 0x00020000,
                   PRETEST_HOT_WORD = 0x00040000;
// The earth-rod probe resistance above which the rod step refuses, in ohm.
constexpr float ROD_PROBE_MAX = 16500;              // ohm
constexpr float SUPPLY_MIN = 90, SUPPLY_MAX = 550;  // V
constexpr float LOW_SUPPLY = 100, LOW_SUPPLY_CURRENT_MAX = 0.95f;
constexpr float HIGH_SUPPLY = 280;                  // above it the instrument injects half
constexpr float TEMP_MAX = 60, TEMP_COUNTS = 6.2f;  // degrees; counts a degree
// Two-wire modes and interrupt masks of a starting RCD test.
constexpr uint8_t RCD_MASK_TEST = 248, RCD_MASK_TEST_ALARM = 249;
constexpr uint16_t TWO_WIRE_OFF = 0, TWO_WIRE_N = 2;

// Takes the largest magnitude of the four readings, so a supply is judged by whichever of RMS or
// mean is higher. Example: L-PE RMS 230, L-N mean -5 and L-N RMS 229 give 230.
float rcd_supply_voltage(const mgr_state *s) {
    const res_volt &v = s->res_volt;
    bool reversed = v.warning & WARN_REVERSED;
    float pe_rms = reversed ? v.vnpe_rms : v.vlpe_rms;
    float pe_moy = reversed ? v.vnpe_moy : v.vlpe_moy;
    float u = pe_rms;
    u = std::fmax(u, std::fabs(pe_moy));
    u = std::fmax(u, std::fabs(v.vln_moy));
    return std::fmax(u, v.vln_rms);
}

// Reads the filter temperature only when this cycle's R8C data is fresh; otherwise it reports not
// hot. The register is taken as signed counts: 400 counts give 64.5 degrees (hot), and 372 give
// exactly 60 (not hot, because the limit is strict).
static bool too_hot(const mgr_state *s) {
    if (!(s->data_fresh & FRESH_R8C))
        return false;
    int16_t counts = (int16_t)mgr_r8c_u16(s, R8C_MSR_FLTR_TEMP);
    return counts / TEMP_COUNTS > TEMP_MAX;
}

// The earth rod, frequency, supply and low-supply current steps: the last refusal's result.
static int supply_steps(mgr_state *s) {
    const res_volt &v = s->res_volt;
    int r = RCD_PRETEST_OK;
    float ul = mgr_ul_limit(s);
    // The rod voltage and probe steps run only while a rod is detected. A rod voltage above UL
    // takes precedence over the probe resistance.
    if (v.vpiq_noise_roddet) {
        if (v.vpiq_rms > ul || v.vpiq_moy > ul)
            s->error_msg = RCD_MSG_ROD_VOLTAGE, r = RCD_PRETEST_BLOCKED;
        else if (v.rpi > ROD_PROBE_MAX)
            s->error_msg = RCD_MSG_ROD_PROBE, r = RCD_PRETEST_BLOCKED;
    }
    // Each later failing step overwrites error_msg and r, so the last refusal wins. Accepted bands
    // are 15.8 to 17.5 Hz and 44.95 to 65 Hz: 16 Hz and 50 Hz pass, 30 Hz and 70 Hz give 42, and
    // 10 Hz gives 41.
    float f = v.freq;
    if (f < 15.8f)
        s->error_msg = RCD_MSG_FREQ_LOW, r = RCD_PRETEST_SUPPLY;
    else if (f > 65.0f || (f > 17.5f && f < 44.95f))
        s->error_msg = RCD_MSG_FREQ_RANGE, r = RCD_PRETEST_SUPPLY;
    float u = rcd_supply_voltage(s);
    if (u < SUPPLY_MIN)
        s->error_msg = RCD_MSG_SUPPLY_LOW, r = RCD_PRETEST_SUPPLY;
    else if (u > SUPPLY_MAX)
        s->error_msg = RCD_MSG_SUPPLY_HIGH, r = RCD_PRETEST_SUPPLY;
    // Below 100 V the product of IΔn and the multiplier's factor is limited. Example: at 95 V, IΔn
    // 0.5 A with a factor of 2 gives 1.0 > 0.95, so the step refuses with 58 even though 95 V
    // passed the range step.
    if (u < LOW_SUPPLY && s->prm_rcd.iv_ratedcurrent *
                                  rcd_current_factor(s, s->setup_values.rcd_multiplier) >
                              LOW_SUPPLY_CURRENT_MAX)
        s->error_msg = RCD_MSG_SUPPLY_LOW, r = RCD_PRETEST_SUPPLY;
    return r;
}

// A voltage-block error blocks without a message. Otherwise terminal flags block before the supply
// steps run, and overheating then overrides either outcome with result 3.
int rcd_pretest_check(mgr_state *s) {
    int r;
    uint32_t w = s->res_volt.warning;
    if (s->res_volt.error) {
        r = RCD_PRETEST_BLOCKED;
    } else {
        if (w & (WARN_L | WARN_PE | WARN_BLOCKED)) {
            // An N flag also picks 56 when it comes together with the PE or block bit. With only
            // the block bit set, error_msg keeps its previous value.
            if (w & (WARN_L | WARN_N))
                s->error_msg = RCD_MSG_TERMINAL_LN;
            else if (w & WARN_PE)
                s->error_msg = RCD_MSG_TERMINAL_PE;
            r = RCD_PRETEST_BLOCKED;
        } else {
            r = supply_steps(s);
        }
        if (too_hot(s))
            s->error_msg = RCD_MSG_HOT, r = RCD_PRETEST_HOT;
    }
    // Only refusals write the measurement words; a pass leaves msr_error, msr_warning and info_msg
    // untouched. Supply and heat refusals are reported as warnings, with msr_error cleared.
    switch (r) {
    case RCD_PRETEST_BLOCKED: s->msr_error = PRETEST_ERROR_WORD; break;
    case RCD_PRETEST_SUPPLY:
    case RCD_PRETEST_HOT:
        s->msr_error = 0;
        s->msr_warning = r == RCD_PRETEST_SUPPLY ? PRETEST_SUPPLY_WORD : PRETEST_HOT_WORD;
        s->info_msg = 0;
        break;
    default: break;
    }
    return r;
}

// The largest IΔn the instrument injects at this supply for the RCD type in force: 1 A, half
// above 280 V, half again for the half-wave types.
static float current_limit(const mgr_state *s) {
    // Example: a 300 V supply on a half-wave type gives 1 A / 2 / 2 = 0.25 A.
    float most = rcd_supply_voltage(s) > HIGH_SUPPLY ? RCD_CURRENT_MAX / 2 : RCD_CURRENT_MAX;
    int32_t type = rcd_current_type(s);
    if (type == RCD_TYPE_HALF_POS || type == RCD_TYPE_HALF_NEG)
        most /= 2;
    return most;
}

// 68 when the fault-voltage pre-test current (fraction x IΔn) is below its minimum.
static int uf_current_check(mgr_state *s) {
    // A fraction of 0 means there is no fault-voltage pre-test, so no minimum current applies.
    float fraction = s->prm_rcd.iv_loop_proportion;
    if (fraction > 0 && fraction * s->prm_rcd.iv_ratedcurrent < RCD_UF_CURRENT_MIN) {
        s->error_msg = RCD_MSG_UF_CURRENT;
        return 1;
    }
    return 0;
}

int rcd_trip_pretest(mgr_state *s) {
    int32_t m = s->setup_values.rcd_multiplier;
    // The allowed IΔn is the supply and type limit divided by the chosen multiple's divisor.
    float most = current_limit(s) / rcd_multiple_divisor(s, m);
    if (s->prm_rcd.iv_ratedcurrent > most) {
        s->error_msg = RCD_MSG_CURRENT_HIGH;
        return 1;
    }
    bool board = rcd_has_board(s);
    uint8_t proportion = 1;
    float loop = s->setup_values.rcd_uf_check;
    // The first matching multiple wins. x5 also turns the fault-voltage pre-test off, the
    // fault-voltage entry sets proportion 0, and every other multiple keeps 1. iv_loop_proportion
    // is written before uf_current_check reads it, so x5 never refuses with 68.
    if (m == RCD_X2)
        proportion = 2;
    else if (board && m == RCD_B_X4)
        proportion = 4;
    else if (m == (board ? RCD_B_X5 : RCD_X5))
        proportion = 5, loop = 0;
    else if (m == rcd_uf_index(s))
        proportion = 0;
    s->prm_rcd.iv_currentproportion = proportion;
    s->prm_rcd.iv_loop_proportion = loop;
    return uf_current_check(s);
}

int rcd_ramp_precheck(mgr_state *s) {
    // The ramp is checked against the plain supply and type limit, with no multiple divisor.
    if (s->prm_rcd.iv_ratedcurrent > current_limit(s)) {
        s->error_msg = RCD_MSG_CURRENT_HIGH;
        return 1;
    }
    s->prm_rcd.iv_loop_proportion = s->setup_values.rcd_uf_check;
    return uf_current_check(s);
}

void rcd_r8c_test_mode(gui_ctx *ctx) {
    uint32_t w = ctx->state->res_volt.warning;
    // Reversal takes precedence over the N flag.
    if (w & WARN_REVERSED)
        mgr_r8c_set_mode(ctx, RCD_MASK_TEST, TWO_WIRE_OFF);
    else if (w & WARN_N)
        mgr_r8c_set_mode(ctx, RCD_MASK_TEST, TWO_WIRE_N);
    else
        mgr_r8c_set_mode(ctx, RCD_MASK_TEST_ALARM, TWO_WIRE_OFF);
}

void rcd_typeb_kind_fixup(mgr_state *s) {
    setup_values &v = s->setup_values;
    // Only a smooth-DC type (above the half-wave ones) with the board and kind G is changed, and
    // the multiplier is forced together with the kind.
    if (rcd_has_board(s) && v.rcd_kind == RCD_KIND_G && v.rcd_type > RCD_TYPE_HALF_NEG) {
        v.rcd_kind = RCD_KIND_STD;
        v.rcd_multiplier = RCD_X2;
    }
}

}  // namespace korvex
