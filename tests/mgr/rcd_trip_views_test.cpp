// The trip-time family's record views: which view a stored record opens and where left and
// right lead, the fault-voltage-only record without its Ta row, a result that did not trip,
// and a record never judged, which shows no pass.
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "measure/loop/loop_judge.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_trip.h"
#include "measure/rcd/rcd_trip_screens.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using rcd_trip_views_test = pages_fixture;

// Sends the key as a release event to the current screen; every navigation check below reads
// gui_state.screen right after this call.
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }
// The trip-time views put Ta in the ramp table's RCD_ROW_IA row, so both helpers read that row's
// text and unit and return them as strings.
std::string ta_text() { return rcd_ramp_rows[RCD_ROW_IA].text; }
std::string ta_unit() { return rcd_ramp_rows[RCD_ROW_IA].unit; }

// The picture widget 180 holds on the current screen.
const gui_image *verdict() {
    int count;
    gui_widget *const *list = gui_list_of(&gui_state, &count);
    int i = gui_widget_index(180);
    // An index outside the list, or a widget that is not an icon, gives nullptr; no expected
    // picture equals nullptr, so the check fails instead of reading the wrong widget type.
    if (i < 0 || i >= count || list[i]->type != gui_widget_type::icon)
        return nullptr;
    // The holder points at the image the icon currently shows, so the tests compare this pointer
    // with icon_pass, icon_alarm or icon_no_result.
    return *gui_widget_as<gui_icon>(list[i])->holder;
}

// A record of the family as the run screens leave it: 30 mA, judged, no message.
void record(int32_t type, int16_t label, int16_t multiplier, float delay, int32_t warning,
            uint8_t mark1 = MARK_PASS_2, uint8_t mark2 = MARK_PASS) {
    // The views read the global mgr_record when they open, so each call fully replaces the
    // previous case's record.
    test_record &rec = mgr_record;
    prm_rcd p{};
    p.iv_ratedcurrent = 0.03f;
    // Proportion 1 is the normal case; the fault-voltage-only test overwrites it with 0.
    p.iv_currentproportion = 1;
    res_rcd r{};
    r.delay = delay;
    r.warning = warning;
    // The record keeps parameters and results as raw bytes, so the zero-initialised structs are
    // copied in and every field not set here stays 0.
    memcpy(rec.parameters, &p, sizeof p);
    memcpy(rec.results, &r, sizeof r);
    rec.test_type = type;
    rec.label = label;
    rec.rcd_multiplier = multiplier;
    rec.pass_mark[0] = mark1;
    rec.pass_mark[1] = mark2;
    // Cleared so that a message from an earlier case cannot carry over; a test that needs one sets
    // error_message after calling record().
    rec.error_message = rec.info_message = 0;
    rec.error_word = rec.warning_word = 0;
    p_state.rcdb_board = 0;
    // Resetting debug here means right on a voltage view stays among the record views unless a
    // test turns debug on afterwards.
    p_state.setup_values.debug = 0;
}

TEST_F(rcd_trip_views_test, left_and_right_go_between_the_voltages_and_the_result_of_the_type) {
    pages_run(*this, [] {
        // With only a no-trip view and a voltage view for type 13, both left and right alternate
        // between the same two screens.
        record(13, 5, RCD_HALF_1S, 0, 0);
        pages_open(RCD_VIEW_NOTRIP);
        key(KB_LEFT);
        EXPECT_EQ(gui_state.screen, RCD_VIEW_VOLTAGES);
        key(KB_LEFT);
        EXPECT_EQ(gui_state.screen, RCD_VIEW_NOTRIP);
        key(KB_RIGHT);
        EXPECT_EQ(gui_state.screen, RCD_VIEW_VOLTAGES);
        key(KB_RIGHT);
        EXPECT_EQ(gui_state.screen, RCD_VIEW_NOTRIP);
        // Types 12 and 14 lead to the rod voltage view and 11 and 13 to the plain one. From a
        // voltage view, left returns to TRIP for 11 and 12 and to NOTRIP for 13 and 14.
        struct { int32_t type, from, left; } cases[] = {
            {11, RCD_VIEW_TRIP, RCD_VIEW_VOLTAGES}, {12, RCD_VIEW_TRIP, RCD_VIEW_ROD_VOLTAGES},
            {14, RCD_VIEW_NOTRIP, RCD_VIEW_ROD_VOLTAGES}, {12, RCD_VIEW_ROD_VOLTAGES, RCD_VIEW_TRIP},
            {14, RCD_VIEW_ROD_VOLTAGES, RCD_VIEW_NOTRIP}, {11, RCD_VIEW_VOLTAGES, RCD_VIEW_TRIP},
        };
        for (auto &c : cases) {
            record(c.type, 5, RCD_X1, 0.025f, 2);
            pages_open(c.from);
            key(KB_LEFT);
            EXPECT_EQ(gui_state.screen, c.left) << c.type << " " << c.from;
        }
        // in debug mode right on a voltage view opens the impedance page
        record(11, 5, RCD_X1, 0.025f, 2);
        p_state.setup_values.debug = 1;
        pages_open(RCD_VIEW_VOLTAGES);
        key(KB_RIGHT);
        // 43 is the expected screen number of the impedance page and is compared as it stands.
        EXPECT_EQ(gui_state.screen, 43);
        // Cleared by hand because no further record() call follows in this test.
        p_state.setup_values.debug = 0;
    });
}

TEST_F(rcd_trip_views_test, a_stored_record_is_read_only) {
    pages_run(*this, [] {
        record(11, 5, RCD_X1, 0.025f, 2);
        pages_open(RCD_VIEW_TRIP);
        key(KB_SOFT2);
        EXPECT_EQ(gui_state.screen, RCD_VIEW_TRIP) << "no settings for a stored record";
        // Label 5 marks a stored record, for which SOFT2 does nothing. Label 0 is a live result,
        // where SOFT2 opens the parameter screen.
        record(11, 0, RCD_X1, 0.025f, 2);
        pages_open(RCD_VIEW_TRIP);
        key(KB_SOFT2);
        EXPECT_EQ(gui_state.screen, RCD_SCREEN_PARAMS);
    });
}

TEST_F(rcd_trip_views_test, the_result_views_show_ta_and_the_judgement_of_the_record) {
    pages_run(*this, [] {
        // The delay is stored in seconds and shown in ms: 0.025 gives "  25.0" and 0.31 gives "
        // 310.0", the latter with the alarm picture when the second mark is 1. A message (120,
        // 119) or marks of 255 give " ---.-" in seconds. No-trip records show "> 1.00" or "> 2.00"
        // s depending on the multiplier.
        struct {
            int32_t type, screen;
            int16_t multiplier;
            float delay;
            int32_t warning;
            uint8_t mark1, mark2;
            int16_t message;
            const char *ta, *unit;
            const gui_image *picture;
        } cases[] = {
            {11, RCD_VIEW_TRIP, RCD_X1, 0.025f, 2, 2, 0, 0, "  25.0", "ms", &icon_pass},
            {11, RCD_VIEW_TRIP, RCD_X1, 0.31f, 2, 2, 1, 0, " 310.0", "ms", &icon_alarm},
            {11, RCD_VIEW_TRIP, RCD_X1, 0.6f, 2, 2, 0, 120, " ---.-", " s", &icon_no_result},
            // never judged (the memory key before a result): no pass, no value
            {11, RCD_VIEW_TRIP, RCD_X1, 0.025f, 2, 255, 255, 0, " ---.-", " s",
             &icon_no_result},
            {13, RCD_VIEW_NOTRIP, RCD_HALF_1S, 0, 0, 2, 0, 0, "> 1.00", " s", &icon_pass},
            {13, RCD_VIEW_NOTRIP, RCD_HALF_2S, 0, 0, 2, 0, 0, "> 2.00", " s", &icon_pass},
            {13, RCD_VIEW_NOTRIP, RCD_HALF_1S, 0.2f, 2, 3, 0, 119, " ---.-", " s",
             &icon_no_result},
            {13, RCD_VIEW_NOTRIP, RCD_HALF_1S, 0, 0, 255, 255, 0, " ---.-", " s",
             &icon_no_result},
        };
        for (auto &c : cases) {
            record(c.type, 5, c.multiplier, c.delay, c.warning, c.mark1, c.mark2);
            // Set after record(), which clears the message.
            mgr_record.error_message = c.message;
            pages_open(c.screen);
            EXPECT_EQ(ta_text(), c.ta) << c.screen << " " << c.delay << " " << (int)c.mark1;
            EXPECT_EQ(ta_unit(), c.unit) << c.screen << " " << c.delay;
            EXPECT_EQ(verdict(), c.picture) << c.screen << " " << c.delay << " " << (int)c.mark1;
        }
    });
}

TEST_F(rcd_trip_views_test, a_result_that_did_not_trip_leaves_ta_as_it_was) {
    pages_run(*this, [] {
        record(11, 5, RCD_X1, 0.025f, 2);
        pages_open(RCD_VIEW_TRIP);
        EXPECT_EQ(ta_text(), "  25.0");
        // Warning 0 here means no trip: the view keeps the text from the previous open, so 40 ms
        // never appears.
        record(11, 5, RCD_X1, 0.04f, 0);
        pages_open(RCD_VIEW_TRIP);
        EXPECT_EQ(ta_text(), "  25.0");
    });
}

TEST_F(rcd_trip_views_test, the_fault_voltage_only_record_hides_the_ta_row) {
    pages_run(*this, [] {
        record(13, 5, RCD_UF, 0, 0);
        prm_rcd p{};
        p.iv_ratedcurrent = 0.03f;
        // Together with RCD_UF, proportion 0 makes the fault-voltage-only record. record() has
        // already stored 1, so the parameters are copied in again.
        p.iv_currentproportion = 0;
        memcpy(mgr_record.parameters, &p, sizeof p);
        pages_open(RCD_VIEW_NOTRIP);
        // The widgets are checked by number only: 200, 210 and 216 must be hidden while 212 stays
        // visible.
        EXPECT_FALSE(pages_shown(200));
        EXPECT_FALSE(pages_shown(210));
        EXPECT_FALSE(pages_shown(216));
        EXPECT_TRUE(pages_shown(212));
        // An ordinary record opened afterwards shows 200 and 210 again, so the hiding is decided
        // anew on each open.
        record(13, 5, RCD_HALF_1S, 0, 0);
        pages_open(RCD_VIEW_NOTRIP);
        EXPECT_TRUE(pages_shown(200));
        EXPECT_TRUE(pages_shown(210));
    });
}

}  // namespace
}  // namespace korvex
