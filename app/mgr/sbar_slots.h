// sbar_slots.h - what the live and the record computations of the status bar share: the limit
// texts and the settings icons of the fields both read.
#pragma once
#include <cstdint>
#include "gui/sbar_areas.h"

namespace korvex {

struct sbar_texts {
    char first_limit[SBAR_TEXT_SIZE];  // the minimum of an RCD time window
    char limit[SBAR_TEXT_SIZE];
};

// A limit's text: fmt_ohms_ol with its last character replaced by `last` (0 keeps it).
void sbar_limit_text(char *out, float value, char last);
// Slots 1 and 3 (bell and limit) from whether a limit applies, and the limit text.
void sbar_set_limit(sbar_texts *t, bool on, float value, char last);
// The RCD trip-time window of limit mode 1 (minimum), 2 (maximum) or 3 (both) in ms, with the
// bell; other modes nothing.
void sbar_rcd_time_texts(sbar_texts *t, float minimum_s, float maximum_s, int mode);

// Icon numbers (0 none for a value outside its table).
int32_t sbar_touch_icon(int32_t ul_code);
int32_t sbar_reference_icon(int32_t range, int32_t choice);
int32_t sbar_multiplier_icon(int32_t index, bool type_b);
int32_t sbar_waveform_icon(bool type_b, int32_t type_index, int32_t signal);
int32_t sbar_kind_icon(int32_t kind);
int32_t sbar_polarity_icon(uint16_t current, uint8_t polar);

}  // namespace korvex
