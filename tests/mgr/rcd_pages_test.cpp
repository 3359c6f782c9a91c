// The RCD settings pages and the ramp's record views driven by keys as a user drives them: page
// 40's three lists and their rules with and without the type-B board, its confirmation and
// reset; the rated-current pages' list and free entry; the fraction, type and beep pages; the
// waiting time of a delayed RCD; the record views' texts, keys and impedance values.
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_ramp_screens.h"
#include "measure/rcd/rcd_settings_screens.h"
#include "measure/rcd/rcd_settings_widgets.h"
#include "mgr/mgr_seq.h"
#include "outside.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using rcd_pages_test = pages_fixture;

void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }
void keys(uint8_t kb, int n) {
    for (int i = 0; i < n; i++)
        key(kb);
}
void soft(int n) { key((uint8_t)(KB_SOFT1 + n - 1)); }

// The widget of an id on the current screen.
gui_widget *widget(int32_t id) {
    int count;
    gui_widget *const *list = gui_list_of(&gui_state, &count);
    int i = gui_widget_index(id);
    return i >= 0 && i < count ? list[i] : nullptr;
}
int32_t list_value(int32_t id) {
    gui_widget *w = widget(id);
    if (w && w->type == gui_widget_type::icon_list)
        return *gui_widget_as<gui_icon_list>(w)->selection;
    if (w && w->type == gui_widget_type::text_list)
        return *gui_widget_as<gui_text_list>(w)->selection & 0xFF;
    return -1;
}
std::string edit_text() {
    gui_widget *w = widget(RCD_WIDGET_EDIT);
    return w ? gui_widget_as<gui_edit_field>(w)->text : "?";
}
bool edit_shown() { return gui_is_visible(gui_widget_index(RCD_WIDGET_EDIT)); }

// Pages 40 and 46 with the lists of the board's presence, as mgrd's start installs them.
void board(uint8_t on) {
    p_state.rcdb_board = on;
    uint32_t n40 = RCD_PARAM_PAGE_COUNT, n46 = RCD_TYPE_PAGE_COUNT;
    gui_widget *const *l40 = on ? mgr_rcdb_list_40(&n40) : rcd_param_page_list;
    gui_widget *const *l46 = on ? mgr_rcdb_list_46(&n46) : rcd_type_page_list;
    gui_set_widget_list(RCD_SCREEN_PARAMS, l40, n40);
    gui_set_widget_list(RCD_SCREEN_TYPE, l46, n46);
}

void choose(int32_t type, int32_t kind, int32_t multiplier, float fraction, float idn) {
    setup_values &v = p_state.setup_values;
    v.rcd_type = (uint8_t)type;
    v.rcd_kind = (uint16_t)kind;
    v.rcd_multiplier = (int16_t)multiplier;
    v.rcd_uf_check = fraction;
    p_state.prm_rcd.iv_ratedcurrent = idn;
    p_state.prm_rcd.iv_signalcurrent = rcd_wave_code(type < 4 ? type : 0);
    static const float table[24] = {0,    0.3f, 0,    0.15f, 0,    0.04f, 0, 0,
                                    0.13f, 0.5f, 0.06f, 0.2f, 0.04f, 0.15f, 0, 0,
                                    0.01f, 0.3f, 0.01f, 0.15f, 0.01f, 0.04f, 0, 0};
    memcpy(v.rcd_limits, table, sizeof table);
}

TEST_F(rcd_pages_test, page_40_steps_the_multiplier_through_its_list_by_keys) {
    pages_run(*this, [] {
        struct { uint8_t board; int32_t type; float fraction; std::vector<int> down; } cases[] = {
            {0, 0, 0, {1, 2, 3, 4, 0}},
            {0, 0, 0.3f, {1, 2, 3, 4, 5, 0}},
            {1, 0, 0, {1, 3, 4, 5, 0}},          // x1, x2, x5, x0.5/1s, x0.5/2s
            {1, 0, 0.3f, {1, 3, 4, 5, 6, 0}},
            {1, 4, 0, {2, 1, 2}},                // smooth DC: x2, x4
            {1, 5, 0.3f, {2, 6, 1, 2}},          // x2, x4, UF
        };
        for (auto &c : cases) {
            board(c.board);
            choose(c.type, 0, c.type >= 4 ? 1 : 0, c.fraction, 0.03f);
            pages_open(RCD_SCREEN_PARAMS);
            keys(KB_RIGHT, 2);  // the multiplier's list
            for (int want : c.down) {
                key(KB_DOWN);
                EXPECT_EQ(p_state.setup_values.rcd_multiplier, want)
                    << "board " << (int)c.board << " type " << c.type << " fraction " << c.fraction;
                EXPECT_EQ(list_value(c.board ? RCD_WIDGET_LIST_3 : RCD_WIDGET_LIST_2), want);
            }
        }
        // up from x1 wraps to the last entry the fraction allows
        board(0);
        choose(0, 0, 0, 0.3f, 0.03f);
        pages_open(RCD_SCREEN_PARAMS);
        keys(KB_RIGHT, 2);
        key(KB_UP);
        EXPECT_EQ(p_state.setup_values.rcd_multiplier, RCD_UF);
        p_state.setup_values.rcd_uf_check = 0;
        p_state.setup_values.rcd_multiplier = 0;
        key(KB_UP);
        EXPECT_EQ(p_state.setup_values.rcd_multiplier, RCD_HALF_2S);
    });
}

TEST_F(rcd_pages_test, page_40_keeps_type_kind_and_limits_consistent_by_keys) {
    pages_run(*this, [] {
        // with the board, type 4 chosen at x5 moves the multiplier to x2; kind S, x2, type 4:
        // minimum of pair 1 (60 ms), maximum of pair 0 (500 ms)
        board(1);
        choose(0, RCD_KIND_S, RCD_B_X5, 0, 0.03f);
        pages_open(RCD_SCREEN_PARAMS);
        keys(KB_DOWN, 4);
        EXPECT_EQ(p_state.setup_values.rcd_type, 4);
        EXPECT_EQ(p_state.setup_values.rcd_multiplier, RCD_X2);
        EXPECT_FLOAT_EQ(p_state.rcdalarm0, 0.06f);
        EXPECT_FLOAT_EQ(p_state.rcdalarm1, 0.5f);
        keys(KB_RIGHT, 2);
        key(KB_DOWN);  // x4
        EXPECT_FLOAT_EQ(p_state.rcdalarm0, 0.04f);
        EXPECT_FLOAT_EQ(p_state.rcdalarm1, 0.2f);
        // the kind's text list wraps S, G, STD
        key(KB_LEFT);
        keys(KB_DOWN, 2);
        EXPECT_EQ(p_state.setup_values.rcd_kind, RCD_KIND_STD);
        EXPECT_EQ(list_value(RCD_WIDGET_LIST_2), RCD_KIND_STD);

        // without the board: kind and multiple give the table's limits
        board(0);
        struct { int32_t kind, multiplier; float min, max; } limits[] = {
            {0, 0, 0, 0.3f},     {0, 1, 0, 0.15f},    {0, 2, 0, 0.04f},
            {1, 0, 0.13f, 0.5f}, {1, 1, 0.06f, 0.2f}, {1, 2, 0.04f, 0.15f},
            {2, 0, 0.01f, 0.3f}, {2, 1, 0.01f, 0.15f}, {2, 2, 0.01f, 0.04f},
            {0, 4, 0, 0.3f}};    // x0.5/2s: pair 0
        for (auto &c : limits) {
            choose(0, c.kind, c.multiplier, 0, 0.03f);
            pages_open(RCD_SCREEN_PARAMS);
            key(KB_RIGHT);
            key(KB_DOWN);
            key(KB_UP);  // the kind back where it was: the limits looked up
            EXPECT_FLOAT_EQ(p_state.rcdalarm0, c.min) << c.kind << " x" << c.multiplier;
            EXPECT_FLOAT_EQ(p_state.rcdalarm1, c.max) << c.kind << " x" << c.multiplier;
        }
    });
}

TEST_F(rcd_pages_test, page_40_ok_caps_the_rated_current_and_leaves_soft_key_3_resets) {
    pages_run(*this, [] {
        board(0);
        struct { int32_t type, multiplier; float idn, want; uint8_t alarm_on; } cases[] = {
            {0, RCD_X5, 0.3f, 0.2f, 3},
            {2, RCD_X2, 0.5f, 0.25f, 3},
            {0, RCD_X1, 1.0f, 1.0f, 3},
            {0, RCD_HALF_2S, 0.03f, 0.03f, 0},   // a no-trip multiple clears the limit mode
        };
        for (auto &c : cases) {
            choose(c.type, 0, c.multiplier, 0, c.idn);
            p_state.rcdalarmOn = 3;
            pages_open(RCD_SCREEN_PARAMS);
            key(KB_OK);
            EXPECT_FLOAT_EQ(p_state.prm_rcd.iv_ratedcurrent, c.want)
                << c.type << " " << c.multiplier;
            EXPECT_EQ(p_state.prm_rcd.iv_signalcurrent, rcd_wave_code(c.type));
            EXPECT_EQ(p_state.rcdalarmOn, c.alarm_on);
            EXPECT_EQ(gui_state.screen, RCD_SCREEN_TRIP) << "back to the trip-time test";
        }
        // with an earth rod the page goes back to the rod's twin; soft key 4 stores nothing
        p_state.res_volt.vpiq_noise_roddet = 1;
        choose(0, 0, RCD_X5, 0, 0.3f);
        pages_open(RCD_SCREEN_PARAMS);
        soft(4);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_TRIP_ROD);
        EXPECT_FLOAT_EQ(p_state.prm_rcd.iv_ratedcurrent, 0.3f);
        p_state.res_volt.vpiq_noise_roddet = 0;

        // reset: the question, then OK: STD, type 0, x1, 30 mA, 0 / 300 ms; the page stays
        choose(2, RCD_KIND_G, RCD_X2, 0, 0.5f);
        pages_open(RCD_SCREEN_PARAMS);
        EXPECT_STREQ(rcd_w_set_key1.caption, "500 mA");
        soft(3);
        EXPECT_EQ(p_state.info_msg, RCD_INFO_RESET);
        key(KB_DOWN);  // ignored while the question is up
        EXPECT_EQ(p_state.setup_values.rcd_kind, RCD_KIND_G);
        key(KB_OK);
        EXPECT_EQ(p_state.info_msg, 0);
        EXPECT_EQ(p_ctx.modal_mode, GUI_MODAL_NONE);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_PARAMS);
        EXPECT_EQ(p_state.setup_values.rcd_kind, 0);
        EXPECT_EQ(p_state.setup_values.rcd_type, 0);
        EXPECT_EQ(p_state.setup_values.rcd_multiplier, 0);
        EXPECT_FLOAT_EQ(p_state.prm_rcd.iv_ratedcurrent, 0.03f);
        EXPECT_FLOAT_EQ(p_state.rcdalarm0, 0);
        EXPECT_FLOAT_EQ(p_state.rcdalarm1, 0.3f);
        EXPECT_STREQ(rcd_w_set_key1.caption, " 30 mA");
        EXPECT_EQ(p_state.prm_rcd.iv_signalcurrent, rcd_wave_code(2)) << "until the next OK";

        struct { float idn; const char *caption; } captions[] = {
            {0.03f, " 30 mA"}, {0.3f, "300 mA"}, {1.0f, "1000mA"}, {0.006f, " 6 mA"}};
        for (auto &c : captions) {
            p_state.prm_rcd.iv_ratedcurrent = c.idn;
            pages_open(RCD_SCREEN_PARAMS);
            EXPECT_STREQ(rcd_w_set_key1.caption, c.caption) << c.idn;
        }
    });
}

TEST_F(rcd_pages_test, a_setup_with_codes_outside_the_lists_opens_at_their_first_entries) {
    pages_run(*this, [] {
        board(0);
        choose(0, 3, 9, 0, 0.03f);  // rcdtyp & 3 = 3, a multiplier past the list
        pages_open(RCD_SCREEN_PARAMS);
        keys(KB_RIGHT, 2);
        key(KB_DOWN);
        EXPECT_EQ(p_state.setup_values.rcd_multiplier, RCD_X1) << "9 + 1 wraps to x1";
        EXPECT_FLOAT_EQ(p_state.rcdalarm1, 0.3f) << "kind 3 reads as STD";
        pages_open(RCD_SCREEN_TYPE);
        EXPECT_EQ(list_value(RCD_WIDGET_LIST_2), RCD_KIND_STD);
        key(KB_OK);
        EXPECT_EQ(p_state.setup_values.rcd_kind, RCD_KIND_STD);
    });
}

TEST_F(rcd_pages_test, the_rated_current_pages_open_at_the_list_or_the_free_entry) {
    pages_run(*this, [] {
        board(0);
        struct {
            int32_t screen;
            float idn;
            int32_t index;
            bool edit;
            const char *text;
        } cases[] = {
            {RCD_SCREEN_RAMP_IDN, 0.03f, 3, false, "030"},
            {RCD_SCREEN_TRIP_IDN, 0.03f, 3, false, "030"},
            {RCD_SCREEN_RAMP_IDN, 0.025f, 0, true, "025"},
            {RCD_SCREEN_RAMP_IDN, 1.0f, 8, false, "999"},
            {RCD_SCREEN_RAMP_IDN_DC, 1.0f, 0, true, "999"},
            {RCD_SCREEN_TRIP_IDN_DC, 0.5f, 6, false, "500"},
        };
        for (auto &c : cases) {
            p_state.prm_rcd.iv_ratedcurrent = c.idn;
            pages_open(c.screen);
            EXPECT_EQ(list_value(RCD_WIDGET_LIST), c.index) << c.screen << " " << c.idn;
            EXPECT_EQ(edit_shown(), c.edit) << c.screen << " " << c.idn;
            EXPECT_EQ(edit_text(), c.text);
        }
        // 1 A on 137: OK stores 0.5 A and goes back to the ramp
        p_state.prm_rcd.iv_ratedcurrent = 1.0f;
        pages_open(RCD_SCREEN_RAMP_IDN_DC);
        key(KB_OK);
        EXPECT_FLOAT_EQ(p_state.prm_rcd.iv_ratedcurrent, 0.5f);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_RAMP);

        // down from 30 mA to 100 mA; up twice to 10 mA; up to 6 mA, up to the free entry
        p_state.prm_rcd.iv_ratedcurrent = 0.03f;
        pages_open(RCD_SCREEN_RAMP_IDN);
        key(KB_DOWN);
        EXPECT_EQ(list_value(RCD_WIDGET_LIST), 4);
        keys(KB_UP, 2);
        EXPECT_FALSE(edit_shown());
        keys(KB_UP, 2);
        EXPECT_EQ(list_value(RCD_WIDGET_LIST), 0);
        EXPECT_TRUE(edit_shown()) << "the free entry shows its field";
        EXPECT_EQ(gui_state.focused_id, RCD_WIDGET_LIST) << "the list keeps the focus";
        // right to the field; its digits "030" edited to "002": 4 mA at least
        key(KB_RIGHT);
        EXPECT_EQ(gui_state.focused_id, RCD_WIDGET_EDIT);
        key(KB_RIGHT);
        keys(KB_DOWN, 3);
        key(KB_RIGHT);
        keys(KB_UP, 2);
        EXPECT_EQ(edit_text(), "002");
        key(KB_OK);
        EXPECT_FLOAT_EQ(p_state.prm_rcd.iv_ratedcurrent, 0.004f);

        // soft key 4 leaves without storing
        p_state.prm_rcd.iv_ratedcurrent = 0.3f;
        pages_open(RCD_SCREEN_RAMP_IDN);
        key(KB_DOWN);
        soft(4);
        EXPECT_FLOAT_EQ(p_state.prm_rcd.iv_ratedcurrent, 0.3f);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_RAMP);
    });
}

TEST_F(rcd_pages_test, the_smooth_dc_pages_hundreds_digit_runs_0_to_4_by_keys) {
    pages_run(*this, [] {
        board(1);
        p_state.prm_rcd.iv_ratedcurrent = 0.499f;
        pages_open(RCD_SCREEN_RAMP_IDN_DC);
        ASSERT_EQ(list_value(RCD_WIDGET_LIST), 0);
        key(KB_RIGHT);  // the free entry, cursor on the hundreds
        ASSERT_EQ(gui_state.focused_id, RCD_WIDGET_EDIT);
        key(KB_UP);
        EXPECT_EQ(edit_text(), "099");
        key(KB_DOWN);
        EXPECT_EQ(edit_text(), "499");
        key(KB_UP);
        key(KB_OK);
        EXPECT_FLOAT_EQ(p_state.prm_rcd.iv_ratedcurrent, 0.099f);
    });
}

TEST_F(rcd_pages_test, the_fraction_page_opens_at_its_step_and_off_gives_x1_for_uf) {
    pages_run(*this, [] {
        board(0);
        struct { float fraction; int32_t index; } opens[] = {
            {0.3f, 2}, {0.05f, 0}, {0.7f, 3}, {0, 0}, {0.5f, 4}};
        for (auto &c : opens) {
            p_state.setup_values.rcd_uf_check = c.fraction;
            pages_open(RCD_SCREEN_FRACTION);
            EXPECT_EQ(list_value(RCD_WIDGET_LIST), c.index) << c.fraction;
        }
        // off while UF is chosen: x1; the ramp's position goes back to page 47, the trip time's
        // to page 40
        for (int32_t rotary : {33, 34}) {
            choose(0, 0, RCD_UF, 0.3f, 0.03f);
            p_state.rotary_code = rotary;
            pages_open(RCD_SCREEN_FRACTION);
            keys(KB_UP, 2);
            key(KB_OK);
            EXPECT_EQ(p_state.setup_values.rcd_uf_check, 0.0f);
            EXPECT_EQ(p_state.setup_values.rcd_multiplier, RCD_X1);
            EXPECT_EQ(gui_state.screen,
                      rotary == 34 ? RCD_SCREEN_PARAMS : RCD_SCREEN_RAMP_SUMMARY);
        }
        // down to 0.4 of IΔn
        p_state.setup_values.rcd_uf_check = 0;
        pages_open(RCD_SCREEN_FRACTION);
        keys(KB_DOWN, 3);
        key(KB_OK);
        EXPECT_FLOAT_EQ(p_state.setup_values.rcd_uf_check, 0.4f);
        p_state.rotary_code = 31;
    });
}

TEST_F(rcd_pages_test, the_type_page_stores_the_board_type_and_caps_for_it) {
    pages_run(*this, [] {
        struct { uint8_t board; int downs; uint8_t b_on, typeb, wave; float want; } cases[] = {
            {1, 5, 1, 1, 17, 1.0f},   // DC -: type-B code 1, 1 A kept
            {1, 2, 0, 0, 1, 0.5f},    // half-wave +: 0.5 A
            {0, 3, 0, 0, 0, 0.5f},    // without the board: the waveform code 0
        };
        for (auto &c : cases) {
            board(c.board);
            choose(0, 0, 0, 0, 1.0f);
            p_state.setup_values.rcd_b_on = 0;
            p_state.prm_rcd.iv_typeb_code = 0;
            pages_open(RCD_SCREEN_TYPE);
            keys(KB_DOWN, c.downs);
            key(KB_OK);
            EXPECT_EQ(p_state.setup_values.rcd_type, c.downs) << c.downs;
            EXPECT_EQ(p_state.setup_values.rcd_b_on, c.b_on) << c.downs;
            EXPECT_EQ(p_state.prm_rcd.iv_typeb_code, c.typeb) << c.downs;
            EXPECT_EQ(p_state.prm_rcd.iv_signalcurrent, c.wave) << c.downs;
            EXPECT_FLOAT_EQ(p_state.prm_rcd.iv_ratedcurrent, c.want) << c.downs;
            EXPECT_EQ(gui_state.screen, RCD_SCREEN_RAMP);
        }
        // the kind: right, down to S
        board(0);
        choose(0, 0, 0, 0, 0.03f);
        pages_open(RCD_SCREEN_TYPE);
        key(KB_RIGHT);
        key(KB_DOWN);
        key(KB_OK);
        EXPECT_EQ(p_state.setup_values.rcd_kind, RCD_KIND_S);
    });
}

TEST_F(rcd_pages_test, the_beep_page_and_the_summary_keys) {
    pages_run(*this, [] {
        board(0);
        p_state.setup_values.vbip_on = 0;
        pages_open(RCD_SCREEN_RAMP_SUMMARY);
        soft(2);
        ASSERT_EQ(gui_state.screen, RCD_SCREEN_BEEP);
        key(KB_DOWN);
        key(KB_OK);
        EXPECT_EQ(p_state.setup_values.vbip_on, 1);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_RAMP_SUMMARY);
        soft(1);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_FRACTION);
        pages_open(RCD_SCREEN_TRIP_SUMMARY);
        soft(2);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_LIMITS);
        pages_open(RCD_SCREEN_RAMP_SUMMARY);
        soft(4);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_RAMP);
    });
}

// Tones the buzzer finished so far (after the longest sound could end).
std::string field(int32_t id) {
    gui_widget *w = widget(id);
    return w ? gui_widget_as<gui_edit_field>(w)->text : "?";
}

TEST_F(rcd_pages_test, the_limits_page_proposes_the_table_and_keeps_what_ok_stored) {
    pages_run(*this, [] {
        board(0);
        p_ctx.alarm_level = 3;
        rcd_limits_choice = {-1, -1, -1};
        choose(0, RCD_KIND_G, RCD_X1, 0, 0.03f);
        p_state.rcdalarmOn = 3;
        pages_open(RCD_SCREEN_LIMITS);
        EXPECT_EQ(field(RCD_WIDGET_EDIT), "010");
        EXPECT_EQ(field(RCD_WIDGET_MAX), "300");
        EXPECT_TRUE(pages_shown(RCD_WIDGET_EDIT) && pages_shown(RCD_WIDGET_MAX))
            << "mode 3: both fields";
        EXPECT_FLOAT_EQ(p_state.rcdalarm0, 0.01f);

        // mode 3 with a minimum above the maximum: one message sound, nothing stored
        strcpy(rcd_param.min_text, "300");
        strcpy(rcd_param.max_text, "040");
        int before = pages_tones();
        key(KB_OK);
        EXPECT_EQ(pages_tones() - before, 1);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_LIMITS);
        EXPECT_FLOAT_EQ(p_state.rcdalarm0, 0.01f);
        // mode 2 (up once in the list) stores both and leaves
        key(KB_UP);
        EXPECT_EQ(p_state.page_value, 2);
        EXPECT_TRUE(!pages_shown(RCD_WIDGET_EDIT) && pages_shown(RCD_WIDGET_MAX))
            << "mode 2: the maximum";
        key(KB_OK);
        EXPECT_EQ(p_state.rcdalarmOn, 2u);
        EXPECT_FLOAT_EQ(p_state.rcdalarm0, 0.3f);
        EXPECT_FLOAT_EQ(p_state.rcdalarm1, 0.04f);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_TRIP);

        // the same choice again: what OK stored, not the table
        pages_open(RCD_SCREEN_LIMITS);
        EXPECT_EQ(field(RCD_WIDGET_EDIT), "300");
        EXPECT_EQ(field(RCD_WIDGET_MAX), "040");
        // another choice: the table's; the reset question brings the table back at x2
        p_state.setup_values.rcd_multiplier = RCD_X2;
        p_state.rcdalarmOn = 1;
        pages_open(RCD_SCREEN_LIMITS);
        EXPECT_EQ(field(RCD_WIDGET_MAX), "150");
        strcpy(rcd_param.min_text, "123");
        soft(3);
        EXPECT_EQ(p_state.info_msg, RCD_INFO_RESET);
        key(KB_OK);
        EXPECT_EQ(field(RCD_WIDGET_EDIT), "010");
        EXPECT_EQ(p_state.rcdalarmOn, 1u) << "the mode stays";
        EXPECT_EQ(p_state.info_msg, 0);

        // x0.5 (1 s): no trip time to judge; OK only clears the mode again and stays
        choose(0, 0, RCD_HALF_1S, 0, 0.03f);
        p_state.rcdalarmOn = 3;
        pages_open(RCD_SCREEN_LIMITS);
        EXPECT_EQ(p_state.rcdalarmOn, 0u);
        p_state.rcdalarmOn = 2;
        key(KB_OK);
        EXPECT_EQ(p_state.rcdalarmOn, 0u);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_LIMITS);

        // limits a PC wrote past three digits are held to 999 in the fields
        choose(0, 0, RCD_X1, 0, 0.03f);
        p_state.setup_values.rcd_limits[1] = 12.5f;
        rcd_limits_choice = {-1, -1, -1};
        pages_open(RCD_SCREEN_LIMITS);
        EXPECT_EQ(field(RCD_WIDGET_MAX), "999");
    });
}

}  // namespace
}  // namespace korvex
