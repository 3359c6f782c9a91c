// The voltage drop: dV from the reference, the line, the device's rating and the voltage,
// judged by its magnitude against the drop limit; the reference kept (and saved) only from a
// measurement without an error; the records of a reference and of a drop.
#include <cstring>
#include "gui/gui_screen.h"
#include "measure/line/drop_result.h"
#include "measure/line/line_result.h"
#include "measure/loop/loop_judge.h"
#include "mgr/mgr_power.h"
#include "outside.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"
#include "storage/setup/setup.h"
#include "fs/vfs.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using line_drop_test = pages_fixture;

// A drop test of a line of zline ohm against the reference mode and drop_zref, In 16 A.
void measure_drop(uint8_t mode, float zref, float zline, float vln = 230, uint16_t choice = 0) {
    // The record is filled before the loop result is put and judged, so drop_judge finds the
    // settings written here; iUref chooses the voltage dV is computed against.
    p_state.setup_values.drop_zref_mode = mode;
    drop_zref = zref;
    p_state.prm_loop.iv_in = 16;
    p_state.res_volt.vln_rms = vln;
    p_state.mains_range = 1;
    p_state.iUref = choice;
    drop_fill_record(&p_ctx);
    res_loop r{};
    r.ik = 500;
    r.isel = 0.123f;  // the second word: the reference of mode 0
    r.zln = r.rln = zline;
    pages_put_loop(r);
    drop_judge(&p_ctx);
}

void drop_limit(bool on, float limit) {
    // Bit 3 of limit_enable2 turns the drop limit on; dropAlarm is compared with dV's magnitude.
    p_state.limit_enable2 = on ? 1u << 3 : 0;
    p_state.dropAlarm = limit;
}

TEST_F(line_drop_test, dv_is_shown_with_its_terms) {
    pages_run(*this, [] {
        // dV is (Zline - Zref) x In / U x 100. Mode 2 takes drop_zref: (0.90 - 0.40) x 16 / 230 x
        // 100 = 3.478. Mode 1 takes 0: 0.90 x 16 / 230 x 100 = 6.261. Mode 0 takes the loop
        // block's 0.123: 0.777 x 16 / 230 x 100 = 5.405. Choice 2 divides by 230 V even at 240 V
        // measured; choice 0 by the measured 240 V, 8 / 240 x 100 = 3.333.
        struct {
            uint8_t mode;
            float zref, zline, vln;
            uint16_t choice;
            const char *dv, *zref_text;
            float want;
        } cases[] = {
            {2, 0.40f, 0.90f, 230, 0, "  3.48 ", " 0.400", 3.478261f},
            {2, 0.90f, 0.40f, 230, 0, "  -3.48 ", " 0.900", -3.478261f},
            {1, 0.40f, 0.90f, 230, 0, "  6.26 ", " 0.000", 6.26087f},    // reference 0
            {0, 0.40f, 0.90f, 230, 0, "  5.41 ", " 0.123", 5.4052172f},  // block's own word
            {2, 0.40f, 0.90f, 240, 2, "  3.48 ", " 0.400", 3.478261f},   // 230 V nominal
            {2, 0.40f, 0.90f, 240, 0, "  3.33 ", " 0.400", 3.3333333f},  // the measured one
        };
        drop_limit(false, 0);
        for (auto &c : cases) {
            measure_drop(c.mode, c.zref, c.zline, c.vln, c.choice);
            EXPECT_STREQ(loop_rows[3].text, c.dv) << (int)c.mode << " " << c.vln;
            EXPECT_STREQ(loop_rows[0].text, c.zref_text) << (int)c.mode;
            // The record's dV at offset 380 is the unrounded value, not the shown text.
            EXPECT_FLOAT_EQ(pages_record_at<float>(380), c.want) << "the record's dV";
        }
        // One more drop checks the other rows and the record's layout: type at 96, then Zref,
        // Zline, In and the voltage every 4 bytes after dV.
        measure_drop(2, 0.40f, 0.90f);
        EXPECT_STREQ(loop_rows[1].text, " 0.900");
        EXPECT_STREQ(loop_rows[2].text, " 16.00");
        EXPECT_EQ(pages_record_at<int32_t>(96), DROP_TYPE);
        EXPECT_FLOAT_EQ(pages_record_at<float>(384), 0.40f);
        EXPECT_FLOAT_EQ(pages_record_at<float>(388), 0.90f);
        EXPECT_FLOAT_EQ(pages_record_at<float>(392), 16.0f);
        EXPECT_FLOAT_EQ(pages_record_at<float>(396), 230.0f);
    });
}

TEST_F(line_drop_test, dv_is_judged_by_its_magnitude_when_the_limit_is_on) {
    pages_run(*this, [] {
        struct {
            float zref, zline;
            bool on;
            float limit;
            uint8_t bip, mark;
            bool alarm;
            int beeps;
        } cases[] = {
            {0.40f, 0.90f, true, 3.00f, 0, 1, true, 1},    // fails, beeps with bipFlg 0
            {0.40f, 0.90f, true, 3.00f, 1, 1, true, 0},    // bipFlg set: a fail is silent
            {0.90f, 0.40f, true, 3.00f, 0, 1, true, 1},    // -3.48 fails by its magnitude
            {0.40f, 0.90f, true, 3.50f, 1, 0, false, 0},   // a pass never beeps
            {0.40f, 0.90f, false, 3.00f, 0, 0, false, 0},  // limit off: passes silently
        };
        // pages_tones counts every tone so far, so each case checks only the tones it added.
        int before = pages_tones();
        for (auto &c : cases) {
            drop_limit(c.on, c.limit);
            p_state.setup_values.bip_flag = c.bip;
            // The output is switched off first, so a pass shows as off rather than as the previous
            // case's state.
            mgr_alarm_output(0);
            measure_drop(2, c.zref, c.zline);
            EXPECT_EQ(pages_record_at<uint8_t>(614), c.mark) << c.zref << " " << c.limit;
            EXPECT_EQ(p_state.board_cmd == INDICATOR_ALARM_ON, c.alarm) << c.zref;
            int after = pages_tones();
            EXPECT_EQ(after - before, c.beeps) << c.zref << " " << c.limit << " bip " << (int)c.bip;
            before = after;
            // The limit and its on flag go into the record at 120 and 124 whether the limit is on
            // or off.
            EXPECT_EQ(pages_record_at<float>(120), c.limit);
            EXPECT_EQ(pages_record_at<uint8_t>(124), c.on ? 1 : 0);
        }
    });
}

TEST_F(line_drop_test, without_a_voltage_dv_is_not_computed) {
    pages_run(*this, [] {
        drop_limit(true, 3.0f);
        p_state.setup_values.bip_flag = 0;
        int before = pages_tones();
        // With choice 0 the measured voltage, here 0, would be the divisor of dV.
        measure_drop(2, 0.4f, 0.9f, 0, 0);
        EXPECT_STREQ(loop_rows[3].text, " --.--");
        EXPECT_EQ(pages_record_at<uint8_t>(614), MARK_NOT_JUDGED);
        EXPECT_EQ(pages_record_at<float>(380), 0.0f) << "no NaN in the record";
        EXPECT_EQ(pages_tones() - before, 0);
    });
}

TEST_F(line_drop_test, an_error_shows_its_message_and_leaves_the_drop_unjudged) {
    pages_run(*this, [] {
        drop_limit(true, 3.0f);
        drop_fill_record(&p_ctx);
        res_loop r{};
        r.zln = 0.9f;
        r.error = 1 << 3;
        pages_put_loop(r);
        drop_judge(&p_ctx);
        EXPECT_EQ(p_state.error_msg, 128);
        EXPECT_EQ(pages_record_at<uint8_t>(614), MARK_NOT_JUDGED);
        // return_screen is cleared first, so only drop_judge can have set it for error bit 11.
        r.error = 1 << 11;
        pages_put_loop(r);
        p_ctx.return_screen = 0;
        drop_judge(&p_ctx);
        EXPECT_EQ(p_ctx.return_screen, SCREEN_DROP_MAIN);
    });
}

float saved_reference() {
    // -1 means the file could not be opened and -2 a short read; neither is a reference the tests
    // store, so a missing save fails the comparison.
    float z = -1;
    int fd = open(SETUP_DVREF_PATH, OPEN_READ, 0);
    if (fd < 0)
        return -1;
    int n = read(fd, &z, (int)sizeof z);
    close(fd);
    return n == (int)sizeof z ? z : -2;
}

TEST_F(line_drop_test, only_a_reference_without_an_error_is_kept_and_saved) {
    pages_run(*this, [] {
        // the reference's file on the fixture's ufs volume
        ASSERT_EQ(umount("/mnt"), 0);
        ASSERT_EQ(mkdir("/etc", 0), 0);
        ASSERT_EQ(mount(FS_UFS, "/dev/ram", "/etc"), 0);
        // drop_zref starts at 0, so the first clean case is what sets it to 0.40.
        drop_zref = 0;
        p_state.iUref = 0;
        p_state.res_volt.vln_rms = 230;
        // Errors with bits 2 and 11 leave the first case's 0.40 in memory and in the file; the
        // clean 0.55 replaces both.
        struct { float zln; int32_t error; float kept; } cases[] = {
            {0.40f, 0, 0.40f},
            {0.75f, 1 << 2, 0.40f},   // an error: the reference stays
            {0.55f, 1 << 11, 0.40f},
            {0.55f, 0, 0.55f},
        };
        for (auto &c : cases) {
            drop_zref_fill_record(&p_ctx);
            EXPECT_EQ(pages_record_at<int32_t>(96), DROP_ZREF_TYPE);
            EXPECT_EQ(pages_record_at<uint8_t>(614), MARK_PASS) << "a reference is never judged";
            res_loop r{};
            r.zln = r.rln = c.zln;
            // ik follows Zln at 230 V, so the block is a consistent measurement.
            r.ik = 230 / c.zln;
            r.error = c.error;
            pages_put_loop(r);
            drop_zref_compute(&p_ctx);
            EXPECT_FLOAT_EQ(drop_zref, c.kept) << c.zln;
            EXPECT_FLOAT_EQ(saved_reference(), c.kept) << "the saved reference is the kept one";
            EXPECT_EQ(pages_record_at<uint8_t>(614), MARK_PASS);
        }
        // The reference row shows the last kept value.
        EXPECT_STREQ(loop_rows[0].text, " 0.550");
    });
}

TEST_F(line_drop_test, a_drop_record_takes_the_28_bytes_of_its_result) {
    pages_run(*this, [] {
        drop_limit(false, 0);
        measure_drop(2, 0.4f, 0.9f);
        // The whole results area is first filled with 0xAA, so any byte drop_take_result leaves
        // alone still reads 0xAA.
        memset(p_state.cur_record->results, 0xAA, REC_RESULTS_SIZE);
        // The error code and info message land in the record's fixed fields at 600 and 608.
        p_state.msr_error = 3;
        p_state.info_msg = 202;
        drop_take_result(&p_ctx);
        EXPECT_FLOAT_EQ(pages_record_at<float>(384), 0.4f);
        EXPECT_FLOAT_EQ(pages_record_at<float>(396), 230.0f);
        EXPECT_EQ(pages_record_at<uint8_t>(380 + 28), 0xAA) << "nothing past the drop block";
        EXPECT_EQ(pages_record_at<int32_t>(600), 3);
        EXPECT_EQ(pages_record_at<int16_t>(608), 202);
    });
}

}  // namespace
}  // namespace korvex
