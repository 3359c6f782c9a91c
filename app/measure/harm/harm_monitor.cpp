// harm_monitor.cpp - the terminal voltages of the harmonics main screen (the L-N voltage large,
// the three pairs in rows) and the small helpers the family's screens share.
#include <cmath>
#include "gui/fmt_value.h"
#include "measure/harm/harm.h"
#include "mgr/mgr_helpers.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_seq.h"
#include "storage/records/test_record.h"

namespace korvex {

namespace {

// Formats the monitor's res_volt block into the four harm_slots and their text widgets. It swaps
// the L-PE and N-PE rows while the reversal bit is set, and it calls mgr_r8c_set_mode only when
// that bit changes. It also holds two helpers the screens share. A record counts as stored when
// its label is positive. harm_stop drops the sequence to idle only while seq_state compares at or
// below monitor_started. A pair shows its DC mean when that exceeds 1.5 V, and any value under 1 V
// in magnitude shows as 0.
constexpr float DC_MEAN_MIN = 1.5f, SHOWN_MIN = 1.0f;
constexpr uint8_t MASK_MONITOR = 193;
constexpr int32_t FIRST = 5, LAST = 7;

// Starts at zero, so the first block that carries the reversal bit triggers a mode call.
int32_t reversal_sent;  // the L/N reversal the board supervisor was told last

void format_pair(display_slot &slot, float moy, float rms, uint16_t acdc, uint32_t mask,
                 uint32_t warning, int16_t dc_code, int16_t ac_code) {
    // An absent bit for this pair shows the unavailable form and zeroes the value.
    if (warning & mask) {
        slot.value = 0;
        slot.row = fmt_volts(slot.text, slot.unit, 0, FMT_UNAVAILABLE, slot.row, LAST, 0);
        return;
    }
    // Example: a DC-coded pair with mean 1.2 shows its RMS value, because the mean is not above
    // 1.5. With mean 3.0 it shows the mean with dc_code.
    bool dc = acdc == VOLT_CODE_DC && std::fabs(moy) > DC_MEAN_MIN;
    float u = dc ? moy : rms;
    if (std::fabs(u) < SHOWN_MIN)
        u = 0;
    slot.value = u;
    slot.row = fmt_volts(slot.text, slot.unit, u, FIRST, slot.row, LAST, dc ? dc_code : ac_code);
}

}  // namespace

void harm_voltage_monitor(int reset, gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (reset) {
        for (display_slot &slot : harm_slots) {
            slot.value = 0;
            slot.row = fmt_volts(slot.text, slot.unit, 0, FMT_NO_VALUE, slot.row, LAST, 0);
        }
    } else {
        const res_volt &v = s->res_volt;
        uint32_t w = (uint32_t)v.warning;
        format_pair(harm_slots[0], v.vln_moy, v.vln_rms, v.vln_acdc, VOLT_ABSENT_LN, w,
                    VOLT_CODE_DC, VOLT_CODE_AC);
        // the rows' font has no AC/DC marks: codes that append none
        constexpr int16_t DC_PLAIN = 221, AC_PLAIN = 173;
        // When L and N are reported reversed, the L-PE value goes into slot 3 and the N-PE value
        // into slot 1.
        bool swapped = w & VOLT_WARN_LN_REVERSED;
        format_pair(harm_slots[swapped ? 3 : 1], v.vlpe_moy, v.vlpe_rms, v.vlpe_acdc,
                    VOLT_ABSENT_LPE, w, DC_PLAIN, AC_PLAIN);
        format_pair(harm_slots[2], v.vln_moy, v.vln_rms, v.vln_acdc, VOLT_ABSENT_LN, w,
                    DC_PLAIN, AC_PLAIN);
        format_pair(harm_slots[swapped ? 1 : 3], v.vnpe_moy, v.vnpe_rms, v.vnpe_acdc,
                    VOLT_ABSENT_NPE, w, DC_PLAIN, AC_PLAIN);
        if (w & VOLT_WARN_PLUG_LO) {
            gui_set_icon(HARM_ICON, &harm_present_img, "");
            gui_show_widget(HARM_ICON, 1);
        } else {
            gui_set_icon(HARM_ICON, &harm_plain_img, "");
            gui_show_widget(HARM_ICON, 0);
            gui_blink_widget(HARM_ICON, 0);
        }
        // r holds the bit's own value rather than 0 or 1. The comparison with reversal_sent only
        // needs it to stay the same from block to block.
        int32_t r = (int32_t)(w & VOLT_WARN_LN_REVERSED);
        if (r != reversal_sent) {
            mgr_r8c_set_mode(ctx, MASK_MONITOR, 0);
            reversal_sent = r;
        }
    }
    // Runs after a reset as well, so the placeholders reach widgets 210 to 213 and their units
    // reach 216 to 219.
    for (int i = 0; i < HARM_SLOTS; i++) {
        gui_set_text(210 + i, harm_slots[i].text);
        gui_set_text(216 + i, harm_slots[i].unit);
    }
}

bool harm_stored(const mgr_state *s) { return s->cur_record->label > 0; }

void harm_stop(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (s->seq_state <= seq::monitor_started) {
        s->seq_state = seq::idle;
        mgr_msr_step(ctx);
    }
}

}  // namespace korvex
