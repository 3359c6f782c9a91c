// rcd_params.h - what an RCD test is run for: the RCD type (test waveform), the RCD kind
// (standard, selective, general delayed) and the multiple of the rated residual current IΔn,
// with the trip-time limit table of the settings, the lookup of the limits of a choice, the
// cap of IΔn to what the instrument can inject, and the rules page 40 keeps its three lists by.
//
// Kind, multiplier and type reach mgr_state from a setup file a PC can write, unchecked: every
// table here reads an index outside it as its first entry (kind STD, pair 0, x1, type 0), and a
// limit read from the table is held to the three-digit millisecond fields (0 to 999).
//
// Everything runs in the mgrd thread, on mgr_state.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

// RCD type indexes: 0-3 AC and half-wave types sent as a waveform code, 4-5 the smooth-DC
// types of the type-B board sent as the type-B code (type & 3).
constexpr int RCD_TYPE_COUNT = 4, RCD_TYPE_COUNT_B = 6;
constexpr int RCD_TYPE_AC_POS = 0, RCD_TYPE_HALF_POS = 2, RCD_TYPE_HALF_NEG = 3,
              RCD_TYPE_DC_POS = 4, RCD_TYPE_DC_NEG = 5;
// RCD kinds (setup_values.rcd_kind): standard, selective S, general delayed G.
constexpr int RCD_KIND_COUNT = 3;
constexpr int RCD_KIND_STD = 0, RCD_KIND_S = 1, RCD_KIND_G = 2;
// Multiplier indexes (setup_values.rcd_multiplier) without and with the type-B board.
constexpr int RCD_MULT_COUNT = 6, RCD_MULT_COUNT_B = 7;
constexpr int RCD_X1 = 0, RCD_X2 = 1, RCD_X5 = 2, RCD_HALF_1S = 3, RCD_HALF_2S = 4, RCD_UF = 5;
constexpr int RCD_B_X4 = 2, RCD_B_X5 = 3, RCD_B_HALF_1S = 4, RCD_B_HALF_2S = 5, RCD_B_UF = 6;
// The largest rated residual current the instrument injects, A (half for half-wave types).
constexpr float RCD_CURRENT_MAX = 1.0f;
// The fault-voltage pre-test needs at least this current (fraction x IΔn), A.
constexpr float RCD_UF_CURRENT_MIN = 0.002399f;

// Whether the type-B board is fitted (rcdb_board non-zero).
bool rcd_has_board(const mgr_state *s);
// The multiplier count of the board's presence, and the index of UF.
int rcd_multiplier_count(const mgr_state *s);
int rcd_uf_index(const mgr_state *s);
// The first no-trip multiplier: 3 without the board, 4 with it (above it: no-trip and UF).
int rcd_notrip_index(const mgr_state *s);
// The test-current factor k of a multiplier index: 1, 2, 5 (4 with the board), 0.5, UF 1; an
// index outside the table is x1.
float rcd_current_factor(const mgr_state *s, int32_t multiplier);
// The divisor of the multiple in the current caps: x2 2, x4 4, x5 5, else 1.
float rcd_multiple_divisor(const mgr_state *s, int32_t multiplier);
// The waveform code of a type 0-3 (17, 16, 1, 0); a type outside 0-3 gives the code of type 0.
uint8_t rcd_wave_code(int32_t type);
// The RCD type in force: rcd_type with the board, else the type of the waveform code.
int32_t rcd_current_type(const mgr_state *s);

// The trip-time limits of a choice, whole milliseconds, each 0 to 999.
struct rcd_limit_pair {
    int32_t min_ms, max_ms;
};
// Limits of (kind, multiplier, type) from setup_values.rcd_limits; indexes outside their
// tables read as kind STD, multiplier x1, type 0.
//     STD x1 -> 0/300;  S x2 -> 60/200;  board, type 4, S x2 -> 60/500, x4 -> 40/200
rcd_limit_pair rcd_limit_lookup(const mgr_state *s, int32_t kind, int32_t multiplier,
                                int32_t type);
// Seconds as whole milliseconds for the three-digit fields: rounded, held to 0-999 (a NaN
// is 0).
int32_t rcd_limit_ms(float seconds);
// rcdalarm0 and rcdalarm1 from a pair (seconds).
void rcd_limits_apply(mgr_state *s, rcd_limit_pair p);

// Lowers prm_rcd.iv_ratedcurrent to 1 A, halved for the half-wave types and, with
// with_multiple, divided by the multiple: 1 when it lowered it, else 0.
int rcd_cap_rated_current(mgr_state *s, int with_multiple);

// The soft-key caption of IΔn in mA: " %d mA" up to 99, "%d mA" to 999, "%dmA" above;
// at least 12 bytes.
void rcd_rated_current_caption(int32_t ma, char *out, int size);
// IΔn of prm_rcd in whole mA, rounded.
int32_t rcd_rated_current_ma(const mgr_state *s);
// The caption on soft key number key (1-4) with the IΔn picture.
void rcd_show_rated_current(int32_t key, int32_t ma);
// The trip-time limits picture on soft key number key (1-4), on or off by rcdalarmOn.
void rcd_show_limits_key(int32_t key, const mgr_state *s);
// The fault-voltage fraction caption: " -x-" when 0, "%3.1fI\177N" below 2, else "Err";
// at least 12 bytes.
void rcd_fraction_caption(float fraction, char *out, int size);

// ---- page 40: the three lists and the rules that keep them consistent

struct rcd_param_lists {
    int32_t type, kind, multiplier;  // the list values
    int16_t field;                   // focused field: 0 type, 1 kind, 2 multiplier
    int32_t commit;                  // the multiplier to commit
    rcd_limit_pair limits;           // last looked up (shared with page 82)
    char min_text[4], max_text[4];   // the limits page's "%03d" texts
};
extern rcd_param_lists rcd_param;

constexpr int RCD_DIR_NONE = 0, RCD_DIR_NEXT = 1, RCD_DIR_PREV = 2;
// Applies the rules of the focused field after a change in direction (RCD_DIR_*), remembers
// the multiplier to commit and looks the limits up into rcdalarm0 and rcdalarm1. 1 when the
// focused field is 0, 1 or 2, else 0.
int rcd_param_adjust(mgr_state *s, int direction);
// Loads the lists from the settings (type, kind, multiplier) with field 0 focused.
void rcd_param_load(mgr_state *s);
// The confirmation: kind, multiplier and type into the settings, the waveform code or the
// type-B byte into prm_rcd, IΔn capped for the multiple, the limits looked up; without the
// board a no-trip multiplier or UF clears rcdalarmOn.
void rcd_param_confirm(mgr_state *s);
// The reset question answered: STD, type 0, x1, 30 mA.
void rcd_param_reset(mgr_state *s);
// The type and kind chosen on a type page (46, 40): into the settings and prm_rcd.
void rcd_store_type(mgr_state *s, int32_t type, int32_t kind);

}  // namespace korvex
