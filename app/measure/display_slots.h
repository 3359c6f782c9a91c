// display_slots.h - the value slots of a measurement screen: a value with its formatted text,
// unit and the range row the formatter chose last (kept for its hysteresis).
//
// Each family owns a small array of them (slots A to D); only the mgrd thread uses them.
#pragma once
#include <cstdint>
#include "gui/fmt_value.h"

namespace korvex {

struct display_slot {
    float value;
    char text[FMT_TEXT_SIZE];
    char unit[FMT_TEXT_SIZE];
    int32_t row;   // the row the formatter returned last
};

}  // namespace korvex
