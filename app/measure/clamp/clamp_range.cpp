// clamp_range.cpp - the clamp ratio code from the clamp kind.
#include "measure/clamp/clamp.h"
#include "mgr/mgr_r8c.h"

namespace korvex {

uint8_t clamp_range(mgr_state *s) {
    uint8_t code;
    switch (s->r8c_regs[R8C_MSR_INFO_CLAMP]) {
    case 3:
    case 6: code = 3; break;
    case 4: code = 1; break;
    default: code = 2; break;  // 2, 5 and every kind the table does not know
    }
    s->prm_acq.iv_clamp = code;
    return code;
}

}  // namespace korvex
