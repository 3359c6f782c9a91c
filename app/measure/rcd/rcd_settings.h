// rcd_settings.h - what the RCD settings pages compute: the rated-current lists with their free
// entry (pages 45, 39 up to 1000 mA; 137, 138 up to 500 mA for the smooth-DC types), the
// fault-voltage fraction list of page 81 and the choice of the type page 46.
//
// The pages' screens call these on mgr_state; everything runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "mgr/mgr_state.h"

namespace korvex {

// The rated-current lists: index 0 is the free entry.
constexpr int RCD_IDN_COUNT = 9, RCD_IDN_COUNT_DC = 7;
extern const int32_t rcd_idn_list_ma[RCD_IDN_COUNT];
constexpr int32_t RCD_IDN_MIN_MA = 4, RCD_IDN_MAX_DC_MA = 500;
constexpr int RCD_IDN_TEXT_SIZE = 4;

// The list index of a current in mA: its exact entry, else 0 (free entry).
//     30 -> 3;  25 -> 0;  1000 -> 8 (dc: 0)
int rcd_idn_index(int32_t ma, bool dc);
// The free entry's text of a current: "%03d", or "999" above 999.
void rcd_idn_edit_text(int32_t ma, char *out);
// The current a page confirms, A: the list's value, or with index 0 the free entry's digits
// (raised to 4 mA; the smooth-DC pages lower it to 500 mA). A text that is no number is 4 mA.
//     "002" -> 0.004;  "999" on 137 -> 0.5
float rcd_idn_value(int index, const char *text, bool dc);
// The smooth-DC pages' hundreds digit runs 0 to 4: above 499 the text loses 500 and is written
// again. Returns the digit the edit field then holds (0 after up, 4 after down), or -1 when the
// text was left alone.
int rcd_idn_dc_wrap(char *text, bool up);

// Page 81: the fraction list (off, 0.2, 0.3, 0.4, 0.5 of IΔn).
constexpr int RCD_FRACTION_COUNT = 5;
// The list index of a fraction: 0 off, else its step; anything beyond the list is 3 (0.4).
//     0.3 -> 2;  0.05 -> 0;  0.7 -> 3
int rcd_fraction_index(float fraction);
// Stores the fraction of an index; off while UF is the multiplier sets x1.
void rcd_fraction_store(mgr_state *s, int index);

// Page 46's confirmation: kind and type stored, the waveform or the type-B code, IΔn capped for
// the type.
void rcd_type_page_store(mgr_state *s, int32_t type, int32_t kind);

}  // namespace korvex
