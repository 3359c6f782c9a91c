// The clamp position: the ratio code and checks of each clamp kind, the readings skipped after
// a start, the frequency and range messages, judging against the threshold with the alarm
// output and tone, readings that are not numbers, the restart on a clamp change, the record.
#include <cmath>
#include <cstring>
#include <limits>
#include "gui/gui_screen.h"
#include "measure/clamp/clamp.h"
#include "mgr/mgr_mains.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "outside.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using clamp_test = pages_fixture;

constexpr int MEM_FD = 40;  // a descriptor number the screens take for "/dev/mem"

void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }

// The clamp kind is read from the R8C_MSR_INFO_CLAMP register copy, so writing it alone stands for
// plugging in or removing a clamp.
void plug(uint8_t kind) { p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = kind; }

// Clears the alarm output, the tone, the message and the modal so that nothing is left over from
// the previous case. It then builds the record before clamp_compute(1, ...) starts the
// measurement; the skip test shows that this start makes the next two readings unjudged.
void prepare(uint8_t kind, bool alarm = false, float limit = 5, uint8_t bip = 0) {
    plug(kind);
    p_state.limit_enable2 = alarm ? CLAMP_ALARM_BIT : 0;
    p_state.clmpAlarm = limit;
    p_state.setup_values.bip_flag = bip;
    p_state.setup_values.debug = 0;
    p_state.seq_state = seq::measuring;
    p_state.error_msg = 0;
    p_ctx.modal_mode = GUI_MODAL_NONE;
    mgr_alarm_output(0);
    mgr_alarm_tone(&p_ctx, 0);
    clamp_fill_record(&p_ctx);
    clamp_compute(1, &p_ctx);
}

// Writes a zeroed res_amp holding only current and frequency, so its error and warning words stay
// clear. It then runs clamp_compute with 0, which is an ordinary reading and not a start.
void reading(float amps, float hz = 49.9f) {
    res_amp r{};
    r.i_rms = amps;
    r.freq = hz;
    memcpy(p_state.result, &r, sizeof r);
    clamp_compute(0, &p_ctx);
}

// A reading past the two that every start skips.
void judged_reading(float amps, float hz = 49.9f) {
    // After a start the first two readings are skipped, so the third is the first one judged.
    reading(amps, hz);
    reading(amps, hz);
    reading(amps, hz);
}

// A res_amp block arriving while page 52 measures.
void amp_arrives(float amps) {
    // Goes through the page's descriptor event rather than calling clamp_compute directly, so the
    // result page's own handling runs. The measuring state, msr_status, FRESH_AMP and the ready
    // bit are set on every call. MEM_FD must stay below 64 for the shift on the 64-bit mask.
    res_amp r{};
    r.i_rms = amps;
    r.freq = 50;
    memcpy(p_state.result, &r, sizeof r);
    p_state.seq_state = seq::measuring;
    p_state.res_msrd.msr_status = 1;
    p_state.data_fresh |= FRESH_AMP;
    p_state.mem_fd = MEM_FD;
    p_ctx.working = 1ull << MEM_FD;
    gui_dispatch(&p_ctx, 0, GUI_EV_FD, 0);
}

// Each case goes through prepare, so it starts with a fresh record and a fresh skip count. The
// ratio code comes from the clamp kind: kind 4 gives code 1 and has no range check, so 300 A is
// judged. Kinds 8 and 255 fall back to the table's last row, code 2. For kind 2 the frequency
// window lies between 15.7 and 15.8 Hz at the bottom and between 450 and 451 Hz at the top. With
// the alarm off, every reading left without a message is marked a pass.
TEST_F(clamp_test, each_clamp_kind_gives_its_ratio_code_and_range_checks) {
    pages_run(*this, [] {
        struct {
            uint8_t kind;
            float amps, hz;
            uint8_t ratio;
            int16_t message;  // 0: judged
        } cases[] = {
            {2, 5, 49.9f, 2, 0},
            {2, 5, 451, 2, CLAMP_MSG_FREQUENCY},
            {2, 5, 15.7f, 2, CLAMP_MSG_FREQUENCY},
            {2, 5, 15.8f, 2, 0},
            {2, 5, 450, 2, 0},
            {2, 21.5f, 50, 2, CLAMP_MSG_ABOVE_21},
            {5, 21.5f, 50, 2, CLAMP_MSG_ABOVE_21},
            {2, 21.0f, 50, 2, 0},
            {3, 21.5f, 50, 3, 0},
            {3, 211, 50, 3, CLAMP_MSG_ABOVE_210},
            {2, -1, 50, 2, CLAMP_MSG_NEGATIVE},
            {3, -1, 50, 3, CLAMP_MSG_NEGATIVE},
            {4, 300, 50, 1, 0},      // the x100 clamp: no range check
            {6, 300, 50, 3, 0},
            {7, 300, 50, 2, 0},
            {8, 300, 50, 2, 0},      // a kind unknown to the table: the last row
            {255, 300, 50, 2, 0},
        };
        // prepare with its default alarm of false, so a judged reading can only pass; a nonzero
        // message column must leave it unjudged instead.
        for (auto &c : cases) {
            prepare(c.kind);
            EXPECT_EQ(clamp_range(&p_state), c.ratio) << (int)c.kind;
            EXPECT_EQ(p_state.prm_acq.iv_clamp, c.ratio) << (int)c.kind;
            judged_reading(c.amps, c.hz);
            EXPECT_EQ(p_state.error_msg, c.message) << (int)c.kind << " " << c.amps << " A " << c.hz;
            EXPECT_EQ(p_state.cur_record->pass_mark[0], c.message ? MARK_NOT_JUDGED : MARK_PASS)
                << (int)c.kind << " " << c.amps << " A: a message leaves the reading unjudged";
        }
        // Kinds 0 and 1 have no check at all, and clamp_range still answers ratio code 2 for them.
        for (uint8_t kind : {0, 1}) {
            EXPECT_EQ(clamp_kind_info(kind).check, clamp_check::absent);
            plug(kind);
            EXPECT_EQ(clamp_range(&p_state), 2);
        }
        // Each ratio text is five characters wide. A code outside the table, such as 9, gives five
        // blanks, so the row keeps its width.
        EXPECT_STREQ(clamp_ratio_text(1), "x100 ");
        EXPECT_STREQ(clamp_ratio_text(3), "x10K ");
        EXPECT_STREQ(clamp_ratio_text(9), "     ");
    });
}

// Kinds 1 and 0 count as no clamp: TEST opens the error page with CLAMP_MSG_NONE. Kind 2 opens the
// result page. The checks after the loop see the state left by kind 2.
TEST_F(clamp_test, test_on_the_main_screen_needs_a_clamp) {
    pages_run(*this, [] {
        for (uint8_t kind : {1, 0, 2}) {
            prepare(kind);
            gui_switch_screen(&p_ctx, CLAMP_SCREEN_MAIN);
            // Puts the main screen in the monitoring state with voltages already shown, the state
            // it is in before a test.
            p_state.seq_state = seq::monitoring;
            p_state.data_fresh = FRESH_VOLT_SHOWN;
            p_state.error_msg = 0;
            key(KB_TEST);
            EXPECT_EQ(gui_state.screen, kind > 1 ? CLAMP_SCREEN_RESULT : GUI_SCREEN_ERROR) << (int)kind;
            EXPECT_EQ(p_state.error_msg, kind > 1 ? 0 : CLAMP_MSG_NONE) << (int)kind;
        }
        // The last pass, kind 2, switched acquisition to the clamp function and prepared a new
        // record whose label is -1.
        EXPECT_EQ(p_state.prm_acq.iv_function, CLAMP_ACQ_FUNCTION);
        EXPECT_EQ(p_state.cur_record->label, -1);
    });
}

// With a limit of 5 A, 5.00 A fails and 4.99 A passes, so a reading fails from the threshold
// itself upward. The alarm indicator is on only for a fail. With the alarm on, bip_flag 0 sounds
// the tone on a fail, and bip_flag 1 sounds it on a pass instead.
TEST_F(clamp_test, the_threshold_fails_from_its_value_on_with_the_alarm_and_its_tone) {
    pages_run(*this, [] {
        struct { bool alarm; float amps; uint8_t bip; uint8_t mark; int tone; } cases[] = {
            {true, 4.99f, 0, MARK_PASS, 0},
            {true, 5.00f, 0, MARK_FAIL, 1},
            {true, 5.00f, 1, MARK_FAIL, 0},
            {true, 4.99f, 1, MARK_PASS, 1},
            {false, 15, 0, MARK_PASS, 0},
            {false, 15, 1, MARK_PASS, 1},   // the tone follows bip_flag alone
        };
        for (auto &c : cases) {
            prepare(2, c.alarm, 5, c.bip);
            judged_reading(c.amps);
            EXPECT_EQ(p_state.cur_record->pass_mark[0], c.mark) << c.amps;
            EXPECT_EQ(p_state.board_cmd == INDICATOR_ALARM_ON, c.mark == MARK_FAIL) << c.amps;
            EXPECT_EQ(alarm_tone_on, c.tone) << c.amps << " bip " << (int)c.bip;
        }
        // The value is shown six characters wide with two decimals, so 5.0 reads "  5.00".
        prepare(2, true, 5);
        judged_reading(5.0f);
        EXPECT_STREQ(clamp_slots[0].text, "  5.00");
        EXPECT_STREQ(clamp_slots[0].unit, " A1") << "with the AC mark";
    });
}

// " ---.-" stays shown through the start and both skipped readings. The third reading, 7 A, shows
// and fails against 5 A.
TEST_F(clamp_test, the_first_two_readings_after_a_start_are_skipped) {
    pages_run(*this, [] {
        prepare(2, true, 5);
        EXPECT_STREQ(clamp_slots[0].text, " ---.-");
        reading(7);
        reading(7);
        EXPECT_STREQ(clamp_slots[0].text, " ---.-");
        EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_NOT_JUDGED);
        reading(7);
        EXPECT_STREQ(clamp_slots[0].text, "  7.00");
        EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_FAIL);
        // With no clamp, the slot shows the out-of-range text as soon as the measurement starts.
        prepare(0);
        EXPECT_STREQ(clamp_slots[0].text, " @@X@@") << "no clamp: the out-of-range text";
    });
}

// A NaN current, an infinite current and a NaN frequency each leave the reading unjudged, with no
// alarm and the placeholder text, even with the alarm armed.
TEST_F(clamp_test, a_reading_that_is_not_a_number_is_never_judged) {
    pages_run(*this, [] {
        struct { float amps, hz; } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 50},
                                              {std::numeric_limits<float>::infinity(), 50},
                                              {3, std::numeric_limits<float>::quiet_NaN()}};
        for (auto &c : cases) {
            prepare(2, true, 5);
            judged_reading(c.amps, c.hz);
            EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_NOT_JUDGED) << c.amps << " " << c.hz;
            EXPECT_NE(p_state.board_cmd, INDICATOR_ALARM_ON);
            EXPECT_STREQ(clamp_slots[0].text, " ---.-");
        }
    });
}

// Kind 3 sets ratio code 3. Three arrivals of 7 A judge a fail against 5 A. The clamp is then
// unplugged and plugged in again to show that each change of kind restarts the measurement.
TEST_F(clamp_test, unplugging_the_clamp_restarts_the_measurement_with_ratio_2) {
    pages_run(*this, [] {
        prepare(3, true, 5);
        p_state.seq_state = seq::monitoring;
        p_state.data_fresh = FRESH_VOLT_SHOWN;
        gui_switch_screen(&p_ctx, CLAMP_SCREEN_RESULT);
        EXPECT_EQ(p_state.prm_acq.iv_clamp, 3);
        for (int i = 0; i < 3; i++)
            amp_arrives(7);
        EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_FAIL);
        float stored;
        // The record's results field is read through memcpy at the i_rms offset; the 4 is the size
        // of that float.
        memcpy(&stored, p_state.cur_record->results + offsetof(res_amp, i_rms), 4);
        EXPECT_FLOAT_EQ(stored, 7) << "each judged reading refreshes the record";
        EXPECT_EQ(p_state.cur_record->parameters[0], 3) << "with the clamp kind";
        // On the next arrival after kind 0 appears, the ratio code falls back to 2, the sequence
        // goes to stop_then_measure and two readings are skipped again.
        plug(0);
        amp_arrives(7);
        EXPECT_EQ(p_state.prm_acq.iv_clamp, 2);
        EXPECT_EQ(p_state.seq_state, seq::stop_then_measure) << "the measurement restarts";
        EXPECT_STREQ(clamp_slots[0].text, " @@X@@");
        EXPECT_EQ(clamp_skip_count(), 2);
        plug(2);
        amp_arrives(7);
        EXPECT_EQ(clamp_skip_count(), 2) << "plugged again: a restart skips two again";
    });
}

// Before anything is judged, TEST on the result page leaves the page as it is. After three
// arrivals of 4.99 A, which pass against 5 A, TEST opens the view page and sets iv_function back
// to 0.
TEST_F(clamp_test, test_released_on_page_52_shows_the_judged_reading_on_screen_95) {
    pages_run(*this, [] {
        prepare(2, true, 5);
        p_state.seq_state = seq::monitoring;
        p_state.data_fresh = FRESH_VOLT_SHOWN;
        gui_switch_screen(&p_ctx, CLAMP_SCREEN_RESULT);
        p_state.data_fresh = 0;
        p_state.seq_state = seq::measuring;
        key(KB_TEST);
        EXPECT_EQ(gui_state.screen, CLAMP_SCREEN_RESULT) << "nothing judged yet: TEST does nothing";
        for (int i = 0; i < 3; i++)
            amp_arrives(4.99f);
        p_state.data_fresh = 0;
        key(KB_TEST);
        EXPECT_EQ(gui_state.screen, CLAMP_SCREEN_VIEW_RESULT);
        EXPECT_EQ(p_state.prm_acq.iv_function, 0) << "back to voltage monitoring";
        EXPECT_STREQ(clamp_slots[0].text, "  4.99");
        EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_PASS);
    });
}

// UlCode and iv_function are set before prepare so that clamp_fill_record copies them. The armed
// alarm sets limit_on to 1. The parameters are a byte copy of prm_acq.
TEST_F(clamp_test, the_record_holds_type_17_the_threshold_and_the_alarm) {
    pages_run(*this, [] {
        p_state.UlCode = 2;
        p_state.prm_acq.iv_function = CLAMP_ACQ_FUNCTION;
        prepare(2, true, 12.5f);
        const test_record *r = p_state.cur_record;
        EXPECT_EQ(r->test_type, CLAMP_TYPE);
        EXPECT_EQ(r->ul_code, 2);
        EXPECT_FLOAT_EQ(r->limit, 12.5f);
        EXPECT_EQ(r->limit_on, 1);
        EXPECT_EQ(r->label, 0);
        EXPECT_EQ(r->pass_mark[0], MARK_NOT_JUDGED);
        EXPECT_EQ(r->pass_mark[1], MARK_NOT_JUDGED);
        EXPECT_EQ(memcmp(r->parameters, &p_state.prm_acq, sizeof(prm_acq)), 0);
    });
}

}  // namespace
}  // namespace korvex
