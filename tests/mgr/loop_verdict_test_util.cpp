// loop_verdict_test_util.cpp - one table of verdicts for the loop and line positions
// (loop_verdict_test_util.h).
#include "loop_verdict_test_util.h"
#include <gtest/gtest.h>
#include "measure/loop/loop_judge.h"
#include "mgr/mgr_power.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {

void loop_expect_verdicts(const impedance_position &pos) {
    struct {
        float z, ik;
        uint8_t mode;
        float limit;
        uint8_t device_option, bip;
        uint8_t mark;
        bool alarm;
        int beeps;
    } cases[] = {
        {1.00f, 230, 1, 1.00f, 0, 0, 0, false, 0},  // Z at the limit passes
        {1.01f, 230, 1, 1.00f, 0, 0, 1, true, 1},   // above it fails, beeps (bipFlg 0)
        {2.3f, 100, 2, 100, 0, 0, 0, false, 0},     // Ik at the limit passes
        {2.3f, 99.9f, 2, 100, 0, 0, 1, true, 1},
        {2.3f, 107, 3, 107, 1, 0, 0, false, 0},     // the device's minimum fault current
        {2.3f, 106, 3, 107, 1, 0, 1, true, 1},      // (0.4 s gG 16 A: 107 A)
        {2.3f, 1, 3, 107, 0, 0, 0, false, 0},       // no device option: never fails
        {9.0f, 1, 0, 0.1f, 0, 0, 0, false, 0},      // no limit: passes, silent
        {9.0f, 1, 0, 0.1f, 0, 1, 0, false, 0},
        {1.00f, 230, 1, 1.00f, 0, 1, 0, false, 1},  // bipFlg 1 beeps on a pass
        {1.01f, 230, 1, 1.00f, 0, 1, 1, true, 0},   // and not on a fail
    };
    int before = pages_tones();
    for (auto &c : cases) {
        p_state.res_volt.vln_rms = 230;
        p_state.iUref = 0;
        p_state.device_option = c.device_option;
        p_state.setup_values.bip_flag = c.bip;
        pos.limits(c.mode, c.limit);
        mgr_alarm_output(0);
        pos.fill(&p_ctx);
        pages_put_loop(pos.reading(c.z, c.ik));
        pos.judge(&p_ctx);
        EXPECT_EQ(p_state.cur_record->pass_mark[0], c.mark) << c.z << " " << c.ik;
        EXPECT_EQ(p_state.board_cmd == INDICATOR_ALARM_ON, c.alarm) << c.z << " " << c.ik;
        int after = pages_tones();
        EXPECT_EQ(after - before, c.beeps) << c.z << " " << c.ik << " bip " << (int)c.bip;
        before = after;
    }
}

void loop_expect_no_verdict_without_supply(const impedance_position &pos) {
    struct { uint8_t mode; uint8_t mark; } cases[] = {{2, 255}, {3, 255}, {1, 0}};
    int before = pages_tones();
    for (auto &c : cases) {
        p_state.res_volt.vln_rms = 0;
        p_state.iUref = 2;
        p_state.mains_range = 1;
        p_state.device_option = 1;
        p_state.setup_values.bip_flag = 0;
        pos.limits(c.mode, 100);
        mgr_alarm_output(0);
        pos.fill(&p_ctx);
        pages_put_loop(pos.reading(0.5f, 230 / 0.5f));
        pos.judge(&p_ctx);
        EXPECT_FLOAT_EQ(pages_loop_result().ik, 1e38f) << "the unscalable value stays marked";
        EXPECT_EQ(p_state.cur_record->pass_mark[0], c.mark) << (int)c.mode;
        EXPECT_NE(p_state.board_cmd, INDICATOR_ALARM_ON);
    }
    EXPECT_EQ(pages_tones() - before, 0) << "no beep without a verdict";
}

}  // namespace korvex
