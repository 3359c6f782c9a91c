// clamp.h - the current clamp: the ratio code the co-processor measures with, derived from the
// clamp kind the board supervisor reports (msr_info_clamp, R8C register 3).
#pragma once
#include <cstdint>
#include "mgr/mgr_state.h"

namespace korvex {

// Clamp kinds of msr_info_clamp: 0 or 1 no clamp; 3 (and 6) the clamp for harmonics and power.
constexpr uint8_t CLAMP_KIND_NONE = 1, CLAMP_KIND_POWER = 3;

// Kind 2 or 5 gives ratio code 2, 3 or 6 gives 3, 4 gives 1, any other kind 2. The code goes to
// iv_clamp of the prm_acq copy (sent with the next acquisition start) and is returned.
uint8_t clamp_range(mgr_state *s);

}  // namespace korvex
