// The RCD settings pages' values: the rated-current lists and their free entry, the smooth-DC
// pages' hundreds digit, the fault-voltage fraction list and the type page's choice.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_settings.h"

namespace korvex {
namespace {

// 30 mA sits at list entry 3 and 6 mA at entry 1. Values not on the list, such as 25 mA, or 650 mA
// on the smooth-DC list, open the free entry 0. 1000 mA is entry 8 on the AC list but the free
// entry on DC. The edit text is three zero-padded digits, capped at "999".
TEST(rcd_settings, a_rated_current_opens_at_its_list_entry_or_the_free_entry) {
    struct { int32_t ma; bool dc; int index; const char *text; } cases[] = {
        {30, false, 3, "030"}, {25, false, 0, "025"}, {1000, false, 8, "999"},
        {1000, true, 0, "999"}, {650, true, 0, "650"}, {500, true, 6, "500"}, {6, false, 1, "006"},
        {0, false, 0, "000"}};
    for (auto &c : cases) {
        EXPECT_EQ(rcd_idn_index(c.ma, c.dc), c.index) << c.ma << " dc " << c.dc;
        char text[RCD_IDN_TEXT_SIZE];
        rcd_idn_edit_text(c.ma, text);
        EXPECT_STREQ(text, c.text) << c.ma;
    }
}

TEST(rcd_settings, the_free_entry_is_held_to_what_the_page_injects) {
    struct { int index; const char *text; bool dc; float want; } cases[] = {
        {0, "002", false, 0.004f}, {0, "003", false, 0.004f}, {0, "004", false, 0.004f},
        {0, "025", false, 0.025f}, {0, "999", false, 0.999f}, {0, "999", true, 0.5f},
        {0, "500", true, 0.5f},    {0, "", false, 0.004f},   {0, "1x2", false, 0.004f},
        {3, "999", false, 0.03f},  {8, "000", false, 1.0f},  {7, "000", true, 0.004f}};
    for (auto &c : cases)
        EXPECT_FLOAT_EQ(rcd_idn_value(c.index, c.text, c.dc), c.want)
            << c.index << " '" << c.text << "' dc " << c.dc;
}

// The return value is -1 when the text is left as it was, otherwise the digit shown in the table.
// E.g. "599" stepped up becomes "099" and returns 0, and "500" stepped down becomes "000" and
// returns 4.
TEST(rcd_settings, the_smooth_dc_pages_hundreds_digit_runs_0_to_4) {
    struct { const char *before; bool up; const char *after; int digit; } cases[] = {
        {"499", true, "499", -1}, {"599", true, "099", 0}, {"999", true, "499", 0},
        {"500", false, "000", 4}, {"400", false, "400", -1}};
    for (auto &c : cases) {
        char text[RCD_IDN_TEXT_SIZE];
        strcpy(text, c.before);
        EXPECT_EQ(rcd_idn_dc_wrap(text, c.up), c.digit) << c.before;
        EXPECT_STREQ(text, c.after) << c.before;
    }
}

// The exact steps 0, 0.2, 0.3, 0.4 and 0.5 open at entries 0 to 4, and 0.05 opens at 0. Anything
// else, including 0.7, negatives, NaN and 1e30, opens at entry 3.
TEST(rcd_settings, the_fraction_opens_at_its_step_and_off_turns_uf_to_x1) {
    struct { float fraction; int index; } cases[] = {
        {0, 0}, {0.2f, 1}, {0.3f, 2}, {0.4f, 3}, {0.5f, 4}, {0.05f, 0}, {0.7f, 3},
        {-0.5f, 3}, {NAN, 3}, {1e30f, 3}};
    for (auto &c : cases)
        EXPECT_EQ(rcd_fraction_index(c.fraction), c.index) << c.fraction;

    // Checked with and without the board, since the UF multiplier index, read here from
    // rcd_uf_index, may differ between them.
    for (uint8_t board : {0, 1}) {
        mgr_state s{};
        s.rcdb_board = board;
        s.setup_values.rcd_multiplier = (int16_t)rcd_uf_index(&s);
        rcd_fraction_store(&s, 2);
        EXPECT_FLOAT_EQ(s.setup_values.rcd_uf_check, 0.3f);
        EXPECT_EQ(s.setup_values.rcd_multiplier, rcd_uf_index(&s)) << "UF stays with a fraction";
        // Storing entry 0 switches a UF multiplier to x1. Storing a nonzero fraction leaves UF
        // selected.
        rcd_fraction_store(&s, 0);
        EXPECT_EQ(s.setup_values.rcd_uf_check, 0.0f);
        EXPECT_EQ(s.setup_values.rcd_multiplier, RCD_X1) << (int)board;
        s.setup_values.rcd_multiplier = RCD_X2;
        rcd_fraction_store(&s, 0);
        EXPECT_EQ(s.setup_values.rcd_multiplier, RCD_X2) << "other multipliers stay";
    }
}

// Types 4 and 5 set rcd_b_on, but only type 5 sets the type-B code. Type 2 caps a 1.0 A rated
// current to 0.5 A, and types 0, 4 and 5 keep 1.0 A. The kind passed in is always stored.
TEST(rcd_settings, the_type_page_stores_the_type_b_code_and_caps_for_the_type) {
    struct { int32_t type; uint8_t b_on, typeb; float want; } cases[] = {
        {5, 1, 1, 1.0f}, {4, 1, 0, 1.0f}, {2, 0, 0, 0.5f}, {0, 0, 0, 1.0f}};
    for (auto &c : cases) {
        mgr_state s{};
        s.rcdb_board = 1;
        s.prm_rcd.iv_ratedcurrent = 1.0f;
        s.setup_values.rcd_multiplier = RCD_B_X5;  // the type page caps without the multiple
        rcd_type_page_store(&s, c.type, RCD_KIND_S);
        EXPECT_EQ(s.setup_values.rcd_b_on, c.b_on) << c.type;
        EXPECT_EQ(s.prm_rcd.iv_typeb_code, c.typeb) << c.type;
        EXPECT_FLOAT_EQ(s.prm_rcd.iv_ratedcurrent, c.want) << c.type;
        EXPECT_EQ(s.setup_values.rcd_kind, RCD_KIND_S);
    }
}

}  // namespace
}  // namespace korvex
