// power_cut.cpp - a pulled battery at a chosen write of the EEPROM or the card.
//
// The storage models count the writes they start in a power-on and ask here before each one;
// when it is the write a test or korvex-sim's control socket armed, the image ends as a power
// cut at that moment: the write itself never reaches the state file, everything before it has.
// A new power-on (board_init) starts with nothing armed and the counts at zero.
#include "board_internal.h"
#include "storage.h"

namespace {

constexpr int CUT_PARTS = 2;

struct cut_counter {
    uint32_t writes;  // started in this power-on
    uint32_t at;      // the write that ends the image, counted in writes; 0 none
};

cut_counter s_cut[CUT_PARTS];

}  // namespace

void power_cut_arm(cut_part part, uint32_t n) {
    cut_counter &c = s_cut[(int)part];
    c.at = n ? c.writes + n : 0;
}

uint32_t power_cut_writes(cut_part part) { return s_cut[(int)part].writes; }

void power_cut_reset() {
    for (cut_counter &c : s_cut)
        c = cut_counter{};
}

bool power_cut_write(cut_part part) {
    cut_counter &c = s_cut[(int)part];
    if (++c.writes != c.at)
        return false;
    c.at = 0;
    board_exit(board_exit_reason::power_cut);
    return true;
}
