// clamp_range.cpp - what the clamp kind reported by the board supervisor means: the ratio code
// sent to the co-processor, the range checks of a reading and the alarm page's range.
#include "measure/clamp/clamp.h"
#include "mgr/mgr_r8c.h"

namespace korvex {

namespace {

// By kind 0 to 7; kinds above 7 take the last row.
const clamp_kind_row KINDS[] = {
    {2, clamp_check::absent},   {2, clamp_check::absent},   {2, clamp_check::upto_21},
    {3, clamp_check::upto_210}, {1, clamp_check::none},     {2, clamp_check::upto_21},
    {3, clamp_check::none},     {2, clamp_check::none},
};
constexpr uint8_t KIND_ROWS = sizeof KINDS / sizeof KINDS[0];

// The x100 clamp (ratio code 1) reads a tenth of the x1000 clamp's range: its threshold goes
// up to 2.000 A, in the same five characters with three decimals.
const clamp_alarm_range RANGE_X100 = {2.0f, "%05.3f", 1.9f};
const clamp_alarm_range RANGE_X1000 = {20.0f, "%05.2f", 19.0f};
const clamp_alarm_range RANGE_X10K = {200.0f, "%05.1f", 199.0f};

}  // namespace

const clamp_kind_row &clamp_kind_info(uint8_t kind) {
    return KINDS[kind < KIND_ROWS ? kind : KIND_ROWS - 1];
}

uint8_t clamp_kind(const mgr_state *s) { return s->r8c_regs[R8C_MSR_INFO_CLAMP]; }

uint8_t clamp_range(mgr_state *s) {
    uint8_t code = clamp_kind_info(clamp_kind(s)).ratio;
    s->prm_acq.iv_clamp = code;
    return code;
}

const char *clamp_ratio_text(uint8_t code) {
    switch (code) {
    case 1: return "x100 ";
    case 2: return "x1000";
    case 3: return "x10K ";
    case 4: return "x100K";
    default: return "     ";
    }
}

const clamp_alarm_range &clamp_alarm_range_of(uint8_t ratio) {
    switch (ratio) {
    case 1: return RANGE_X100;
    case 3: return RANGE_X10K;
    default: return RANGE_X1000;
    }
}

}  // namespace korvex
