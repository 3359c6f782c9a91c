// The clamp alarm page (77): the threshold opened in mA or in the A range of the clamp plugged
// in, the steps past the range's maximum, the unit switch, and what OK and the arrows store.
#include <cstring>
#include "gui/gui_screen.h"
#include "measure/clamp/clamp.h"
#include "mgr/mgr_r8c.h"
#include "outside.h"
#include "pages_test_util.h"

namespace korvex {
namespace {

using clamp_alarm_test = pages_fixture;

void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }

// The clamp kind, threshold and alarm bit are set before the switch, so the page reads them when
// it opens.
void open(uint8_t kind, float limit, bool on = true) {
    p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = kind;
    p_state.clmpAlarm = limit;
    p_state.limit_enable2 = on ? CLAMP_ALARM_BIT : 0;
    gui_switch_screen(&p_ctx, CLAMP_SCREEN_ALARM);
}

// The caret on character position pos of the threshold's text.
void caret(int pos) {
    // 101 is the threshold's edit field. Its index is the digit under the caret, so pos must be on
    // a digit and not on the point.
    gui_focus(gui_widget_index(101));
    gui_edit.word[GUI_EDIT_CURSOR] = pos;
    gui_edit.word[GUI_EDIT_INDEX] = clamp_alarm_text[pos] - '0';
}

TEST_F(clamp_alarm_test, the_threshold_opens_in_ma_or_in_the_range_of_the_clamp) {
    pages_run(*this, [] {
        // Traced: a threshold under 1 A opens in mA (0.5 becomes "500.0", unit 0). Otherwise it
        // opens in A, capped at the range's maximum: kind 2 and kind 0 reach 20.00, kind 6 reaches
        // 200.0, and kind 4 reaches 2.000.
        struct { uint8_t kind; float limit; const char *text; int unit; } cases[] = {
            {2, 0.5f, "500.0", 0},
            {2, 25, "20.00", 1},
            {0, 25, "20.00", 1},   // no clamp: the x1000 range
            {3, 150, "150.0", 1},
            {6, 250, "200.0", 1},
            {4, 1.5f, "1.500", 1},  // the x100 clamp: up to 2.000 A
            {4, 25, "2.000", 1},
            {4, 0.25f, "250.0", 0},
            {9, 25, "20.00", 1},
        };
        for (auto &c : cases) {
            open(c.kind, c.limit);
            EXPECT_STREQ(clamp_alarm_text, c.text) << (int)c.kind << " " << c.limit;
            EXPECT_EQ(clamp_unit_choice, c.unit) << c.limit;
        }
    });
}

TEST_F(clamp_alarm_test, steps_past_the_maximum_wrap_up_to_zero_and_clamp_down) {
    pages_run(*this, [] {
        struct {
            uint8_t kind;
            float limit;
            int pos;
            uint8_t kb;
            const char *text;
            float stored;
        } cases[] = {
            {2, 20, 0, KB_UP, "00.00", 0},       // 30.00: past 20
            {2, 20, 1, KB_DOWN, "19.00", 19},    // 29.00
            {2, 20, 0, KB_DOWN, "10.00", 10},    // within the range
            {2, 10, 0, KB_DOWN, "00.00", 0},
            {2, 10, 0, KB_DOWN, "00.00", 0},
            {2, 15, 0, KB_DOWN, "05.00", 5},
            {2, 5, 0, KB_DOWN, "20.00", 20},     // 95.00 on the first digit: the maximum
            {3, 200, 2, KB_DOWN, "199.0", 199},  // 209.0
            {3, 200, 0, KB_UP, "000.0", 0},
            {4, 2, 0, KB_UP, "0.000", 0},        // 3.000
            {4, 2, 2, KB_DOWN, "1.900", 1.9f},   // 2.900
            {2, 0.0f, 0, KB_DOWN, "900.0", 0.9f},  // mA: 900.0 is within 999.9
        };
        for (auto &c : cases) {
            open(c.kind, c.limit);
            caret(c.pos);
            key(c.kb);
            EXPECT_STREQ(clamp_alarm_text, c.text) << (int)c.kind << " " << c.limit << " " << c.pos;
            EXPECT_FLOAT_EQ(p_state.clmpAlarm, c.stored) << c.text << ": the arrows store at once";
        }
    });
}

TEST_F(clamp_alarm_test, ok_stores_the_threshold_in_amperes_and_the_memory_key_keeps_the_arrows) {
    pages_run(*this, [] {
        p_state.rotary_code = 35;  // the clamp position
        open(2, 0.5f, true);
        // The text is written directly, so OK parses "250.0" in mA and stores 0.25 A.
        strcpy(clamp_alarm_text, "250.0");
        key(KB_OK);
        EXPECT_FLOAT_EQ(p_state.clmpAlarm, 0.25f);
        EXPECT_TRUE(p_state.limit_enable2 & CLAMP_ALARM_BIT);
        EXPECT_EQ(gui_state.screen, CLAMP_SCREEN_MAIN);

        open(2, 20);
        caret(1);
        key(KB_DOWN);
        EXPECT_FLOAT_EQ(p_state.clmpAlarm, 19);
        // The memory key leaves the page without undoing the 19 the arrow already stored.
        gui_dispatch(&p_ctx, KB_SOFT4, GUI_EV_RELEASE, 3);
        EXPECT_FLOAT_EQ(p_state.clmpAlarm, 19) << "the memory key leaves and keeps it";
    });
}

TEST_F(clamp_alarm_test, the_unit_switch_keeps_the_digits_within_the_range) {
    pages_run(*this, [] {
        open(2, 0.5f);                      // "500.0" mA
        // 108 is the unit selector.
        gui_focus(gui_widget_index(108));
        key(KB_DOWN);                       // to A: 500 A is past 20
        EXPECT_EQ(clamp_unit_choice, 1);
        // 500 read as A is past the 20 A maximum, so the text becomes 20.00.
        EXPECT_STREQ(clamp_alarm_text, "20.00");
        EXPECT_FLOAT_EQ(p_state.clmpAlarm, 20);
        key(KB_UP);                         // back to mA: the digits of 20 read as mA
        EXPECT_EQ(clamp_unit_choice, 0);
        EXPECT_STREQ(clamp_alarm_text, "20.00");
        // The digits stay 20.00 but are now read as mA, which stores 0.02 A.
        EXPECT_FLOAT_EQ(p_state.clmpAlarm, 0.02f);
        EXPECT_EQ(gui_focused_index(), gui_widget_index(108)) << "the focus stays on the unit";
    });
}

TEST_F(clamp_alarm_test, switching_the_alarm_off_hides_the_threshold) {
    pages_run(*this, [] {
        p_state.rotary_code = 35;
        open(2, 5, true);
        // The page opens with the focus on 107, the alarm on/off choice.
        ASSERT_EQ(gui_focused_index(), gui_widget_index(107));
        key(KB_DOWN);
        EXPECT_EQ(clamp_alarm_choice, 0);
        EXPECT_FALSE(p_state.limit_enable2 & CLAMP_ALARM_BIT);
        EXPECT_FLOAT_EQ(p_state.clmpAlarm, 5) << "the threshold is kept while off";
        key(KB_OK);
        EXPECT_EQ(gui_state.screen, CLAMP_SCREEN_MAIN);
        EXPECT_FALSE(p_state.limit_enable2 & CLAMP_ALARM_BIT);
        EXPECT_FLOAT_EQ(p_state.clmpAlarm, 5);
    });
}

}  // namespace
}  // namespace korvex
