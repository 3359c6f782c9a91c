// The continuity position's results: the judging of the three modes against their thresholds,
// readings below zero, the overflow, a reading that is not a number, the error and warning
// words of the result block, the terminal-voltage rows, and the record of a test.
#include <cmath>
#include <cstring>
#include <limits>
#include "gui/gui_screen.h"
#include "measure/cont/cont.h"
#include "mgr/mgr_power.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using cont_result_test = pages_fixture;

// Copies a result block into the raw result buffer, as a finished measurement leaves it.
void put(const res_cont &r) { memcpy(p_state.result, &r, sizeof r); }
void put(const res_ohm &r) { memcpy(p_state.result, &r, sizeof r); }

// Sets R, R+ and R- to the same value, so the test passes whichever of them a mode judges; at 12
// mA it is R+.
res_cont continuity(float rx, float current = 0.2f) {
    res_cont r{};
    r.rx = r.rxp = r.rxm = rx;
    r.current = current;
    return r;
}

// current 200 or 12 selects a continuity mode and 0 selects resistance. Alarm bit 0 arms the
// continuity threshold and bit 1 the resistance one. Clearing the rows makes every slot draw
// afresh, and cont_fill_record then builds the new record from these settings.
void mode(uint16_t current, uint8_t alarm_bits, float cont_limit, float ohm_limit) {
    p_state.prm_cont.iv_curent = current;
    p_state.limit_enable = alarm_bits;
    p_state.contalarm = cont_limit;
    p_state.ohmalarm = ohm_limit;
    p_state.seq_state = seq::measuring;
    mgr_alarm_output(0);
    p_ctx.modal_mode = GUI_MODAL_NONE;
    for (auto &slot : cont_slots)
        slot.row = 0;
    cont_fill_record(&p_ctx);
}

// With a threshold of 2.00, a reading of 2.00 passes and 2.01 fails. The resistance mode compares
// 1999 and 2001 ohm against 2000 and shows them in kohm. A fail is the only case that turns the
// alarm indicator on.
TEST_F(cont_result_test, readings_are_judged_against_the_threshold_of_their_mode) {
    pages_run(*this, [] {
        struct {
            uint16_t current;
            uint8_t alarms;
            float reading;
            uint8_t mark;
            const char *text;
        } cases[] = {
            {200, 1, 2.00f, MARK_PASS, "  2.00"},   // at the threshold passes
            {200, 1, 2.01f, MARK_FAIL, "  2.01"},   // above it fails
            {200, 0, 35.0f, MARK_PASS, " 35.00"},   // alarm off: every reading passes
            {12, 1, 2.01f, MARK_FAIL, "  2.01"},    // 12 mA judges R+
            {12, 1, 150.0f, MARK_FAIL, " 150.0"},   // 12 mA has the "%6.1f" row
            {0, 2, 1999.0f, MARK_PASS, " 1.999"},   // resistance: limit 2 kohm in k rows
            {0, 2, 2001.0f, MARK_FAIL, " 2.001"},
            {0, 1, 5001.0f, MARK_PASS, "  5.00"},   // the continuity alarm bit does not count
        };
        for (auto &c : cases) {
            mode(c.current, c.alarms, 2.0f, 2000.0f);
            if (c.current == 0) {
                res_ohm r{};
                r.rx = c.reading;
                put(r);
            } else {
                put(continuity(c.reading));
            }
            cont_compute(&p_ctx, 0);
            EXPECT_EQ(p_state.cur_record->pass_mark[0], c.mark) << c.current << " " << c.reading;
            EXPECT_EQ(p_state.board_cmd == INDICATOR_ALARM_ON, c.mark == MARK_FAIL) << c.reading;
            EXPECT_STREQ(cont_slots[0].text, c.text) << c.reading;
            // The record's type follows the mode: 1 for continuity and 2 for resistance.
            EXPECT_EQ(p_state.cur_record->test_type, c.current == 0 ? 2 : 1);
        }
    });
}

// A skipped continuity reading (flag 1) stays unjudged. The same flag in resistance still judges,
// so 500 ohm against 100 ohm fails.
TEST_F(cont_result_test, skipped_continuity_readings_stay_unjudged_but_resistance_never_skips) {
    pages_run(*this, [] {
        mode(200, 1, 2.0f, 0);
        put(continuity(5.0f));
        cont_compute(&p_ctx, 1);
        EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_NOT_JUDGED);
        mode(0, 2, 0, 100.0f);
        res_ohm r{};
        r.rx = 500;
        put(r);
        cont_compute(&p_ctx, 1);
        EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_FAIL);
    });
}

// At 200 mA, down to -0.02 ohm, two counts of 0.01, reads as 0.00 and is written back as zero.
// -0.05 is shown as it is, with info 202. -0.2 also ends the test. At 12 mA the allowance is five
// counts, so -0.05 still reads zero. With the alarm off, every case is marked a pass.
TEST_F(cont_result_test, readings_below_zero_read_as_zero_within_the_allowed_counts) {
    pages_run(*this, [] {
        struct {
            uint16_t current;
            float reading;
            const char *text;
            int16_t info;
            bool restarted;  // the test ends, monitoring starts again
        } cases[] = {
            {200, -0.01f, "  0.00", 0, false},
            {200, -0.02f, "  0.00", 0, false},
            {200, -0.05f, " -0.05", 202, false},
            {200, -0.2f, " -0.20", 202, true},
            {12, -0.05f, "  0.00", 0, false},   // five counts at 12 mA
            {12, -0.06f, " -0.06", 202, false},
        };
        for (auto &c : cases) {
            mode(c.current, 0, 0, 0);
            p_state.info_msg = 0;
            put(continuity(c.reading));
            cont_compute(&p_ctx, 0);
            EXPECT_STREQ(cont_slots[0].text, c.text) << c.current << " " << c.reading;
            EXPECT_EQ(p_state.info_msg, c.info) << c.reading;
            EXPECT_EQ(p_state.seq_state != seq::measuring, c.restarted) << c.reading;
            float rx;
            // The first float of the result buffer holds the reading, as the rewritten zero shows.
            memcpy(&rx, p_state.result, sizeof rx);
            if (c.info == 0) {
                EXPECT_EQ(rx, 0.0f) << "the result reads zero: " << c.reading;
            }
            EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_PASS);
        }
    });
}

// 55 ohm at 0.21 A is an overflow: the value text starts with '>' and the current row shows the
// placeholder in A. At 1.5 ohm the same current reads 210.0 mA.
TEST_F(cont_result_test, an_overflow_shows_its_text_and_the_current_row_no_value) {
    pages_run(*this, [] {
        mode(200, 0, 0, 0);
        put(continuity(55.0f, 0.21f));
        cont_compute(&p_ctx, 0);
        EXPECT_EQ(cont_slots[0].text[0], '>');
        EXPECT_STREQ(cont_slots[3].text, " ---.-");
        EXPECT_STREQ(cont_slots[3].unit, " A");
        put(continuity(1.5f, 0.21f));
        cont_compute(&p_ctx, 0);
        EXPECT_STREQ(cont_slots[3].text, " 210.0");
        EXPECT_STREQ(cont_slots[3].unit, "mA");
    });
}

// NaN and infinity are tried in each of the three modes with the alarm armed. Neither is judged,
// neither raises the alarm, and both show the placeholder.
TEST_F(cont_result_test, a_reading_that_is_not_a_number_is_never_judged_a_pass) {
    pages_run(*this, [] {
        const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};
        for (uint16_t current : {200, 12, 0}) {
            for (float v : bad) {
                mode(current, current == 0 ? 2 : 1, 2.0f, 2.0f);
                if (current == 0) {
                    res_ohm r{};
                    r.rx = v;
                    put(r);
                } else {
                    put(continuity(v));
                }
                cont_compute(&p_ctx, 0);
                EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_NOT_JUDGED) << current << " " << v;
                EXPECT_NE(p_state.board_cmd, INDICATOR_ALARM_ON);
                EXPECT_STREQ(cont_slots[0].text, " ---.-") << current << " " << v;
            }
        }
    });
}

// In continuity, error bit 0 gives message 44 and wins over 0x40, while 0x40 alone gives 129
// without copying the words. 0x10 and bits the code does not know open the error page. Warning 0x4
// gives 101. Warnings 0x2 and 0x9 clear the message with no modal, and 0x100 leaves it at 77. In
// resistance, error 0x1 gives 45 and 0x6 opens the error page.
TEST_F(cont_result_test, error_and_warning_words_give_their_messages) {
    pages_run(*this, [] {
        struct {
            uint16_t current;
            int32_t error, warning;
            int16_t message;     // error_msg afterwards (77: left as it was)
            bool error_page;     // screen 2 opened, returning to screen 3
            bool record_words;   // the words went into the record
            bool modal;
        } cases[] = {
            {200, 0x1, 0, 44, false, true, true},
            {200, 0x41, 0, 44, false, true, true},     // bit 0 comes first
            {200, 0x40, 0, 129, false, false, true},
            {200, 0x10, 0, 0, true, true, true},
            {200, 0x80000, 0, 0, true, true, true},    // unknown bits open the error page
            {200, 0, 0, 0, false, false, false},
            {200, 0, 0x4, 101, false, true, true},
            {200, 0, 0x2, 0, false, false, false},
            {200, 0, 0x9, 0, false, false, false},
            {200, 0, 0x100, 77, false, false, false},  // other warnings: nothing
            {0, 0x1, 0, 45, false, true, true},
            {0, 0x6, 0, 77, true, false, true},
        };
        for (auto &c : cases) {
            // Starting from screen 0 means an error page seen afterwards was opened by this case.
            gui_switch_screen(&p_ctx, 0);
            mode(c.current, 0, 0, 0);
            // 77 and 0x5A are markers: they show whether error_msg was left as it was and whether
            // the registers were copied into the record.
            p_state.error_msg = 77;
            p_state.cur_record->error_message = 0;
            p_state.cur_record->error_word = 0;
            p_state.r8c_regs[5] = 0x5A;
            p_state.cur_record->r8c_registers[5] = 0;
            if (c.current == 0) {
                res_ohm r{};
                r.error = c.error;
                r.warning = c.warning;
                put(r);
            } else {
                res_cont r = continuity(1.0f);
                r.error = c.error;
                r.warning = c.warning;
                put(r);
            }
            cont_compute(&p_ctx, 0);
            EXPECT_EQ(p_state.error_msg, c.message) << std::hex << c.error << " " << c.warning;
            EXPECT_EQ(gui_state.screen == GUI_SCREEN_ERROR, c.error_page) << std::hex << c.error;
            if (c.error_page) {
                EXPECT_EQ(p_ctx.return_screen, CONT_SCREEN_MAIN);
            }
            EXPECT_EQ(p_state.cur_record->r8c_registers[5] == 0x5A, c.record_words)
                << std::hex << c.error << " " << c.warning;
            EXPECT_EQ(p_ctx.modal_mode != GUI_MODAL_NONE, c.modal) << std::hex << c.error;
            if (c.record_words) {
                EXPECT_EQ(p_state.cur_record->error_word, (int32_t)p_state.msr_error);
            }
            if (c.modal) {
                EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_NOT_JUDGED)
                    << "a message stops the judging";
            }
        }
        // Error 0x1E in resistance keeps only 6 in msr_error.
        mode(0, 0, 0, 0);
        res_ohm r{};
        r.error = 0x1E;
        put(r);
        cont_compute(&p_ctx, 0);
        EXPECT_EQ(p_state.msr_error, 6u) << "only bits 1 and 2 of a resistance error";
    });
}

TEST_F(cont_result_test, the_record_of_a_test_holds_its_mode_limit_and_blocks) {
    pages_run(*this, [] {
        // The lead values, lead_enable, UlCode and alarm_level are set before mode, because
        // cont_fill_record copies them into the record and the parameters.
        p_state.contcmp[0] = 0.1f, p_state.contcmp[1] = 0.2f, p_state.contcmp[2] = 0.3f;
        p_state.lead_enable = 1;
        p_state.UlCode = 2;
        p_ctx.alarm_level = 3;
        mode(200, 1, 2.0f, 900.0f);
        // r keeps pointing at cur_record across the second mode call, so the checks after it
        // assume the record stays at the same place.
        const test_record *r = p_state.cur_record;
        EXPECT_EQ(r->test_type, 1);
        EXPECT_EQ(r->ul_code, 2);
        EXPECT_FLOAT_EQ(r->limit, 2.0f);
        EXPECT_EQ(r->limit_on, 1);
        EXPECT_EQ(r->lead_on, 1);
        EXPECT_FLOAT_EQ(r->lead_values[2], 0.3f);
        EXPECT_EQ(r->label, 0);
        EXPECT_EQ(r->pass_mark[0], MARK_NOT_JUDGED);
        EXPECT_EQ(r->pass_mark[1], MARK_NOT_JUDGED);
        EXPECT_FLOAT_EQ(p_state.prm_cont.iv_seuil, 2.0f) << "the co-processor's tone threshold";
        EXPECT_EQ(p_state.prm_cont.iv_sound_level, 3);
        EXPECT_EQ(memcmp(r->parameters, &p_state.prm_cont, sizeof(prm_cont)), 0);
        // In resistance mode with the alarm off, the limit is the ohm threshold, and lead_on is 0
        // even though lead_enable is still 1.
        mode(0, 0, 2.0f, 900.0f);
        EXPECT_EQ(r->test_type, 2);
        EXPECT_FLOAT_EQ(r->limit, 900.0f);
        EXPECT_EQ(r->limit_on, 0);
        EXPECT_EQ(r->lead_on, 0);
        EXPECT_EQ(p_state.prm_ohm.iv_seuil, 0.0f) << "no threshold with the alarm off";
        EXPECT_EQ(memcmp(r->parameters, &p_state.prm_ohm, sizeof(prm_ohm)), 0);
    });
}

TEST_F(cont_result_test, the_rows_exchange_l_pe_and_n_pe_while_l_and_n_are_inverted) {
    pages_run(*this, [] {
        // Warning value 1 exchanges rows 1 and 3, so L-PE (231 V) and N-PE (3 V) swap places while
        // L-N stays. Slot 0 always shows L-PE with the AC mark, and the rows show no mark.
        for (int inverted : {0, 1}) {
            res_volt &v = p_state.res_volt;
            v = res_volt{};
            v.vlpe_rms = 231.0f, v.vnpe_rms = 3.0f, v.vln_rms = 228.0f;
            v.vlpe_acdc = v.vnpe_acdc = v.vln_acdc = VOLT_CODE_AC;
            v.warning = inverted;
            for (auto &slot : cont_slots)
                slot.row = 0;
            cont_voltage_monitor(&p_ctx, 1);
            EXPECT_STREQ(cont_slots[0].text, " 231.0");
            EXPECT_STREQ(cont_slots[0].unit, " V1") << "the large value carries the AC mark";
            EXPECT_STREQ(cont_slots[1].text, inverted ? "   3.0" : " 231.0");
            EXPECT_STREQ(cont_slots[2].text, " 228.0");
            EXPECT_STREQ(cont_slots[3].text, inverted ? " 231.0" : "   3.0");
            EXPECT_STREQ(cont_slots[3].unit, " V") << "no mark on the rows";
        }
        // An out-of-range L turns slot 0, L-PE and L-N into the out-of-range text, while N-PE
        // keeps its 3.0.
        p_state.res_volt.warning = (int32_t)VOLT_WARN_L;  // L out of range: L-PE and L-N
        cont_voltage_monitor(&p_ctx, 1);
        EXPECT_STREQ(cont_slots[0].text, " @@X@@");
        EXPECT_STREQ(cont_slots[1].text, " @@X@@");
        EXPECT_STREQ(cont_slots[2].text, " @@X@@");
        EXPECT_STREQ(cont_slots[3].text, "   3.0");
    });
}

}  // namespace
}  // namespace korvex
