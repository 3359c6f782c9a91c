// The line impedance result: Ik scaled to a nominal voltage, the verdicts by the line limit
// mode with their pass marks, alarm output and beeps, the messages of the error words, the
// device fields of the device limit and the record of a line test.
#include <cstring>
#include "gui/gui_screen.h"
#include "loop_verdict_test_util.h"
#include "measure/line/line_result.h"
#include "measure/loop/loop_judge.h"
#include "outside.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using line_result_test = pages_fixture;

// A resistive line of z ohm on a supply of vln volts with its prospective current.
res_loop line_of(float z, float vln = 230) {
    // Builds a purely resistive loop: Zi and Ri both take z and Ik is vln / z, so line_of(0.8f)
    // gives 230 / 0.8 = 287.5 A and line_of(0.5f, 240) gives 480 A.
    res_loop r{};
    r.zln = r.rln = z;
    r.ik = vln / z;
    return r;
}

// The mode goes into limit_enable from bit 3 up, so mode 2 writes 16 and mode 3 writes 24.
// line_alarm carries the limit that the mode compares against.
void limits(uint8_t mode, float limit) {
    p_state.limit_enable = (uint8_t)(mode << 3);
    p_state.line_alarm = limit;
}

// The line position's steps for the verdict table: the line limit (limit_enable bits 3-4).
const impedance_position LINE = {
    limits,
    line_fill_record,
    [](float z, float ik) {
        // Unlike line_of, this step takes Ik as given rather than deriving it from z. The verdict
        // table can then set impedance and current independently of each other.
        res_loop r{};
        r.zln = r.rln = z;
        r.ik = ik;
        return r;
    },
    line_judge,
};

// The expected currents show how Ik is scaled. With choice 0 the measured 287.5 A stays. At 240 V
// and 0.5 ohm the measured 480 A becomes 230 / 0.5 = 460 with choice 2 and 220 / 0.5 = 440 with
// choice 1. In range 2, choice 1 gives 380 / 0.2 = 1900.
TEST_F(line_result_test, the_rows_show_zi_ri_li_and_ik_scaled_to_the_nominal_voltage) {
    pages_run(*this, [] {
        struct {
            float vln, z;
            uint8_t range;
            uint16_t choice;
            const char *ik;
            float want;
        } cases[] = {
            {230, 0.8f, 1, 0, " 287.5", 287.5f},  // the measured voltage
            {240, 0.5f, 1, 2, "   460", 460},     // 230 V nominal
            {240, 0.5f, 1, 1, "   440", 440},     // 220 V nominal
            {400, 0.2f, 2, 1, "  1900", 1900},    // 380 V nominal in range 2
        };
        for (auto &c : cases) {
            p_state.res_volt.vln_rms = c.vln;
            p_state.mains_range = c.range;
            p_state.iUref = c.choice;
            // Mode 0 sets no limit, and every case here must still be marked as a pass.
            limits(0, 0);
            // The record is filled before judging so that line_judge has a pass_mark to write.
            line_fill_record(&p_ctx);
            pages_put_loop(line_of(c.z, c.vln));
            line_judge(&p_ctx);
            EXPECT_FLOAT_EQ(pages_loop_result().ik, c.want) << c.vln << " " << c.choice;
            EXPECT_STREQ(loop_rows[ROW_IK].text, c.ik);
            EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_PASS) << "mode 0 passes";
        }
        // After the loop the rows hold the last case, a 0.2 ohm line with no inductance.
        EXPECT_STREQ(loop_rows[ROW_ZS].text, " 0.200");
        EXPECT_STREQ(loop_rows[ROW_RS].text, " 0.200");
        EXPECT_STREQ(loop_rows[ROW_LS].text, "   0.0");
        // Only the last character of the inductance unit is checked, so any prefix in front of H
        // is allowed.
        EXPECT_EQ(loop_rows[ROW_LS].unit[strlen(loop_rows[ROW_LS].unit) - 1], 'H');
    });
}

TEST_F(line_result_test, readings_within_the_resolution_show_as_zero) {
    pages_run(*this, [] {
        p_state.res_volt.vln_rms = 230;
        p_state.iUref = 0;
        limits(0, 0);
        line_fill_record(&p_ctx);
        res_loop r{};
        // Zi of -0.0009 and L of 0.00004 lie within the resolution and must display as exactly
        // zero. R of 0.5 must pass through unchanged.
        r.zln = -0.0009f;
        r.rln = 0.5f;
        r.lln = 0.00004f;
        r.ik = 460;
        pages_put_loop(r);
        line_judge(&p_ctx);
        EXPECT_EQ(loop_rows[ROW_ZS].value, 0.0f);
        EXPECT_EQ(loop_rows[ROW_LS].value, 0.0f);
        EXPECT_FLOAT_EQ(loop_rows[ROW_RS].value, 0.5f);
        EXPECT_EQ(p_state.info_msg, 0) << "a zeroed reading is not negative";
        // At -0.5 ohm the negative reading is far beyond the resolution, so information 202 is
        // raised instead of the zero being shown.
        r.zln = r.rln = -0.5f;
        pages_put_loop(r);
        line_judge(&p_ctx);
        EXPECT_EQ(p_state.info_msg, 202) << "a negative Zi beyond three counts";
    });
}

TEST_F(line_result_test, the_verdict_follows_the_line_limit_mode) {
    // The shared verdict table drives every line limit mode through the LINE steps and checks each
    // pass mark.
    pages_run(*this, [] { loop_expect_verdicts(LINE); });
}

TEST_F(line_result_test, a_current_limit_without_a_measured_supply_gives_no_verdict) {
    pages_run(*this, [] { loop_expect_no_verdict_without_supply(LINE); });
}

// The cases give the mapping. Bit 2 gives 122. Bit 3 gives 128 even when bit 10 is also set. Bit
// 10 alone gives 10, and bit 12 gives 129. Bit 11 opens the error page instead of a message,
// carrying 1 << 5 as msr_error 32. No case is judged.
TEST_F(line_result_test, error_words_become_messages_or_the_error_page) {
    pages_run(*this, [] {
        struct { uint32_t error; int16_t msg; uint32_t msr_error; bool page; } cases[] = {
            {1u << 2, 122, 0, false},
            {1u << 3 | 1u << 10, 128, 0, false},
            {1u << 10, 10, 0, false},
            {1u << 12, 129, 0, false},
            {1u << 11, 0, 0, true},            // only high bits: the page with error 0
            {1u << 11 | 1u << 5, 0, 32, true},
        };
        for (auto &c : cases) {
            p_state.iUref = 0;
            // Mode 1 with a limit ensures that the missing verdict comes from the error word and
            // not from a mode that always passes.
            limits(1, 1);
            line_fill_record(&p_ctx);
            // Cleared so that only a case which opens the error page sets return_screen.
            p_ctx.return_screen = 0;
            res_loop r = line_of(9);
            r.error = (int32_t)c.error;
            // Warning 7 is expected in msr_warning only in the cases that open the error page.
            r.warning = 7;
            pages_put_loop(r);
            line_judge(&p_ctx);
            EXPECT_EQ(p_state.error_msg, c.msg) << c.error;
            EXPECT_EQ(p_state.msr_error, c.msr_error) << c.error;
            EXPECT_EQ(p_ctx.return_screen, c.page ? SCREEN_LINE_MAIN : 0) << c.error;
            EXPECT_EQ(p_state.cur_record->pass_mark[0], MARK_NOT_JUDGED) << c.error;
            if (c.page) {
                EXPECT_EQ(p_state.msr_warning, 7u);
            }
        }
    });
}

TEST_F(line_result_test, the_record_of_a_line_test) {
    pages_run(*this, [] {
        struct { uint8_t limit_choice; bool device; } cases[] = {{3, true}, {2, false}};
        for (auto &c : cases) {
            // Zeroing the whole record means a zero read back later proves the field was not
            // written.
            memset(p_state.cur_record, 0, sizeof(test_record));
            p_state.setup_values.line_limit_choice = c.limit_choice;
            p_state.setup_values.fuse_type = 0;   // gG
            p_state.setup_values.fuse_delay = 2;  // 0.4 s
            p_state.setup_values.fuse_in = 3;
            p_state.setup_values.line_limits[2] = 107;
            p_state.mains_range = 1;
            p_state.iUref = 0x102;
            p_state.UlCode = 2;
            p_state.line_alarm = 0.75f;
            // The limit mode equals the setup's limit choice, so choice 3 gives mode 3, the device
            // limit, and choice 2 gives no device.
            limits(c.limit_choice, 0.75f);
            p_state.lead_enable = 1u << 3;
            p_state.loopcmp[0] = 0.1f, p_state.loopcmp[1] = 0.2f, p_state.loopcmp[2] = 0.3f;
            p_state.prm_loop.iv_function = 2;
            // Both messages start non-zero, so the zeros checked at the end show the calls clear
            // them.
            p_state.error_msg = p_state.info_msg = 5;
            line_set_device(&p_ctx);
            line_fill_record(&p_ctx);
            EXPECT_EQ(pages_record_at<int32_t>(96), 10);
            if (c.device) {
                EXPECT_GT(p_state.prm_loop.iv_in, 0.0f) << "the device's rating";
                EXPECT_EQ(pages_record_at<uint8_t>(106), 0);
                // A fuse_delay of 2 is stored as 0.4 s, and line_limits[2] is stored as the device
                // current.
                EXPECT_FLOAT_EQ(pages_record_at<float>(108), 0.4f);
                EXPECT_FLOAT_EQ(pages_record_at<float>(112), 107.0f);
            } else {
                EXPECT_EQ(p_state.prm_loop.iv_in, 0.0f);
                EXPECT_EQ(pages_record_at<float>(108), 0.0f) << "no device fields without the device limit";
                EXPECT_EQ(pages_record_at<float>(112), 0.0f);
            }
            EXPECT_EQ(pages_record_at<uint8_t>(116), 1);
            // iUref 0x102 leaves only its low byte, 2, in this one-byte field.
            EXPECT_EQ(pages_record_at<uint8_t>(117), 2) << "the low byte of iUref";
            EXPECT_EQ(pages_record_at<int16_t>(118), 2);
            EXPECT_FLOAT_EQ(pages_record_at<float>(120), 0.75f);
            EXPECT_EQ(pages_record_at<uint8_t>(124), c.limit_choice);
            EXPECT_FLOAT_EQ(pages_record_at<float>(133), 0.1f);
            EXPECT_FLOAT_EQ(pages_record_at<float>(141), 0.3f);
            // Bit 3 of lead_enable, the line's lead switch, is stored as 1. Setting bit 4 alone at
            // the end stores 0.
            EXPECT_EQ(pages_record_at<uint8_t>(145), 1);
            EXPECT_EQ(pages_record_at<int16_t>(336), 2) << "prm_loop at 334 with its function";
            // The rating written by line_set_device is also stored inside the prm_loop copy that
            // starts at 334.
            EXPECT_FLOAT_EQ(pages_record_at<float>(334 + 38), p_state.prm_loop.iv_in);
            EXPECT_EQ(pages_record_at<uint8_t>(614), 255);
            EXPECT_EQ(p_state.error_msg, 0);
            EXPECT_EQ(p_state.info_msg, 0);
        }
        p_state.lead_enable = 1u << 4;  // the loop's switch alone
        line_fill_record(&p_ctx);
        EXPECT_EQ(pages_record_at<uint8_t>(145), 0);
    });
}

}  // namespace
}  // namespace korvex
