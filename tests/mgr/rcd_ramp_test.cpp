// The ramp test's result: the messages of the co-processor's bits on each page, the fault
// voltage extrapolated against UL, Ia, Ta and UF as shown, the pass mark, the debug dump and
// the record's ramp fields; the R8C mode of a starting test.
#include <cstring>
#include <string>
#include "gui/gui_screen.h"
#include "measure/rcd/rcd_pictures.h"
#include "measure/rcd/rcd_pretest.h"
#include "measure/rcd/rcd_ramp.h"
#include "mgr/mgr_r8c.h"
#include "mgr/mgr_start.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"
#include "ulib/syscalls.h"

namespace korvex {
namespace {

using rcd_ramp_test = pages_fixture;

// Views the raw result buffer of the shared page state as a res_rcd, so writes through it land in
// p_state.result, which the judges read.
res_rcd &result() { return *reinterpret_cast<res_rcd *>(p_state.result); }

// A clean ramp at 30 mA: tripped at 21 mA after 25 ms, the fraction off, UL 50 V.
void clean_ramp() {
    // Resets prm_rcd to its defaults first, so fields an earlier case set, such as the mode or the
    // loop proportion, do not carry into the next case.
    p_state.prm_rcd = prm_rcd{};
    p_state.prm_rcd.iv_ratedcurrent = 0.03f;
    p_state.prm_rcd.iv_voltagesecurity = 1;
    p_state.setup_values.rcd_uf_check = 0;
    // Zeroes the whole buffer before the three fields are set, so the error word and every other
    // field start at 0.
    memset(p_state.result, 0, sizeof p_state.result);
    result().currentgenerated = 0.021f;
    result().delay = 0.025f;
    // Warning 2 is the tripped bit: the message table maps warning 1 to "no trip" (116), and
    // warning 2 with no error to no message.
    result().warning = 2;
    // Clears the co-processor registers, so the interrupt register holds no alarm bits and
    // R8C_MAX_VNPE starts at zero.
    memset(p_state.r8c_regs, 0, sizeof p_state.r8c_regs);
    p_state.error_msg = 0;
    p_state.setup_values.debug = 0;
}

// Each row sets the error word, the warning word and the R8C interrupt register, then expects the
// message from rcd_ramp_message with false (page86) and with true (page49). The pages differ only
// where bit 24 is set: bit 24 alone gives 61 on page86 but 116 on page49, and bit 24 with bit 17
// gives 61 against 118.
TEST(rcd_ramp, the_messages_of_the_result_bits_on_each_page) {
    struct {
        int32_t error, warning;
        uint8_t interrupt;
        int16_t page86, page49;
    } cases[] = {
        {0, 2, 0, 0, 0},
        {1 << 14, 0, 0, 114, 114},
        {1 << 14 | 1 << 17, 0, 0, 114, 114},
        {1 << 24, 0, 0, 61, 116},
        {1 << 24 | 1 << 17, 0, 0, 61, 118},
        {1 << 17, 0, 0, 118, 118},
        {1 << 9, 0, 0, 128, 128},
        {1 << 19, 0, 0, 117, 117},
        {1 << 3, 0, 0, 116, 116},
        {1 << 17, 0, 0x08, 61, 61},   // an R8C alarm comes before bit 17
        {0, 1, 0, 116, 116},          // no trip
        {0, 1, 0x01, 61, 61},
        {0, 4, 0, 61, 61},
        {0, 4 | 2, 0x10, 61, 61},
    };
    // A plain mgr_state rather than p_state, so rcd_ramp_message is checked as a function of the
    // state it is passed and nothing else.
    mgr_state s{};
    for (auto &c : cases) {
        res_rcd r{};
        r.error = c.error, r.warning = c.warning;
        // A fresh res_rcd is copied in for each row, so bits from the previous row cannot survive.
        memcpy(s.result, &r, sizeof r);
        // Set on every row, including rows with 0, so an alarm from an earlier row is cleared.
        s.r8c_regs[R8C_INTERRUPT] = c.interrupt;
        EXPECT_EQ(rcd_ramp_message(&s, false), c.page86) << std::hex << c.error << " " << c.warning;
        EXPECT_EQ(rcd_ramp_message(&s, true), c.page49) << std::hex << c.error << " " << c.warning;
    }
}

// The raw maximum of 100 gives 31.68 V when Ia equals IΔn (30 mA). Halving Ia to 15 mA doubles the
// result to 63.36 V, so the voltage scales by IΔn / Ia.
TEST(rcd_ramp, the_fault_voltage_is_extrapolated_to_the_rated_current) {
    mgr_state s{};
    s.prm_rcd.iv_ratedcurrent = 0.03f;
    mgr_r8c_put_u16(&s, R8C_MAX_VNPE, 100);
    res_rcd r{};
    r.currentgenerated = 0.03f;
    memcpy(s.result, &r, sizeof r);
    EXPECT_NEAR(rcd_ramp_fault_voltage(&s), 31.68, 0.01);
    r.currentgenerated = 0.015f;
    memcpy(s.result, &r, sizeof r);
    EXPECT_NEAR(rcd_ramp_fault_voltage(&s), 63.36, 0.01);
    // UL codes 0, 1 and 2 give 25, 50 and 65 V. Code 3 and any unknown code such as 255 fall back
    // to 50 V.
    struct { uint8_t code; float ul; } uls[] = {{0, 25}, {1, 50}, {2, 65}, {3, 50}, {255, 50}};
    for (auto &c : uls) {
        s.prm_rcd.iv_voltagesecurity = c.code;
        EXPECT_EQ(rcd_ramp_ul(&s), c.ul) << (int)c.code;
    }
}

// The 31.68 V and 63.36 V values from the test above are set against UL. A voltage at or above UL
// fails with 117. A nonzero rcd_uf_check (a measured fraction) turns extrapolation off, so even
// 63.36 V against 25 V passes.
TEST_F(rcd_ramp_test, the_extrapolated_fault_voltage_fails_the_test_at_or_above_ul) {
    pages_run(*this, [] {
        struct { float ia; uint8_t security; float fraction; int16_t message; } cases[] = {
            {0.03f, 0, 0, 117},      // 31.68 V at UL 25 V
            {0.03f, 1, 0, 0},        // at UL 50 V
            {0.015f, 1, 0, 117},     // 63.36 V at UL 50 V
            {0.015f, 2, 0, 0},       // at UL 65 V
            {0.015f, 0, 0.4f, 0},    // a measured fraction: no extrapolation
        };
        for (auto &c : cases) {
            clean_ramp();
            result().currentgenerated = c.ia;
            result().error = 0;
            p_state.prm_rcd.iv_voltagesecurity = c.security;
            p_state.setup_values.rcd_uf_check = c.fraction;
            mgr_r8c_put_u16(&p_state, R8C_MAX_VNPE, 100);
            rcd_ramp_judge(1, &p_ctx);
            rcd_ramp_judge(0, &p_ctx);
            EXPECT_EQ(p_state.error_msg, c.message) << c.ia << " " << (int)c.security;
            // A failure replaces the cleared error word with bit 19 (0x80000) alone; bit 19 is
            // also the bit the message table maps to 117.
            EXPECT_EQ(result().error, c.message ? 0x80000 : 0) << "bit 19 alone";
            // Pass mark 3 on a failing voltage, 2 on a pass.
            EXPECT_EQ(mgr_record.pass_mark[0], c.message ? 3 : 2);
        }
    });
}

// Ia is shown in mA with one decimal, e.g. 0.021 A gives "  21.0" and 0.00005 A gives "   0.0". A
// 4 ms delay reads as 10.0 ms. UF shows dashes while the fraction is 0. Error bit 14 dashes Ia and
// Ta, switches the units to " A" and " s", and still shows UF. Bit 17 dashes UF too. Both error
// rows get mark 3.
TEST_F(rcd_ramp_test, a_clean_ramp_shows_ia_ta_and_uf_and_a_message_leaves_the_dashes) {
    pages_run(*this, [] {
        struct {
            int32_t error;
            float ia, delay, loop, uf;
            const char *ia_text, *ia_unit, *ta_text, *ta_unit, *uf_text;
            uint8_t mark;
        } cases[] = {
            {0, 0.021f, 0.025f, 0, 0, "  21.0", "mA", "  25.0", "ms", " ---.-", 2},
            {0, 0.021f, 0.004f, 0, 0, "  21.0", "mA", "  10.0", "ms", " ---.-", 2},
            {0, 0.00005f, 0.025f, 0, 0, "   0.0", "mA", "  25.0", "ms", " ---.-", 2},
            {0, 0.021f, 0.025f, 0.4f, 1.5f, "  21.0", "mA", "  25.0", "ms", "   1.5", 2},
            {0, 0.021f, 0.025f, 0.4f, 0.005f, "  21.0", "mA", "  25.0", "ms", "   0.0", 2},
            {1 << 14, 0.021f, 0.025f, 0.4f, 1.5f, " ---.-", " A", " ---.-", " s", "   1.5", 3},
            {1 << 17, 0.021f, 0.025f, 0.4f, 1.5f, " ---.-", " A", " ---.-", " s", " ---.-", 3},
        };
        for (auto &c : cases) {
            clean_ramp();
            // The fraction is written both to the settings and to prm_rcd, so either copy the
            // judge reads sees the same value.
            p_state.setup_values.rcd_uf_check = c.loop;
            p_state.prm_rcd.iv_loop_proportion = c.loop;
            result().error = c.error;
            result().currentgenerated = c.ia;
            result().delay = c.delay;
            result().uf = c.uf;
            // Preset so the check below shows the judge clears msr_warning on a clean result and
            // keeps it when an error bit is set.
            p_state.msr_warning = 0x20000;
            rcd_ramp_judge(1, &p_ctx);
            EXPECT_EQ(p_ctx.return_screen, RCD_SCREEN_RUN);
            // The earth-rod variant fills the rows that are compared below.
            rcd_ramp_rod_judge(0, &p_ctx);
            const rcd_ramp_row *rows = rcd_ramp_rows;
            EXPECT_STREQ(rows[RCD_ROW_IA].text, c.ia_text) << c.error << " " << c.ia;
            EXPECT_STREQ(rows[RCD_ROW_IA].unit, c.ia_unit) << c.error << " " << c.ia;
            EXPECT_STREQ(rows[RCD_ROW_TA].text, c.ta_text) << c.delay;
            EXPECT_STREQ(rows[RCD_ROW_TA].unit, c.ta_unit) << c.delay;
            EXPECT_STREQ(rows[RCD_ROW_UF].text, c.uf_text) << c.error << " " << c.uf;
            EXPECT_EQ(mgr_record.pass_mark[0], c.mark);
            EXPECT_EQ(p_state.msr_warning, c.error ? 0x20000u : 0u);
        }
    });
}

// A clean result shows the connection picture of the terminals' voltage block (widget 181):
// the picture of warning bit 10 plus twice bit 11.
TEST_F(rcd_ramp_test, a_clean_ramp_shows_the_connection_picture_of_the_terminals) {
    pages_run(*this, [] {
        // The run screen must be current, because the widget holding the connection picture is
        // looked up in it.
        ASSERT_EQ(gui_switch_screen(&p_ctx, RCD_SCREEN_RUN), 0);
        const gui_icon *plug = nullptr;
        const struct gui_screen &sc = gui_screens[gui_state.screen];
        for (uint32_t i = 0; i < sc.count; i++)
            if (sc.widgets[i]->id == 181 && sc.widgets[i]->type == gui_widget_type::icon)
                plug = (const gui_icon *)sc.widgets[i];
        ASSERT_NE(plug, nullptr);
        // Runs bits 3 down to 0, so warning 0xC00 must pick rcd_plug_pictures[3] and 0 must pick
        // index 0.
        for (int bits = 3; bits >= 0; bits--) {
            clean_ramp();
            p_state.res_volt.warning = bits << 10;
            *plug->holder = nullptr;
            rcd_ramp_judge(0, &p_ctx);
            EXPECT_EQ(p_state.error_msg, 0);
            EXPECT_EQ(*plug->holder, rcd_plug_pictures[bits]) << "warning bits 10-11: " << bits;
        }
    });
}

TEST_F(rcd_ramp_test, the_debug_dump_goes_to_the_log_while_dbg_is_set) {
    pages_run(*this, [] {
        clean_ramp();
        p_state.setup_values.debug = 1;
        // Truncated on open, so the file holds only what this judge call writes.
        p_state.log_fd = open("/mnt/rcd.log", OPEN_WRITE | OPEN_CREATE | OPEN_TRUNC);
        ASSERT_GE(p_state.log_fd, 0);
        p_state.prm_rcd.iv_mode = 1;
        p_state.prm_rcd.iv_signalcurrent = 17;
        result().meascurrent = 0.021f;
        rcd_ramp_judge(1, &p_ctx);
        rcd_ramp_judge(0, &p_ctx);
        close(p_state.log_fd);
        char buf[512] = {};
        int fd = open("/mnt/rcd.log", OPEN_READ);
        // Reads at most 511 bytes, so the zero-filled buffer always ends with a terminator for the
        // string compare.
        int n = read(fd, buf, sizeof buf - 1);
        close(fd);
        ASSERT_GT(n, 0);
        // The values trace from clean_ramp and the lines above: RatCur 0.0300A is IΔn, delay
        // 0.0250S and Curgen 0.0210A come from the result, Warn= 2 is the tripped bit, and Mode
        // and signalCurrent are the 1 and 17 set here.
        EXPECT_STREQ(buf, "\r\nRodSelect= 0 Curin= 0 vSecurity= 1 RatCur= 0.0300A\r\n"
                          "Mode= 1 Curprop= 0 signalCurrent= 17 timeMesure= 0.0000S\n\r"
                          "\r\nErr= 0 Warn= 2 delay= 0.0250S Curgen= 0.0210A Curmeas= 0.0210A\r\n");
    });
}

TEST_F(rcd_ramp_test, the_record_holds_the_ramps_fields_at_their_offsets) {
    pages_run(*this, [] {
        clean_ramp();
        // Every byte is 0xEE, so a byte the fill does not write keeps that value and can be told
        // apart.
        memset(&mgr_record, 0xEE, sizeof mgr_record);
        p_state.res_volt.vpiq_noise_roddet = 0;
        p_state.UlCode = 2;
        p_state.setup_values.rcd_kind = 1;
        p_state.setup_values.rcd_type = 5;
        p_state.rcdb_board = 1;
        p_state.prm_rcd.iv_tempo_type_s = 30;
        p_state.msr_error = 1, p_state.msr_warning = 2, p_state.info_msg = 3, p_state.error_msg = 4;
        rcd_ramp_fill_record(&p_ctx);
        const uint8_t *rec = reinterpret_cast<const uint8_t *>(&mgr_record);
        // Test type 15 without an earth rod; the end of this test shows 16 with one.
        EXPECT_EQ(pages_record_at<int32_t>(96), 15);
        EXPECT_EQ(pages_record_at<int16_t>(100), 1);
        EXPECT_EQ(rec[104], 5);
        EXPECT_EQ(rec[105], 1);
        EXPECT_EQ(pages_record_at<int16_t>(118), 2);
        EXPECT_FLOAT_EQ(pages_record_at<float>(337), 0.03f) << "IΔn";
        EXPECT_EQ(rec[357], 30) << "the wait";
        EXPECT_EQ(pages_record_at<int16_t>(612), 0) << "live";
        EXPECT_EQ(p_state.msr_error | p_state.msr_warning, 0u);
        EXPECT_EQ(p_state.info_msg | p_state.error_msg, 0);
        // Offsets 102 and 132 keep 0xEE, so the ramp fill writes neither the multiplier nor the
        // limit mode.
        EXPECT_EQ(pages_record_at<int16_t>(102), (int16_t)0xEEEE)
            << "the multiplier is the trip-time test's";
        EXPECT_EQ(rec[132], 0xEE) << "and its limit mode";

        p_state.error_msg = 61;
        p_state.msr_warning = 0x40;
        mgr_r8c_put_u16(&p_state, R8C_MAX_VNPE, 321);
        result().tempo_type_s = 12;
        // Copies the ramp's result into the record: Ia at 388, Ta at 396, the wait at 432, the
        // VNPE register at 543, the measurement warning at 604 and the message at 610. Byte 614 is
        // not written.
        rcd_ramp_take_result(&p_state);
        EXPECT_FLOAT_EQ(pages_record_at<float>(388), 0.021f) << "Ia";
        EXPECT_FLOAT_EQ(pages_record_at<float>(396), 0.025f) << "Ta";
        EXPECT_EQ(rec[432], 12);
        // Low byte first: 321 is 0x41 at 543 and 0x01 at 544.
        EXPECT_EQ(rec[520 + 23] | rec[520 + 24] << 8, 321);
        EXPECT_EQ(pages_record_at<int32_t>(604), 0x40);
        EXPECT_EQ(pages_record_at<int16_t>(610), 61);
        EXPECT_EQ(rec[614], 0xEE) << "the mark is the judge's";

        p_state.res_volt.vpiq_noise_roddet = 1;
        rcd_ramp_fill_record(&p_ctx);
        EXPECT_EQ(pages_record_at<int32_t>(96), 16) << "with an earth rod";
    });
}

// Warning bit 0 or bit 2 clears bit 0 of the interrupt enable mask (249 becomes 248). Bit 2 alone
// sets R8C_DEUXFILS to 2, but with bit 0 also set (5) it stays 0. Bits 10 and 11 (0x0C00) change
// neither.
TEST_F(rcd_ramp_test, a_starting_test_sets_the_r8c_mode_by_the_terminals) {
    pages_run(*this, [] {
        struct { uint32_t warning; uint8_t mask; uint16_t two_wire; } cases[] = {
            {0, 249, 0}, {1, 248, 0}, {5, 248, 0}, {4, 248, 2}, {0x0C00, 249, 0}};
        for (auto &c : cases) {
            p_state.res_volt.warning = c.warning;
            rcd_r8c_test_mode(&p_ctx);
            EXPECT_EQ(p_state.r8c_regs[R8C_ENABLE_INTERRUPT], c.mask) << c.warning;
            EXPECT_EQ(mgr_r8c_u16(&p_state, R8C_DEUXFILS), c.two_wire) << c.warning;
        }
    });
}

}  // namespace
}  // namespace korvex
