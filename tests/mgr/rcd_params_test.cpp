// The RCD test parameters: the trip-time limits of each kind, multiple and type from the
// default table, their rounding and bounds, the rated-current cap, the rules of page 40's
// three lists, the reset and the captions; and kind, multiplier and type codes a setup file
// may hold outside their tables.
#include <cmath>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>
#include "measure/rcd/rcd_params.h"
#include "storage/setup/setup.h"

namespace korvex {
namespace {

// A manager state with the built-in setup's RCD settings, with or without the type-B board.
mgr_state state_with(uint8_t board) {
    // Value-initialised, so every field not set below starts at zero; rcdb_board picks the table
    // variant with or without the type-B board.
    mgr_state s{};
    s.rcdb_board = board;
    // Copies the built-in setup for the board (entry 1 with it, 0 without) into the live setup
    // before unpacking. Each test therefore starts from the default limit table and not from
    // whatever an earlier test left in setup_live.
    setup_live = setup_defaults[board ? 1 : 0];
    setup_unpack_general(&s.setup_values);
    // 0.03 A is the 30 mA rating. Tests that exercise the cap overwrite it.
    s.prm_rcd.iv_ratedcurrent = 0.03f;
    s.prm_rcd.iv_signalcurrent = 17;
    return s;
}

// Limits are indexed by kind and by multiplier pair. Multiplier 3 reads pair 3, whose limits are
// both 0. Multipliers 4 and 5 fall back to pair 0, so kind S at x0.5/2s gets 130 and 500 ms.
TEST(rcd_params, the_default_table_gives_each_kind_and_multiple_its_limits) {
    mgr_state s = state_with(0);
    struct { int kind, multiplier, min_ms, max_ms; } cases[] = {
        {0, 0, 0, 300}, {0, 1, 0, 150}, {0, 2, 0, 40},       // STD x1, x2, x5
        {1, 0, 130, 500}, {1, 1, 60, 200}, {1, 2, 40, 150},  // S
        {2, 0, 10, 300}, {2, 1, 10, 150}, {2, 2, 10, 40},    // G
        {1, 3, 0, 0},                                        // x0.5/1s reads pair 3
        {1, 4, 130, 500}, {1, 5, 130, 500},                  // x0.5/2s and UF read pair 0
    };
    for (auto &c : cases) {
        // Type 0 is an AC type, so the smooth-DC pairing of the next test does not apply.
        rcd_limit_pair p = rcd_limit_lookup(&s, c.kind, c.multiplier, 0);
        EXPECT_EQ(p.min_ms, c.min_ms) << c.kind << " " << c.multiplier;
        EXPECT_EQ(p.max_ms, c.max_ms) << c.kind << " " << c.multiplier;
    }
}

// With the board, smooth-DC types 4 and 5 mix two pairs. At x2 the minimum comes from x2 and the
// maximum from x1, giving 60 and 500 ms for kind S. At x4 the minimum comes from x5 and the
// maximum from x2, giving 40 and 200 ms. AC types keep their own pair, so x4 for type 0 reads pair
// 3 and gets 0 and 0.
TEST(rcd_params, with_the_board_smooth_dc_takes_its_minimum_from_the_next_pair) {
    mgr_state s = state_with(1);
    struct { int kind, multiplier, type, min_ms, max_ms; } cases[] = {
        {1, RCD_X2, 4, 60, 500},     // x2: minimum of x2, maximum of x1
        {1, RCD_B_X4, 5, 40, 200},   // x4: minimum of x5, maximum of x2
        {1, RCD_B_UF, 4, 60, 500},   // anything else as x2
        {1, RCD_X2, 0, 60, 200},     // an AC type at x2
        {1, RCD_B_X4, 0, 0, 0},      // an AC type at x4 reads pair 3
        {0, RCD_B_X5, 1, 0, 40},     // x5 is pair 2
    };
    for (auto &c : cases) {
        rcd_limit_pair p = rcd_limit_lookup(&s, c.kind, c.multiplier, c.type);
        EXPECT_EQ(p.min_ms, c.min_ms) << c.multiplier << " type " << c.type;
        EXPECT_EQ(p.max_ms, c.max_ms) << c.multiplier << " type " << c.type;
    }
}

// Limits are held in seconds and turned into whole milliseconds clamped to 0..999. For example,
// 0.0395 s gives 40, 0.0004 s gives 0, 1.5 s and 1e30 give 999, and negative values and NaN give
// 0. The captions are zero-padded to three digits.
TEST(rcd_params, limits_are_whole_milliseconds_held_to_three_digits) {
    mgr_state s = state_with(0);
    // Entries 0 and 1 are the pair read for kind 0, multiplier 0 and type 0.
    float *t = s.setup_values.rcd_limits;
    struct { float seconds; int32_t ms; const char *text; } cases[] = {
        {0.0395f, 40, "040"}, {0.0004f, 0, "000"}, {1.5f, 999, "999"}, {-0.2f, 0, "000"},
        {1e30f, 999, "999"}, {NAN, 0, "000"}};
    for (auto &c : cases) {
        t[0] = c.seconds;  // STD x1 minimum
        t[1] = c.seconds;  // and maximum
        s.setup_values.rcd_kind = 0;
        s.setup_values.rcd_multiplier = 0;
        s.setup_values.rcd_type = 0;
        // Load copies the settings into rcd_param. Confirm resolves the limits and writes the
        // minimum back in seconds to rcdalarm0, so 40 ms reads back as 0.04.
        rcd_param_load(&s);
        rcd_param_confirm(&s);
        EXPECT_EQ(rcd_param.limits.min_ms, c.ms) << c.seconds;
        EXPECT_STREQ(rcd_param.min_text, c.text) << c.seconds;
        EXPECT_STREQ(rcd_param.max_text, c.text) << c.seconds;
        EXPECT_FLOAT_EQ(s.rcdalarm0, c.ms / 1000.0f) << c.seconds;
    }
}

// Out-of-table codes all resolve to the kind 0, multiplier 0, type 0 entry, on both boards. This
// covers a negative kind, multiplier 32767 and type 200. They also get multiplier 0's current
// factor and waveform code 17.
TEST(rcd_params, codes_outside_their_tables_read_as_the_first_entry) {
    // A setup file written by a PC may hold kind 3, any multiplier and any type.
    for (uint8_t board : {0, 1}) {
        mgr_state s = state_with(board);
        rcd_limit_pair first = rcd_limit_lookup(&s, 0, 0, 0);
        struct { int kind, multiplier, type; } cases[] = {
            {3, 0, 0}, {-1, 0, 0}, {0, 7, 0}, {0, -3, 0}, {0, 32767, 0}, {0, 0, 9}, {0, 0, -1},
            {3, 99, 200}};
        for (auto &c : cases) {
            rcd_limit_pair p = rcd_limit_lookup(&s, c.kind, c.multiplier, c.type);
            EXPECT_EQ(p.min_ms, first.min_ms) << c.kind << " " << c.multiplier << " " << c.type;
            EXPECT_EQ(p.max_ms, first.max_ms) << c.kind << " " << c.multiplier << " " << c.type;
            EXPECT_EQ(rcd_current_factor(&s, c.multiplier), rcd_current_factor(&s, 0));
            EXPECT_EQ(rcd_wave_code(c.type), 17);
        }
    }
}

// Confirmation lowers the rated current so its multiple stays within a cap. At x5, 1 A / 5 turns
// 0.3 A into 0.2 A. Half-wave type 2 at x2 gets 0.5 A / 2 = 0.25 A. A current already within its
// cap, such as 1 A at x1, is kept. The type and multiplier are then saved to the settings.
TEST(rcd_params, confirmation_caps_the_rated_current_to_the_multiple) {
    struct {
        uint8_t board;
        int32_t type, multiplier;
        float idn, want;
    } cases[] = {
        {0, 0, RCD_X5, 0.3f, 0.2f},       // 1 A / 5
        {0, 2, RCD_X2, 0.3f, 0.25f},      // half-wave: 0.5 A / 2
        {0, 0, RCD_X1, 1.0f, 1.0f},
        {0, 3, RCD_HALF_1S, 1.0f, 0.5f},
        {1, 0, RCD_B_X4, 0.3f, 0.25f},
        {1, 5, RCD_B_X4, 0.3f, 0.25f},
        {1, 4, RCD_X2, 1.0f, 0.5f},
    };
    for (auto &c : cases) {
        mgr_state s = state_with(c.board);
        s.prm_rcd.iv_ratedcurrent = c.idn;
        rcd_param_load(&s);
        // Setting these after the load overrides the values the load copied from the settings.
        rcd_param.type = c.type;
        rcd_param.multiplier = rcd_param.commit = c.multiplier;
        rcd_param_confirm(&s);
        EXPECT_FLOAT_EQ(s.prm_rcd.iv_ratedcurrent, c.want) << c.type << " " << c.multiplier;
        EXPECT_EQ(s.setup_values.rcd_multiplier, c.multiplier);
        EXPECT_EQ(s.setup_values.rcd_type, c.type);
    }
}

// Steps the multiplier list as page 40's up and down keys do: reloaded from the settings,
// stepped, adjusted, taken back into the settings.
int32_t step(mgr_state *s, int direction) {
    // Field 2 selects the multiplier list for rcd_param_adjust.
    rcd_param.field = 2;
    // The key press first moves one entry past the stored multiplier. rcd_param_adjust then skips
    // entries the board, type or fraction exclude and wraps at either end.
    rcd_param.multiplier = s->setup_values.rcd_multiplier + (direction == RCD_DIR_NEXT ? 1 : -1);
    rcd_param_adjust(s, direction);
    // Saved back, so the next step starts where this one ended.
    s->setup_values.rcd_multiplier = (int16_t)rcd_param.multiplier;
    return rcd_param.multiplier;
}

// Records the multiplier reached after each of n steps.
std::vector<int32_t> walk(mgr_state *s, int direction, int n) {
    std::vector<int32_t> seen;
    for (int i = 0; i < n; i++)
        seen.push_back(step(s, direction));
    return seen;
}

// Without the board the list is 0 to 4, and 5 (UF) appears only when the fraction is nonzero. With
// the board, AC types skip 2 (x4) and UF becomes 6. Smooth-DC types 4 and 5 see only 1 and 2, plus
// 6 when there is a fraction. For example, type 4 stepping up from 0 gives 1, 2 and then wraps to
// 1.
TEST(rcd_params, the_multiplier_list_offers_uf_only_with_a_fraction) {
    struct {
        uint8_t board;
        int32_t type;
        float fraction;
        int direction;
        std::vector<int32_t> want;
    } cases[] = {
        {0, 0, 0, RCD_DIR_NEXT, {1, 2, 3, 4, 0, 1}},
        {0, 0, 0.3f, RCD_DIR_NEXT, {1, 2, 3, 4, 5, 0}},
        {0, 0, 0, RCD_DIR_PREV, {4, 3, 2, 1, 0, 4}},
        {0, 0, 0.3f, RCD_DIR_PREV, {5, 4, 3, 2, 1, 0}},
        {1, 0, 0, RCD_DIR_NEXT, {1, 3, 4, 5, 0, 1}},          // x1 x2 x5 .. skipping x4
        {1, 0, 0.2f, RCD_DIR_NEXT, {1, 3, 4, 5, 6, 0}},
        {1, 0, 0.2f, RCD_DIR_PREV, {6, 5, 4, 3, 1, 0}},
        {1, 4, 0, RCD_DIR_NEXT, {1, 2, 1, 2}},                // smooth DC: x2, x4
        {1, 4, 0.2f, RCD_DIR_NEXT, {1, 2, 6, 1}},
        {1, 5, 0, RCD_DIR_PREV, {2, 1, 2}},
        {1, 5, 0.2f, RCD_DIR_PREV, {6, 2, 1, 6}},
    };
    for (auto &c : cases) {
        mgr_state s = state_with(c.board);
        // A zero fraction hides the UF entry.
        s.setup_values.rcd_uf_check = c.fraction;
        s.setup_values.rcd_multiplier = 0;
        rcd_param_load(&s);
        // Set after the load, so the walk uses the case's type and not the stored one.
        rcd_param.type = c.type;
        EXPECT_EQ(walk(&s, c.direction, (int)c.want.size()), c.want)
            << "board " << (int)c.board << " type " << c.type << " fraction " << c.fraction
            << " direction " << c.direction;
    }
}

// With the board, choosing smooth-DC type 4 or 5 moves any multiplier outside its list to x2,
// while x4 and UF stay. Returning to an AC type moves x4, which only smooth DC offers, to x2 and
// keeps the others. Adjusting field 0 returns 1, and commit follows the multiplier.
TEST(rcd_params, a_smooth_dc_type_moves_the_multiplier_to_x2) {
    mgr_state s = state_with(1);
    s.setup_values.rcd_uf_check = 0.2f;
    struct { int32_t multiplier, type, want; } cases[] = {
        {RCD_B_X5, 4, RCD_X2}, {RCD_X1, 5, RCD_X2}, {RCD_B_HALF_2S, 4, RCD_X2},
        {RCD_B_X4, 4, RCD_B_X4}, {RCD_B_UF, 5, RCD_B_UF},      // x4 and UF stay
        {RCD_X2, 0, RCD_X2},                                    // back to AC keeps x2
        {RCD_B_X4, 0, RCD_X2},                                  // x4 is smooth DC's only
        {RCD_B_X5, 0, RCD_B_X5}};
    for (auto &c : cases) {
        rcd_param_load(&s);
        rcd_param.field = 0;
        rcd_param.multiplier = c.multiplier;
        rcd_param.type = c.type;
        EXPECT_EQ(rcd_param_adjust(&s, RCD_DIR_NEXT), 1);
        EXPECT_EQ(rcd_param.multiplier, c.want) << c.multiplier << " type " << c.type;
        EXPECT_EQ(rcd_param.commit, c.want);
    }
}

// Confirming kind S at x0.5/2s sets rcdalarmOn to 0 without the board, while RCD_B_HALF_2S with
// the board leaves it at 3. In both cases the limits are pair 0 of kind S.
TEST(rcd_params, a_no_trip_multiplier_confirmed_without_the_board_clears_the_limit_mode) {
    for (uint8_t board : {0, 1}) {
        mgr_state s = state_with(board);
        s.rcdalarmOn = 3;
        s.setup_values.rcd_kind = 1;
        rcd_param_load(&s);
        rcd_param.multiplier = rcd_param.commit = board ? RCD_B_HALF_2S : RCD_HALF_2S;
        rcd_param_confirm(&s);
        EXPECT_EQ(s.rcdalarmOn, board ? 3u : 0u) << (int)board;
        EXPECT_EQ(rcd_param.limits.min_ms, 130) << "pair 0 of kind S";
        EXPECT_EQ(rcd_param.limits.max_ms, 500);
    }
}

// Confirmation stores the waveform code: type 2 gives 1, type 1 gives 16, and board type 3 gives
// 0. Board types 4 and 5 give 17 and set rcd_b_on. Only type 5 sets the type-B code to 1. The kind
// is saved masked with 3, so 5 becomes 1.
TEST(rcd_params, confirmation_stores_the_waveform_or_the_type_b_code) {
    struct {
        uint8_t board;
        int32_t type;
        uint8_t wave, typeb, b_on;
    } cases[] = {
        {0, 2, 1, 0, 0}, {0, 1, 16, 0, 0}, {1, 3, 0, 0, 0}, {1, 5, 17, 1, 1}, {1, 4, 17, 0, 1}};
    for (auto &c : cases) {
        mgr_state s = state_with(c.board);
        s.prm_rcd.iv_ratedcurrent = 1.0f;
        s.setup_values.rcd_multiplier = RCD_X1;
        rcd_param_load(&s);
        rcd_param.type = c.type;
        rcd_param.kind = 5;  // kept & 3
        rcd_param_confirm(&s);
        EXPECT_EQ(s.prm_rcd.iv_signalcurrent, c.wave) << c.type;
        EXPECT_EQ(s.prm_rcd.iv_typeb_code, c.typeb) << c.type;
        EXPECT_EQ(s.setup_values.rcd_b_on, c.b_on) << c.type;
        EXPECT_EQ(s.setup_values.rcd_kind, 1);
    }
}

// Reset writes kind, multiplier and type 0 and 30 mA. It loads STD x1's limits into rcdalarm0 and
// rcdalarm1 in seconds, 0 and 0.3. It leaves iv_signalcurrent as it was.
TEST(rcd_params, reset_gives_std_type_0_x1_30_ma_and_the_x1_limits) {
    mgr_state s = state_with(0);
    s.setup_values.rcd_kind = 2;
    s.setup_values.rcd_multiplier = 2;
    s.setup_values.rcd_type = 3;
    s.prm_rcd.iv_ratedcurrent = 0.5f;
    s.prm_rcd.iv_signalcurrent = 0;
    rcd_param_load(&s);
    rcd_param_reset(&s);
    EXPECT_EQ(s.setup_values.rcd_kind, 0);
    EXPECT_EQ(s.setup_values.rcd_multiplier, 0);
    EXPECT_EQ(s.setup_values.rcd_type, 0);
    EXPECT_FLOAT_EQ(s.prm_rcd.iv_ratedcurrent, 0.03f);
    EXPECT_FLOAT_EQ(s.rcdalarm0, 0.0f);
    EXPECT_FLOAT_EQ(s.rcdalarm1, 0.3f);
    EXPECT_EQ(s.prm_rcd.iv_signalcurrent, 0) << "the waveform waits for the confirmation";
}

// Current captions are right-aligned to three digits plus " mA", and 1000 loses the space. A
// fraction of 0 shows " -x-", 0.3 and 0.5 show their value, and 2 or -2.5 show "Err".
// rcd_rated_current_ma rounds amperes to milliamps, so 0.0295 A gives 30. NaN maps to 0, and
// values are clamped at 99000.
TEST(rcd_params, captions_of_the_rated_current_and_the_fraction) {
    struct { int32_t ma; const char *want; } currents[] = {
        {6, " 6 mA"}, {30, " 30 mA"}, {99, " 99 mA"}, {100, "100 mA"}, {300, "300 mA"},
        {999, "999 mA"}, {1000, "1000mA"}};
    // 16 bytes fits the longest caption, "1000mA", with its terminator.
    char text[16];
    for (auto &c : currents) {
        rcd_rated_current_caption(c.ma, text, sizeof text);
        EXPECT_STREQ(text, c.want);
    }
    struct { float fraction; const char *want; } fractions[] = {
        {0, " -x-"}, {0.3f, "0.3I\177N"}, {0.5f, "0.5I\177N"}, {2, "Err"}, {-2.5f, "Err"}};
    for (auto &c : fractions) {
        rcd_fraction_caption(c.fraction, text, sizeof text);
        EXPECT_STREQ(text, c.want) << c.fraction;
    }
    mgr_state s{};
    struct { float a; int32_t ma; } rounding[] = {{0.03f, 30}, {0.0295f, 30}, {1.0f, 1000},
                                                  {0, 0}, {NAN, 0}, {1e9f, 99000}};
    for (auto &c : rounding) {
        s.prm_rcd.iv_ratedcurrent = c.a;
        EXPECT_EQ(rcd_rated_current_ma(&s), c.ma) << c.a;
    }
}

}  // namespace
}  // namespace korvex
