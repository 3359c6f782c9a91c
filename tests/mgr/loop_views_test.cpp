// The loop position's record views: where each key leads from the loop views (113, 114, 115,
// 119) and the earth-by-loop views (102, 103, 107, 118, 121, 126), what a record with a
// message shows, when a stored record's error page opens, and what TEST does.
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "measure/loop/loop_earth_result.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_pages.h"
#include "measure/loop/loop_pretest.h"
#include "measure/loop/loop_result.h"
#include "measure/loop/loop_screens.h"
#include "mgr/mgr_r8c.h"
#include "pages_test_util.h"

namespace korvex {
namespace {

using loop_views_test = pages_fixture;

// Puts a synthetic loop record into p_state.cur_record, switches to one of the loop or
// earth-by-loop views through p_ctx, feeds it a key or a tick, and checks the resulting screen,
// labels, icons and error fields. put_record rebuilds the whole record on every call, so each
// table-driven case starts from a clean record. The record's label decides stored or live: the
// cases read STORED (3) as a record from memory and LIVE (-1) as the current measurement. Cases
// that need live conditions, such as the TEST key's, also set the global monitoring state through
// monitoring().
constexpr int16_t STORED = 3, LIVE = -1;

// Every key is sent as a release event through the shared GUI context, the same route a real key
// takes into the view handlers.
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }
// The id of the screen shown after the last event, compared against each case's expected screen.
int32_t screen() { return gui_state.screen; }

// A record of the position: its type, the test's function, current and fault-voltage flag.
struct record_spec {
    // Written to test_type; the cases use 5 to 9 for the five loop and earth functions.
    int32_t type;
    // Both are copied into the record's raw parameter bytes at prm_loop's offsets, not into
    // p_state.prm_loop.
    int16_t function, current;
    // One byte at iv_useuf; UF and UF_FLAG differ only here, which is what brings view 103 into
    // UF_FLAG's cycle.
    uint8_t uf_flag;
    // STORED or LIVE; stored() is the only place the cases change it.
    int16_t label;
};

// Builds the record from a spec and optional result values, field by field, into the record's byte
// arrays.
void put_record(const record_spec &r, const res_loop &values = res_loop{}) {
    test_record *t = p_state.cur_record;
    // The full clear removes error words, messages and voltages left by an earlier case, so a case
    // sees only what it sets.
    memset(t, 0, sizeof *t);
    t->test_type = r.type;
    // parameters is a byte array, so each int16_t goes in as two copied bytes at its struct offset
    // rather than by assignment.
    memcpy(t->parameters + offsetof(prm_loop, iv_function), &r.function, 2);
    memcpy(t->parameters + offsetof(prm_loop, iv_current), &r.current, 2);
    t->parameters[offsetof(prm_loop, iv_useuf)] = r.uf_flag;
    // The default res_loop is zeroed, so a view shows zeros unless the case passes values.
    memcpy(t->results, &values, sizeof values);
    t->label = r.label;
    // Every record starts judged as pass; the message test overrides it to check the fail and
    // not-judged icons.
    t->pass_mark[0] = MARK_PASS;
}

// The six records the tables share: LOW and RA carry current 12, UF_FLAG and SEL set the
// fault-voltage byte, and all of them start live.
const record_spec HIGH = {5, 1, 0, 0, LIVE}, LOW = {6, 0, 12, 0, LIVE},
                  UF = {7, 3, 0, 0, LIVE}, UF_FLAG = {7, 3, 0, 1, LIVE},
                  RA = {8, 4, 12, 0, LIVE}, SEL = {9, 5, 0, 1, LIVE};

// Takes a copy, so the shared constants stay live and can be used both ways in one table.
record_spec stored(record_spec r) {
    r.label = STORED;
    return r;
}

// Table of view, key and record type against the screen reached; for example UF on 119 with LEFT
// reaches 107, while UF_FLAG reaches 103 because its flag adds view 103 to the cycle.
TEST_F(loop_views_test, the_arrows_and_soft_keys_lead_from_view_to_view) {
    pages_run(*this, [] {
        // Soft keys open settings screens only for live records: stored(HIGH) on 113 with SOFT1
        // stays on 113, whereas HIGH reaches 22.
        struct { record_spec record; int32_t view; uint8_t kb; int32_t want; } cases[] = {
            {HIGH, 113, KB_LEFT, 114}, {HIGH, 113, KB_RIGHT, 114},
            {LOW, 115, KB_LEFT, 114}, {LOW, 115, KB_RIGHT, 114},
            {HIGH, 114, KB_LEFT, 113}, {HIGH, 114, KB_RIGHT, 113},
            {LOW, 114, KB_LEFT, 115}, {LOW, 114, KB_RIGHT, 115},
            {RA, 119, KB_LEFT, 118}, {RA, 119, KB_RIGHT, 118},
            {SEL, 119, KB_LEFT, 126}, {SEL, 119, KB_RIGHT, 121},
            {UF, 119, KB_LEFT, 107}, {UF_FLAG, 119, KB_LEFT, 103}, {UF, 119, KB_RIGHT, 102},
            {UF, 107, KB_LEFT, 102}, {UF, 107, KB_RIGHT, 119}, {UF_FLAG, 107, KB_RIGHT, 103},
            {UF, 102, KB_LEFT, 119}, {UF, 102, KB_RIGHT, 107},
            {UF_FLAG, 103, KB_LEFT, 107}, {UF_FLAG, 103, KB_RIGHT, 119},
            {RA, 118, KB_LEFT, 119}, {RA, 118, KB_RIGHT, 119},
            {SEL, 121, KB_LEFT, 119}, {SEL, 121, KB_RIGHT, 126},
            {SEL, 126, KB_LEFT, 121}, {SEL, 126, KB_RIGHT, 119},
            // the settings of a live record
            {HIGH, 113, KB_SOFT1, 22}, {HIGH, 113, KB_SOFT2, 74}, {HIGH, 113, KB_SOFT3, 24},
            {LOW, 115, KB_SOFT3, 27}, {HIGH, 114, KB_SOFT3, 24}, {UF, 119, KB_SOFT1, 22},
            {UF, 119, KB_SOFT3, 24}, {UF, 107, KB_SOFT2, 23}, {UF, 102, KB_SOFT2, 23},
            {UF_FLAG, 103, KB_SOFT2, 74}, {RA, 118, KB_SOFT2, 23}, {SEL, 121, KB_SOFT2, 74},
            {SEL, 126, KB_SOFT2, 74}, {SEL, 126, KB_SOFT3, 24},
            // ... not of a stored one
            {stored(HIGH), 113, KB_SOFT1, 113}, {stored(LOW), 115, KB_SOFT3, 115},
            {stored(UF), 107, KB_SOFT2, 107}, {stored(SEL), 121, KB_SOFT3, 121},
            // OK: the live record's main screen, else the position's
            {HIGH, 113, KB_OK, 21}, {LOW, 114, KB_OK, 21}, {UF, 119, KB_OK, 20},
            {UF, 107, KB_OK, 20}, {SEL, 126, KB_OK, 20}, {stored(SEL), 126, KB_OK, 21},
            {stored(HIGH), 113, KB_OK, 21},
        };
        // Each case rebuilds the record, so the order of rows does not matter.
        for (auto &c : cases) {
            put_record(c.record);
            // Reset before every switch, so a key in an earlier case (such as OK) cannot leave the
            // sequencer in another state for the next case.
            p_state.seq_state = seq::monitoring;
            // A failed switch would make the key result meaningless, so the case stops there.
            ASSERT_EQ(gui_switch_screen(&p_ctx, c.view), 0);
            key(c.kb);
            // The message names type, view, key and label, which is enough to find the failing row
            // in the table.
            EXPECT_EQ(screen(), c.want) << "type " << c.record.type << " view " << c.view << " key "
                                        << (int)c.kb << " label " << c.record.label;
        }
    });
}

// A stored record with error_message set: on 113 all four values are dashed with the no-result
// icon, while on 115 only Ik is dashed.
TEST_F(loop_views_test, a_stored_record_with_a_message_shows_no_values_where_the_view_says) {
    pages_run(*this, [] {
        res_loop v{};
        // 0.5 is expected as " 0.500", a six-character field with three decimals.
        v.zlpe = v.rlpe = 0.5f;
        // Ik is expected as the integer "   460" once the message is gone, and as dashes while it
        // is set.
        v.ik = 460;
        put_record(stored(HIGH), v);
        p_state.cur_record->error_message = 112;
        ASSERT_EQ(gui_switch_screen(&p_ctx, 113), 0);
        // Labels 210 to 213 are the four value fields of view 113.
        for (int32_t id = 210; id <= 213; id++)
            EXPECT_EQ(pages_label(id), " ---.-") << id;
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), &icon_no_result);

        // The same record and message on view 115: Zs, Rs and Ls still show, and the verdict icon
        // stays at no-result.
        ASSERT_EQ(gui_switch_screen(&p_ctx, 115), 0);
        EXPECT_EQ(pages_label(210), " 0.500") << "Zs of a high-current test, from row 5";
        EXPECT_EQ(pages_label(211), " 0.500") << "Rs";
        EXPECT_EQ(pages_label(212), "   0.0") << "Ls";
        EXPECT_EQ(pages_label(213), " ---.-") << "Ik";
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), &icon_no_result);

        // Without the message: the values and the verdict.
        put_record(stored(HIGH), v);
        // Set after put_record, which always writes MARK_PASS, so the verdict icon has to follow
        // this change to alarm.
        p_state.cur_record->pass_mark[0] = MARK_FAIL;
        ASSERT_EQ(gui_switch_screen(&p_ctx, 113), 0);
        EXPECT_EQ(pages_label(210), " 0.500");
        EXPECT_EQ(pages_label(213), "   460");
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), &icon_alarm);
        // With no judgment the verdict widget has no icon at all, not the no-result one.
        p_state.cur_record->pass_mark[0] = MARK_NOT_JUDGED;
        ASSERT_EQ(gui_switch_screen(&p_ctx, 113), 0);
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), nullptr);
    });
}

// UF without its flag dashes UFk but keeps the unit label and Ik; with the flag the value appears,
// and view 107 shows ZA and RA with two decimals.
TEST_F(loop_views_test, a_fault_voltage_record_without_its_flag_shows_no_fault_voltage) {
    pages_run(*this, [] {
        res_loop v{};
        v.ufk = 25;
        v.ik = 11.5f;
        v.za = v.ra = 20;
        // ufk 25 and ik 11.5 are expected as "  25.0" and "  11.5", one decimal in a six-character
        // field.
        put_record(UF, v);
        ASSERT_EQ(gui_switch_screen(&p_ctx, 102), 0);
        EXPECT_EQ(pages_label(210), " ---.-") << "UFk";
        EXPECT_EQ(pages_label(216), " V ");
        EXPECT_EQ(pages_label(211), "  11.5") << "Ik as measured";
        put_record(UF_FLAG, v);
        ASSERT_EQ(gui_switch_screen(&p_ctx, 102), 0);
        EXPECT_EQ(pages_label(210), "  25.0") << "UFk";
        ASSERT_EQ(gui_switch_screen(&p_ctx, 107), 0);
        EXPECT_EQ(pages_label(210), " 20.00") << "ZA";
        EXPECT_EQ(pages_label(211), " 20.00") << "RA";
        // SEL is live here, and an error message still dashes RAsel on 121 and sets the no-result
        // icon.
        put_record(SEL, v);
        p_state.cur_record->error_message = 113;
        ASSERT_EQ(gui_switch_screen(&p_ctx, 121), 0);
        EXPECT_EQ(pages_label(210), " ---.-") << "RAsel";
        EXPECT_EQ(pages_icon(LOOP_WIDGET_VERDICT), &icon_no_result);
    });
}

// Tick 4 of a view: a stored record's error or warning word opens its error page (return 90);
// an information code alone only on the views that count it.
TEST_F(loop_views_test, a_stored_records_error_page_opens_at_the_fourth_tick) {
    // Ticks 4 and 3, live against stored, information-only codes per view, and popup_block are
    // each tried in turn.
    pages_run(*this, [] {
        // error and warning are bit words (a bit anywhere, such as 1 << 16, counts), info is a
        // message code, and block is written to popup_block.
        struct { record_spec record; int32_t view; int32_t error, warning; int16_t info;
                 uint32_t tick; uint8_t block; bool opens; } cases[] = {
            {stored(HIGH), 113, 1 << 16, 0, 0, 4, 0, true},
            {stored(LOW), 115, 0, 1 << 17, 0, 4, 0, true},
            {stored(HIGH), 114, 1, 0, 0, 4, 0, true},
            {stored(UF), 119, 1, 0, 0, 4, 0, true},
            {stored(UF), 107, 1, 0, 0, 4, 0, true},
            {stored(UF), 102, 0, 2, 0, 4, 0, true},
            {stored(UF_FLAG), 103, 1, 0, 0, 4, 0, true},
            {stored(RA), 118, 1, 0, 0, 4, 0, true},
            {stored(SEL), 121, 1, 0, 0, 4, 0, true},
            {stored(SEL), 126, 1, 0, 0, 4, 0, true},
            {stored(SEL), 121, 0, 0, 202, 4, 0, true},   // information code alone
            {stored(SEL), 126, 0, 0, 202, 4, 0, true},
            {stored(HIGH), 114, 0, 0, 202, 4, 0, true},
            {stored(UF), 119, 0, 0, 202, 4, 0, true},
            {stored(UF), 107, 0, 0, 202, 4, 0, false},
            {stored(UF), 102, 0, 0, 202, 4, 0, false},
            {stored(UF_FLAG), 103, 0, 0, 202, 4, 0, false},
            {stored(RA), 118, 0, 0, 202, 4, 0, false},
            {stored(HIGH), 113, 0, 0, 202, 4, 0, false},
            {HIGH, 113, 1, 0, 0, 4, 0, false},           // a live record
            {stored(HIGH), 113, 1, 0, 0, 3, 0, false},   // another tick
            {stored(HIGH), 113, 1, 0, 0, 4, 1, false},   // the debug pages block it
            {stored(SEL), 121, 0, 0, 0, 4, 0, false},
        };
        // Counters are not involved; each case rebuilds its record and sets the three words after
        // put_record has cleared them.
        for (auto &c : cases) {
            put_record(c.record);
            test_record *r = p_state.cur_record;
            r->error_word = c.error;
            r->warning_word = c.warning;
            r->info_message = c.info;
            ASSERT_EQ(gui_switch_screen(&p_ctx, c.view), 0);
            // Set after the switch and cleared at the end of the case, so only this case's tick
            // sees the block.
            p_state.popup_block = c.block;
            // Cleared so the check below sees a value set by this tick, not one left by an earlier
            // case.
            p_ctx.return_screen = 0;
            // A tick event carries the tick number; only 4 opens the page in these cases, and 3
            // leaves the view in place.
            gui_dispatch(&p_ctx, 0, GUI_EV_TICK, c.tick);
            EXPECT_EQ(screen() == GUI_SCREEN_ERROR, c.opens)
                << "view " << c.view << " error " << c.error << " info " << c.info << " tick " << c.tick;
            if (c.opens) {
                // The error page is set to return to screen 90.
                EXPECT_EQ(p_ctx.return_screen, 90);
            }
            p_state.popup_block = 0;
        }
    });
}

// A healthy monitored socket with an earth rod or not, and the clamp's kind.
void monitoring(bool rod, uint8_t clamp) {
    // Builds the live conditions the TEST key needs: a healthy supply, rod and clamp inputs, fresh
    // data and monitoring state.
    pages_healthy_supply(&p_state);
    // The rod is reported through vpiq_noise_roddet in the live voltage block.
    p_state.res_volt.vpiq_noise_roddet = rod;
    // Clamp kind comes from the R8C info register; the cases use 3 for a clamp and 0 for none.
    p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = clamp;
    p_state.data_fresh = FRESH_R8C | FRESH_VOLT_SHOWN;
    p_state.seq_state = seq::monitoring;
    p_state.UlCode = 1;
    // Cleared so the check after the key sees only the message the TEST key itself raised.
    p_state.error_msg = 0;
}

// Stored records leave for a main screen (21 or 20); live ones start their test screen or raise
// message 63 or 64.
TEST_F(loop_views_test, test_released_starts_the_next_test_or_leaves_a_stored_record) {
    pages_run(*this, [] {
        struct { record_spec record; int32_t view; bool rod; uint8_t clamp; int16_t current;
                 int32_t want; int16_t message; } cases[] = {
            {stored(HIGH), 113, false, 0, 0, 21, 0},
            {stored(SEL), 121, true, 0, 0, 20, 0},
            {stored(SEL), 126, true, 0, 0, 20, 0},
            {stored(UF), 107, true, 0, 0, 21, 0},
            {stored(RA), 118, true, 0, 0, 21, 0},
            {stored(HIGH), 114, false, 0, 0, 21, 0},   // the position's main screen
            {HIGH, 113, false, 0, 0, SCREEN_LOOP_HIGH, 0},
            {LOW, 115, false, 0, 12, SCREEN_LOOP_LOW, 0},
            {HIGH, 113, true, 0, 0, 20, 0},            // an earth rod
            {HIGH, 113, false, 3, 0, GUI_SCREEN_ERROR, 63},  // a clamp on the loop test
            {UF, 107, true, 0, 0, SCREEN_EARTH_UF, 0},
            {UF, 107, false, 0, 0, 21, 0},             // no rod
            {UF, 107, true, 3, 0, 20, 0},              // a clamp
            {RA, 118, true, 0, 12, SCREEN_EARTH_RA, 0},
            {SEL, 121, true, 3, 0, SCREEN_EARTH_SEL, 0},
            {SEL, 121, true, 0, 0, 20, 0},             // no clamp
            {SEL, 119, true, 3, 0, SCREEN_EARTH_SEL, 0},
            {SEL, 119, true, 3, 12, GUI_SCREEN_ERROR, 64},  // the clamp needs the high current
            {UF, 119, true, 0, 0, SCREEN_EARTH_UF, 0},
            {RA, 119, true, 0, 9, SCREEN_EARTH_RA, 0},
        };
        for (auto &c : cases) {
            put_record(c.record);
            monitoring(c.rod, c.clamp);
            // Live parameters can differ from the record's: SEL's record has current 0, but 12
            // here on view 119 gives message 64.
            p_state.prm_loop.iv_current = c.current;
            p_state.prm_loop.iv_function = c.record.function;
            // The view is opened only after the live state is set, so it draws with the final
            // conditions.
            ASSERT_EQ(gui_switch_screen(&p_ctx, c.view), 0);
            key(KB_TEST);
            EXPECT_EQ(screen(), c.want) << "view " << c.view << " rod " << c.rod << " clamp "
                                        << (int)c.clamp << " label " << c.record.label;
            // 0 is expected whenever no error page opens.
            EXPECT_EQ(p_state.error_msg, c.message) << c.view;
            // Message 64 is the case where the error page must lead back to screen 20.
            if (c.message == 64) {
                EXPECT_EQ(p_ctx.return_screen, 20);
            }
        }
    });
}

// On view 119 the current key shows " -x-" for SEL, and for RA, whose record carries 12, it shows
// "12 mA".
TEST_F(loop_views_test, a_selective_record_shows_the_high_current_key_on_its_voltage_view) {
    pages_run(*this, [] {
        put_record(SEL);
        ASSERT_EQ(gui_switch_screen(&p_ctx, 119), 0);
        EXPECT_EQ(pages_caption(LOOP_KEY_CURRENT), " -x-");
        put_record(RA);
        ASSERT_EQ(gui_switch_screen(&p_ctx, 119), 0);
        EXPECT_EQ(pages_caption(LOOP_KEY_CURRENT), "12 mA");
    });
}

// Voltage views draw from the record's own voltage block; a stored record whose voltage block has
// an error opens the error page instead.
TEST_F(loop_views_test, the_voltage_views_show_the_records_voltages_or_its_error_page) {
    pages_run(*this, [] {
        put_record(stored(HIGH));
        res_volt &v = p_state.cur_record->voltages;
        v.vlpe_rms = 229, v.vln_rms = 231, v.vnpe_rms = 0.2f;
        v.vlpe_acdc = v.vln_acdc = v.vnpe_acdc = VOLT_CODE_AC;
        v.warning = 1 << 10;
        // A different live value shows that view 114 draws 229 from the record, not from
        // p_state.res_volt.
        p_state.res_volt.vlpe_rms = 100;  // the live block is not shown
        ASSERT_EQ(gui_switch_screen(&p_ctx, 114), 0);
        EXPECT_EQ(pages_label(210), " 229.0");
        // vnpe_rms 0.2 is expected as "   0.0" on this view.
        EXPECT_EQ(pages_label(211), "   0.0");
        EXPECT_EQ(pages_label(212), " 231.0");
        EXPECT_EQ(pages_icon(MAIN_WIDGET_PLUG), plug_pictures[1]);
        put_record(stored(UF));
        // With a voltage error on the record, switching to 119 lands on the error page and copies
        // error and warning into msr_error and msr_warning.
        p_state.cur_record->voltages.error = 4;
        p_state.cur_record->voltages.warning = 8;
        ASSERT_EQ(gui_switch_screen(&p_ctx, 119), 0);
        EXPECT_EQ(screen(), GUI_SCREEN_ERROR);
        EXPECT_EQ(p_state.msr_error, 4u);
        EXPECT_EQ(p_state.msr_warning, 8u);
    });
}

}  // namespace
}  // namespace korvex
