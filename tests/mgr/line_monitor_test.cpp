// The line position's terminal-voltage monitor: rows by reversal, flags and DC, the L/N code
// sent once per change, the record twin, and the board supervisor's mode of a line test.
#include <cstring>
#include "gui/gui_screen.h"
#include "measure/line/line_monitor.h"
#include "measure/loop/loop_result.h"
#include "measure/loop/loop_screens.h"
#include "mgr/mgr_r8c.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using line_monitor_test = pages_fixture;

// The text of a label of the main screens' widget list (the line screens share its rows).
const char *label_text(int32_t id) {
    // Searches only labels with that id; an id not found gives an empty string, so a wrong id
    // fails the string checks rather than reading a null pointer.
    for (uint32_t i = 0; i < LOOP_MAIN_COUNT; i++)
        if (loop_main_list[i]->id == id && loop_main_list[i]->type == gui_widget_type::label)
            return ((const gui_label *)loop_main_list[i])->text;
    return "";
}

// Zeroes the block, then writes the warning and the three RMS values; the L-PE and N-PE means are
// filled only for DC, the L-N mean always, and all three AC/DC codes get the same code.
void voltages(res_volt &v, int32_t warning, float lpe, float npe, float ln, float ln_mean,
              uint16_t code) {
    memset(&v, 0, sizeof v);
    v.warning = warning;
    v.vlpe_rms = lpe;
    v.vnpe_rms = npe;
    v.vln_rms = ln;
    v.vlpe_moy = code == VOLT_CODE_DC ? lpe : 0;
    v.vnpe_moy = code == VOLT_CODE_DC ? npe : 0;
    v.vln_moy = ln_mean;
    v.vlpe_acdc = v.vnpe_acdc = v.vln_acdc = code;
}

struct row_case {
    int32_t warning;
    float lpe, npe, ln, ln_mean;
    uint16_t code;
    const char *lpe_text, *ln_text, *npe_text;
};
// Warning bit 0 swaps L and N, so 0.3 V L-PE and 229 V N-PE show 229 V on the L row. Bits 0x2 and
// 0x8 replace the L and PE rows with the flag text. DC rows show RMS, and a reversed DC line shows
// its L-N value negative.
const row_case row_cases[] = {
    {0, 230, 0.3f, 230, 0, VOLT_CODE_AC, " 230.0", " 230.0", "   0.0"},
    {1, 0.3f, 229, 229, 0, VOLT_CODE_AC, " 229.0", " 229.0", "   0.0"},  // reversed
    {0x2, 0, 0, 0, 0, VOLT_CODE_AC, " @@X@@", " @@X@@", "   0.0"},       // L flagged
    {0x8, 230, 0, 230, 0, VOLT_CODE_AC, " @@X@@", " 230.0", " @@X@@"},   // PE flagged
    {0, 1.5f, 0.99f, 12, 12, VOLT_CODE_DC, "   1.5", "  12.0", "   0.0"},  // 1.5 V DC: RMS
    {1, 0, 12, 12, 12, VOLT_CODE_DC, "  12.0", " -12.0", "   0.0"},
};

TEST_F(line_monitor_test, the_rows_follow_reversal_flags_and_dc) {
    pages_run(*this, [] {
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_MAIN), 0);
        // Reset first so the rows start from no earlier voltages.
        line_voltage_monitor(MONITOR_RESET, &p_ctx);
        for (auto &c : row_cases) {
            voltages(p_state.res_volt, c.warning, c.lpe, c.npe, c.ln, c.ln_mean, c.code);
            line_voltage_monitor(MONITOR_UPDATE, &p_ctx);
            EXPECT_STREQ(label_text(210), c.lpe_text) << c.warning;
            EXPECT_STREQ(label_text(211), c.ln_text) << c.warning;
            EXPECT_STREQ(label_text(212), c.npe_text) << c.warning;
        }
        // the record's twin shows its own stored block
        for (auto &c : row_cases) {
            voltages(p_state.cur_record->voltages, c.warning, c.lpe, c.npe, c.ln, c.ln_mean,
                     c.code);
            // The live block is cleared so the rows can only come from the record's stored
            // voltages.
            memset(&p_state.res_volt, 0, sizeof p_state.res_volt);
            line_record_voltages(&p_ctx);
            EXPECT_STREQ(label_text(210), c.lpe_text) << c.warning;
            EXPECT_STREQ(label_text(211), c.ln_text) << c.warning;
            EXPECT_STREQ(label_text(212), c.npe_text) << c.warning;
        }
    });
}

TEST_F(line_monitor_test, the_ln_code_is_sent_once_per_change) {
    pages_run(*this, [] {
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_MAIN), 0);
        line_voltage_monitor(MONITOR_RESET, &p_ctx);
        // The code is bit 0, the reversal, plus 2 for a two-wire line, which both plug bits 0xC00
        // or the PE flag 0x8 make. 0x8 gives 2 like the case before it, so nothing is sent; 0x9
        // adds the reversal and gives 3.
        struct { int32_t warning; int16_t code; bool sent; } cases[] = {
            {0, 0, true},             // the first after a reset is always sent
            {0, 0, false},
            {1, 1, true},             // reversed
            {1, 1, false},
            {0xC01, 3, true},         // both plug bits: two-wire
            {1 << 10 | 1 << 11, 2, true},
            {0x8, 2, false},          // PE flagged: two-wire too
            {0x9, 3, true},
        };
        for (auto &c : cases) {
            voltages(p_state.res_volt, c.warning, 230, 0, 230, 0, VOLT_CODE_AC);
            // Cleared before each update, so 193 appears only when this update sent the code.
            p_state.r8c_regs[R8C_ENABLE_INTERRUPT] = 0;
            line_voltage_monitor(MONITOR_UPDATE, &p_ctx);
            EXPECT_EQ(p_state.invert_ln_sent, c.code) << c.warning;
            EXPECT_EQ(p_state.r8c_regs[R8C_ENABLE_INTERRUPT], c.sent ? 193 : 0) << c.warning;
        }
        line_voltage_monitor(MONITOR_RESET, &p_ctx);
        // The reset puts invert_ln_sent back to -2, unlike every code the cases produce, so the
        // next code is sent again, and it blanks the rows.
        EXPECT_EQ(p_state.invert_ln_sent, -2);
        EXPECT_STREQ(label_text(210), " ---.-");
    });
}

TEST_F(line_monitor_test, a_voltage_error_opens_the_error_page_instead_of_the_rows) {
    pages_run(*this, [] {
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_MAIN), 0);
        line_voltage_monitor(MONITOR_RESET, &p_ctx);
        // A voltage error takes the error path: msr_error and msr_warning take the block's code
        // and warning, info_msg is cleared, nothing goes to the board and the L row does not show
        // the 230 V.
        voltages(p_state.res_volt, 0x40, 230, 0, 230, 0, VOLT_CODE_AC);
        p_state.res_volt.error = 5;
        p_state.info_msg = 9;
        line_voltage_monitor(MONITOR_UPDATE, &p_ctx);
        EXPECT_EQ(p_state.msr_error, 5u);
        EXPECT_EQ(p_state.msr_warning, 0x40u);
        EXPECT_EQ(p_state.info_msg, 0);
        EXPECT_EQ(p_state.invert_ln_sent, -2) << "nothing sent";
        EXPECT_STRNE(label_text(210), " 230.0");
    });
}

TEST_F(line_monitor_test, a_flagged_pe_makes_the_line_test_two_wire) {
    pages_run(*this, [] {
        // Only the PE flag 0x8 makes the line test two-wire, mask 241 instead of 240 and the
        // two-wire register 1; the plug bits 0xC00, which make the L/N code two-wire, do not.
        struct { int32_t warning; uint8_t mask; uint16_t two_wire; } cases[] = {
            {0, 240, 0}, {0x8, 241, 1}, {0x2, 240, 0}, {0xC00, 240, 0}};
        for (auto &c : cases) {
            p_state.res_volt.warning = c.warning;
            line_r8c_test_mode(&p_ctx);
            EXPECT_EQ(p_state.r8c_regs[R8C_ENABLE_INTERRUPT], c.mask) << c.warning;
            EXPECT_EQ(mgr_r8c_u16(&p_state, R8C_DEUXFILS), c.two_wire) << c.warning;
        }
    });
}

}  // namespace
}  // namespace korvex
