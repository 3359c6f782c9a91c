// The trip-time family's judges: the trip time against the limit mode into the two pass marks
// with the alarm output, the beep and the picture; the messages of slow and absent trips; the
// trip time's texts; the no-trip test's bound and its trip; the fault voltage against UL.
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "measure/loop/loop_judge.h"
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_ramp.h"
#include "measure/rcd/rcd_trip.h"
#include "mgr/mgr_power.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_start.h"
#include "outside.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using rcd_trip_test = pages_fixture;

// Warning bits of the result: bit 1 means tripped, bit 0 means no trip.
constexpr uint32_t TRIPPED = 1u << 1, NO_TRIP = 1u << 0;

res_rcd &result() { return *reinterpret_cast<res_rcd *>(p_state.result); }

// The picture of widget 180 on the result view the test keeps open.
const gui_image *verdict() {
    // Returns null when widget 180 is not on the current screen, e.g. after an error page opened.
    int count;
    gui_widget *const *list = gui_list_of(&gui_state, &count);
    int i = gui_widget_index(180);
    return i < 0 ? nullptr : *gui_widget_as<gui_icon>(list[i])->holder;
}

// A trip-time result: tripped after ta at 30 mA, x1, the fraction off, UL 50 V.
void tripped_after(float ta, uint32_t warning = TRIPPED) {
    memset(p_state.result, 0, sizeof p_state.result);
    result().warning = (int32_t)warning;
    result().delay = ta;
    result().currentgenerated = 0.03f;
    p_state.prm_rcd.iv_ratedcurrent = 0.03f;
    p_state.prm_rcd.iv_voltagesecurity = 1;
    p_state.setup_values.rcd_uf_check = 0;
    memset(p_state.r8c_regs, 0, sizeof p_state.r8c_regs);
    p_state.error_msg = p_state.info_msg = 0;
    mgr_record.pass_mark[0] = mgr_record.pass_mark[1] = MARK_NOT_JUDGED;
    mgr_alarm_output(0);
}

void setting(int32_t kind, int32_t multiplier, uint32_t mode, float min, float max) {
    p_state.setup_values.rcd_kind = (uint16_t)kind;
    p_state.setup_values.rcd_multiplier = (int16_t)multiplier;
    p_state.rcdalarmOn = mode;
    p_state.rcdalarm0 = min;
    p_state.rcdalarm1 = max;
}

// Opens result view 106 with no modal and label 0, so the verdict picture can be read from it.
void open_view() {
    mgr_record.label = 0;
    p_ctx.modal_mode = GUI_MODAL_NONE;
    gui_open_screen(&p_ctx, 106);
}

// With mode 3 and 0.3 s, 0.3 s still passes but 0.31 s sets the second mark to 1, the alarm
// picture, the alarm output and one beep. bip_flag 1 turns this around: it beeps on a pass and
// stays silent on a fail. Mode 0 passes 0.31 s. With mode 1, 0.1 s below the 0.13 s minimum sets
// the first mark to 3 and info 203. Past 40 ms at x5 gives 121, and 0.6 s at x1 gives 120.
TEST_F(rcd_trip_test, the_trip_time_is_judged_against_the_limit_mode) {
    pages_run(*this, [] {
        p_state.rcdb_board = 0;
        p_state.setup_values.rcd_b_on = 0;
        open_view();
        struct {
            int32_t kind, multiplier;
            uint32_t mode;
            float min, max, ta;
            uint8_t bip;
            uint8_t mark1, mark2;
            int16_t message, info;
            const gui_image *picture;
            bool alarm;
            int beeps;
        } cases[] = {
            {0, 0, 3, 0, 0.3f, 0.025f, 0, 2, 0, 0, 0, &icon_pass, false, 0},
            {0, 0, 3, 0, 0.3f, 0.3f, 0, 2, 0, 0, 0, &icon_pass, false, 0},
            {0, 0, 3, 0, 0.3f, 0.31f, 0, 2, 1, 0, 0, &icon_alarm, true, 1},
            {0, 0, 3, 0, 0.3f, 0.025f, 1, 2, 0, 0, 0, &icon_pass, false, 1},   // bipFlg 1: a pass
            {0, 0, 3, 0, 0.3f, 0.31f, 1, 2, 1, 0, 0, &icon_alarm, true, 0},
            {0, 0, 0, 0, 0.3f, 0.31f, 0, 2, 0, 0, 0, &icon_pass, false, 0},     // no limits
            {1, 0, 1, 0.13f, 0.5f, 0.1f, 0, 3, 0, 0, 203, &icon_alarm, true, 1},
            {1, 0, 1, 0.13f, 0.5f, 0.13f, 0, 2, 0, 0, 0, &icon_pass, false, 0},
            {0, 0, 2, 0, 0.3f, 0.3f, 0, 2, 0, 0, 0, &icon_pass, false, 0},
            {0, 2, 3, 0, 0.04f, 0.045f, 0, 2, 1, 121, 0, &icon_no_result, true, 1},
            {0, 0, 3, 0, 0.3f, 0.6f, 0, 2, 1, 120, 0, &icon_no_result, true, 1},
        };
        // Tones are counted as the difference from the previous case, so each case's beeps are
        // checked alone.
        int before = pages_tones();
        for (auto &c : cases) {
            setting(c.kind, c.multiplier, c.mode, c.min, c.max);
            p_state.setup_values.bip_flag = c.bip;
            tripped_after(c.ta);
            rcd_trip_judge(1, &p_ctx);
            rcd_trip_judge(0, &p_ctx);
            EXPECT_EQ(mgr_record.pass_mark[0], c.mark1) << c.ta << " mode " << c.mode;
            EXPECT_EQ(mgr_record.pass_mark[1], c.mark2) << c.ta << " mode " << c.mode;
            EXPECT_EQ(p_state.error_msg, c.message) << c.ta;
            EXPECT_EQ(p_state.info_msg, c.info) << c.ta;
            EXPECT_EQ(verdict(), c.picture) << c.ta << " mode " << c.mode;
            EXPECT_EQ(p_state.board_cmd == INDICATOR_ALARM_ON, c.alarm) << c.ta;
            int after = pages_tones();
            EXPECT_EQ(after - before, c.beeps) << c.ta << " bip " << (int)c.bip;
            before = after;
        }
    });
}

// With no trip: 120, or 121 at x5 (multiplier 2 without rcd_b_on, 3 with it). Interrupt 0x08 or
// warning 4 or 0x40 gives 61. Among error bits, 9 beats 14 (128), 24 beats 9 (61), 20 gives 119,
// 17 gives 118, 19 gives 117, and 3 gives 120, or 121 at x5.
TEST_F(rcd_trip_test, slow_absent_and_faulty_trips_give_their_messages) {
    pages_run(*this, [] {
        p_state.rcdb_board = 0;
        struct {
            int32_t error, warning;
            uint8_t interrupt, b_on;
            int32_t multiplier;
            int16_t message;
        } cases[] = {
            {0, NO_TRIP, 0, 0, 0, 120},
            {0, NO_TRIP, 0, 0, 2, 121},          // x5 without rcdBon
            {0, NO_TRIP, 0, 1, 3, 121},          // x5 with it
            {0, NO_TRIP, 0x08, 0, 0, 61},
            {0, 4, 0, 0, 0, 61},
            {0, 0x40, 0, 0, 0, 61},
            {1 << 14, 0, 0, 0, 0, 114},
            {1 << 9 | 1 << 14, 0, 0, 0, 0, 128},
            {1 << 24 | 1 << 9, 0, 0, 0, 0, 61},
            {1 << 20, 0, 0, 0, 0, 119},
            {1 << 17, 0, 0, 0, 0, 118},
            {1 << 19, 0, 0, 0, 0, 117},
            {1 << 3, 0, 0, 0, 0, 120},
            {1 << 3, 0, 0, 0, 2, 121},
        };
        for (auto &c : cases) {
            p_state.setup_values.rcd_b_on = c.b_on;
            p_state.setup_values.rcd_multiplier = (int16_t)c.multiplier;
            tripped_after(0.02f, (uint32_t)c.warning);
            result().error = c.error;
            p_state.r8c_regs[R8C_INTERRUPT] = c.interrupt;
            EXPECT_EQ(rcd_trip_message(&p_state), c.message)
                << std::hex << c.error << " " << c.warning;
        }
    });
}

// Under a second, 25 ms reads "  25.0" ms and 0.6 s reads " 0.600" s. From 1 s, 1.2 s reads as the
// bound "> 1.00".
TEST_F(rcd_trip_test, trip_times_read_in_ms_s_or_beyond_the_bound) {
    pages_run(*this, [] {
        p_state.rcdb_board = 0;
        p_state.setup_values.rcd_b_on = 0;
        open_view();
        struct { float ta; const char *text, *unit; } cases[] = {
            {0.025f, "  25.0", "ms"}, {0.6f, " 0.600", "s"}, {1.2f, "> 1.00", "s"}};
        setting(0, 0, 0, 0, 0.3f);
        for (auto &c : cases) {
            tripped_after(c.ta);
            rcd_trip_judge(1, &p_ctx);
            rcd_trip_judge(0, &p_ctx);
            EXPECT_STREQ(rcd_ramp_rows[RCD_ROW_IA].text, c.text) << c.ta;
            std::string unit = rcd_ramp_rows[RCD_ROW_IA].unit;
            EXPECT_NE(unit.find(c.unit), std::string::npos) << c.ta << " '" << unit << "'";
        }
        // a result without a trip bit, an error or a warning is not judged: no tick
        tripped_after(0.025f, 0);
        rcd_trip_judge(0, &p_ctx);
        EXPECT_EQ(mgr_record.pass_mark[0], MARK_NOT_JUDGED);
        EXPECT_EQ(verdict(), &icon_no_result);
    });
}

// Without a trip the row shows the step's bound, 1 or 2 s, with mark 2. A trip gives dashes, mark
// 3 and 119. Error bit 14 gives 115. Bit 5, which has no message, opens the error page, leaves
// msr_error at bit 5 and returns to 37. The second mark is never judged.
TEST_F(rcd_trip_test, the_no_trip_test_shows_its_bound_or_the_trip) {
    pages_run(*this, [] {
        p_state.rcdb_board = 0;
        open_view();
        struct {
            int32_t multiplier;
            uint32_t warning;
            int32_t error;
            const char *text;
            uint8_t mark;
            int16_t message;
        } cases[] = {
            {RCD_HALF_1S, 0, 0, "> 1.00", 2, 0},
            {RCD_HALF_2S, 0, 0, "> 2.00", 2, 0},
            {RCD_HALF_1S, TRIPPED, 0, " ---.-", 3, 119},
            {RCD_HALF_1S, 0, 1 << 14, " ---.-", 3, 115},
            {RCD_HALF_1S, 0, 1 << 5, " ---.-", 3, 0},   // an unnamed error: the error page
        };
        for (auto &c : cases) {
            setting(0, c.multiplier, 0, 0, 0);
            tripped_after(0.02f, c.warning);
            result().error = c.error;
            // Reopened each case, because the bit-5 case leaves the error page current.
            open_view();
            rcd_notrip_judge(1, &p_ctx);
            rcd_notrip_judge(0, &p_ctx);
            EXPECT_STREQ(rcd_ramp_rows[RCD_ROW_IA].text, c.text)
                << c.multiplier << " " << c.warning;
            EXPECT_EQ(mgr_record.pass_mark[0], c.mark) << c.multiplier << " " << c.error;
            EXPECT_EQ(p_state.error_msg, c.message);
            if (gui_state.screen == 106) {  // not on the error page an unnamed error opened
                EXPECT_EQ(verdict(), c.mark == 2 ? &icon_pass : &icon_no_result);
            }
            EXPECT_EQ(mgr_record.pass_mark[1], MARK_NOT_JUDGED);
        }
        EXPECT_EQ(gui_state.screen, GUI_SCREEN_ERROR);
        EXPECT_EQ(p_ctx.return_screen, 37);
        EXPECT_EQ(p_state.msr_error, 1u << 5);
    });
}

// At UL 25 V the 31.68 V fault voltage gives 117 and bit 19 (0x80000) alone; at 50 or 65 V it
// passes. An error word of 2 gives 61 and is kept unchanged. UF stays dashed because the fraction
// is off.
TEST_F(rcd_trip_test, the_fault_voltage_at_the_rated_current_is_checked_against_ul) {
    pages_run(*this, [] {
        p_state.rcdb_board = 0;
        open_view();
        setting(0, 0, 0, 0, 0.3f);
        struct {
            uint8_t security;
            int32_t error;
            int16_t message;
            int32_t error_after;
        } cases[] = {
            {0, 0, 117, 0x80000}, {1, 0, 0, 0}, {0, 2, 61, 2}, {2, 0, 0, 0}};
        for (auto &c : cases) {
            tripped_after(0.025f);
            result().error = c.error;
            p_state.prm_rcd.iv_voltagesecurity = c.security;
            mgr_r8c_put_u16(&p_state, R8C_MAX_VNPE, 100);
            rcd_trip_judge(0, &p_ctx);
            EXPECT_EQ(p_state.error_msg, c.message) << (int)c.security << " " << c.error;
            EXPECT_EQ(result().error, c.error_after);
            EXPECT_STREQ(rcd_ramp_rows[RCD_ROW_UF].text, " ---.-");
        }
        // the no-trip judge has no exception for the error word 2
        tripped_after(0.02f, 0);
        p_state.setup_values.rcd_multiplier = RCD_HALF_1S;
        p_state.prm_rcd.iv_voltagesecurity = 0;
        mgr_r8c_put_u16(&p_state, R8C_MAX_VNPE, 100);
        rcd_notrip_judge(0, &p_ctx);
        EXPECT_EQ(p_state.error_msg, 117);
        EXPECT_EQ(result().error, 0x80000);
    });
}

// In each pair the rod adds 1 to the type. Without the board the x5 multiplier is index 2 and the
// next step index 3; with the board they are 3 and 4.
TEST_F(rcd_trip_test, the_record_type_follows_the_multiple_and_the_fill_writes_its_fields) {
    pages_run(*this, [] {
        struct { uint8_t board, rod; int32_t multiplier, type; } cases[] = {
            {0, 0, 2, 11}, {0, 1, 2, 12}, {0, 0, 3, 13}, {0, 1, 3, 14},   // K = 2: x5, x0.5/1s
            {1, 0, 3, 11}, {1, 1, 3, 12}, {1, 0, 4, 13}, {1, 0, 0, 11},   // K = 3: x5, x0.5/1s
            {0, 0, 5, 13},                                                // UF
        };
        for (auto &c : cases) {
            memset(&mgr_record, 0x5A, sizeof mgr_record);
            p_state.rcdb_board = c.board;
            p_state.res_volt.vpiq_noise_roddet = c.rod;
            p_state.setup_values.rcd_multiplier = (int16_t)c.multiplier;
            rcd_trip_fill_record(&p_ctx);
            EXPECT_EQ(mgr_record.test_type, c.type)
                << "board " << (int)c.board << " rod " << (int)c.rod << " x" << c.multiplier;
        }
        p_state.res_volt.vpiq_noise_roddet = 0;

        // the fields, at their offsets in the record file
        p_state.rcdb_board = 1;
        p_state.UlCode = 2;
        p_state.setup_values.rcd_kind = RCD_KIND_G;
        p_state.setup_values.rcd_multiplier = RCD_X2;
        p_state.setup_values.rcd_type = 5;
        p_state.rcdalarm0 = 0.01f;
        p_state.rcdalarm1 = 0.15f;
        p_state.rcdalarmOn = 3;
        p_state.prm_rcd.iv_ratedcurrent = 0.1f;
        p_state.error_msg = 61;
        p_state.msr_error = 7;
        // Filled with 0x5A, so the bytes written can be seen. The fill stores kind, multiplier,
        // type, board, UL code, both limits and the mode, sets both marks to 255 and clears the
        // messages.
        memset(&mgr_record, 0x5A, sizeof mgr_record);
        rcd_trip_fill_record(&p_ctx);
        const uint8_t *b = reinterpret_cast<const uint8_t *>(&mgr_record);
        EXPECT_EQ(pages_record_at<int16_t>(100), RCD_KIND_G);
        EXPECT_EQ(pages_record_at<int16_t>(102), RCD_X2);
        EXPECT_EQ(b[104], 5);
        EXPECT_EQ(b[105], 1);
        EXPECT_EQ(pages_record_at<int16_t>(118), 2);
        EXPECT_FLOAT_EQ(pages_record_at<float>(120), 0.01f);
        EXPECT_FLOAT_EQ(pages_record_at<float>(124), 0.15f);
        EXPECT_EQ(b[132], 3);
        EXPECT_FLOAT_EQ(pages_record_at<float>(337), 0.1f);
        EXPECT_EQ(b[614], 255);
        EXPECT_EQ(b[615], 255);
        EXPECT_EQ(pages_record_at<int16_t>(612), 0);
        EXPECT_EQ(p_state.error_msg, 0);
        EXPECT_EQ(p_state.msr_error, 0u);
        // the no-trip fill: the type by the rod selected in prm_rcd, the kind left alone
        memset(&mgr_record, 0x5A, sizeof mgr_record);
        p_state.prm_rcd.iv_groundrodselected = 1;
        rcd_notrip_fill_record(&p_ctx);
        EXPECT_EQ(mgr_record.test_type, 14);
        EXPECT_EQ(pages_record_at<int16_t>(100), 0x5A5A);
        // Reset, so later tests do not inherit a selected rod or the board.
        p_state.prm_rcd.iv_groundrodselected = 0;
        p_state.rcdb_board = 0;
    });
}

TEST_F(rcd_trip_test, the_wait_countdown_shows_the_seconds_left) {
    pages_run(*this, [] {
        // Deadlines are built from the same clock the countdown reads.
        uint32_t now = (uint32_t)korvex::time(nullptr);
        struct { uint32_t deadline; const char *text; } cases[] = {
            {now + 12, " 12 s"}, {now + 1, "  1 s"}, {now, "     "}, {0, "     "}};
        for (auto &c : cases) {
            // Shows the seconds left before the deadline in "%3d s". A deadline at or before now,
            // or 0, blanks the row with five spaces.
            rcd_wait_countdown(c.deadline);
            EXPECT_STREQ(rcd_ramp_rows[RCD_ROW_WAIT].text, c.text) << c.deadline - now;
        }
        tk_wait(2500);  // a deadline passed
        rcd_wait_countdown(now + 1);
        EXPECT_STREQ(rcd_ramp_rows[RCD_ROW_WAIT].text, "     ");
    });
}

}  // namespace
}  // namespace korvex
