// The loop and earth-by-loop results: Ik scaled to a nominal voltage, the verdicts by limit
// mode with their pass marks, alarm output and beeps, the messages of the error words, and
// the record of a test.
#include <cstring>
#include "gui/gui_screen.h"
#include "loop_verdict_test_util.h"
#include "measure/loop/loop_earth_result.h"
#include "measure/loop/loop_judge.h"
#include "measure/loop/loop_result.h"
#include "measure/loop/loop_screens.h"
#include "outside.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using loop_result_test = pages_fixture;

// A 230 V supply in range 1 and a resistive loop of z ohm with its prospective current.
res_loop loop_of(float z, float vln = 230) {
    // Value-initialized so every other field is zero; ik is vln / z, for example 230 / 0.5 = 460
    // A.
    res_loop r{};
    r.zlpe = r.rlpe = z;
    r.ik = vln / z;
    return r;
}

void limits(uint8_t loop_mode, float limit) {
    // The mode goes to bits 5-6 (mode 3 gives 0x60); every other bit is cleared, the earth mode
    // bit 7 included.
    p_state.limit_enable = (uint8_t)(loop_mode << 5);
    p_state.loop_alarm = limit;
}

// The high-current loop test's steps for the verdict table: the loop limit (limit_enable bits
// 5-6), the fill of a test of function 1.
const impedance_position LOOP_HIGH = {
    limits,
    [](gui_ctx *ctx) {
        p_state.prm_loop.iv_function = 1;
        loop_high_fill_record(ctx);
    },
    [](float z, float ik) {
        // The verdict table supplies its own Ik instead of vln / z, so an Ik limit can be met
        // exactly, such as 100 A at 2.3 ohm.
        res_loop r{};
        r.zlpe = r.rlpe = z;
        r.ik = ik;
        return r;
    },
    loop_high_compute,
};

TEST_F(loop_result_test, ik_follows_the_nominal_voltage_and_the_record_keeps_it) {
    pages_run(*this, [] {
        // Worked: 220 V over 0.5 ohm measures 440 A, and choice 2 in range 1 scales it to 440 *
        // 230 / 220 = 460; choice 1 gives 460 * 220 / 230 = 440; range 0 gives 120 / 1 * 127 / 120
        // = 127; choice 0 keeps the measured 460.
        struct { float vln, z; uint8_t range; uint16_t choice; const char *ik; float want; } cases[] = {
            {220, 0.5f, 1, 2, "   460", 460},  // 230 V nominal
            {230, 0.5f, 1, 1, "   440", 440},  // 220 V nominal
            {120, 1.0f, 0, 2, " 127.0", 127},  // 127 V nominal
            {230, 0.5f, 1, 0, "   460", 460},  // the measured voltage
        };
        for (auto &c : cases) {
            p_state.res_volt.vln_rms = c.vln;
            p_state.mains_range = c.range;
            p_state.iUref = c.choice;
            p_state.prm_loop.iv_function = 1;
            // No limit, so the verdict plays no part in this test.
            limits(0, 0);
            loop_high_fill_record(&p_ctx);
            pages_put_loop(loop_of(c.z, c.vln));
            loop_high_compute(&p_ctx);
            EXPECT_FLOAT_EQ(pages_loop_result().ik, c.want) << c.vln;
            // The row text is six characters wide, right-aligned; 460 and 440 show no decimal,
            // while 127 shows one.
            EXPECT_STREQ(loop_rows[ROW_IK].text, c.ik);
            loop_take_result(&p_ctx);
            EXPECT_FLOAT_EQ(pages_record_at<float>(380), c.want) << "the record keeps the scaled Ik";
        }
    });
}

TEST_F(loop_result_test, the_loop_verdict_follows_the_limit_mode) {
    // The shared verdict table, run through the high-current test's own limits, fill, reading and
    // compute.
    pages_run(*this, [] { loop_expect_verdicts(LOOP_HIGH); });
}

TEST_F(loop_result_test, a_current_limit_without_a_measured_supply_gives_no_verdict) {
    // The shared no-supply table, through the same steps.
    pages_run(*this, [] { loop_expect_no_verdict_without_supply(LOOP_HIGH); });
}

TEST_F(loop_result_test, the_rows_show_zs_rs_ls_and_readings_below_zero_raise_202) {
    pages_run(*this, [] {
        p_state.iUref = 0;
        p_state.prm_loop.iv_function = 0;
        limits(0, 0);
        loop_low_fill_record(&p_ctx);
        res_loop r{};
        r.zlpe = r.rlpe = 0.5f;
        // 0.00003 H is 0.03 mH, which rounds to "   0.0" in the mH row.
        r.llpe = 0.00003f;  // shown as 0
        r.ik = 460;
        pages_put_loop(r);
        loop_low_compute(&p_ctx);
        EXPECT_STREQ(loop_rows[ROW_ZS].text, "  0.50");
        EXPECT_STREQ(loop_rows[ROW_RS].text, "  0.50");
        EXPECT_STREQ(loop_rows[ROW_LS].text, "   0.0");
        EXPECT_STREQ(loop_rows[ROW_LS].unit, "mH");
        // A positive reading raises no info message; the zlpe of -0.05 below raises 202.
        EXPECT_EQ(p_state.info_msg, 0);
        r.zlpe = -0.05f;
        pages_put_loop(r);
        loop_low_compute(&p_ctx);
        EXPECT_EQ(p_state.info_msg, 202);
    });
}

TEST_F(loop_result_test, error_words_become_their_messages_or_the_error_page) {
    pages_run(*this, [] {
        // The same bit gives 112 on the high test and 111 on the low; with bits 2 and 3 both set
        // the low test still gives 111, so bit 2 is taken before bit 3. Bits 5 and 20 give no
        // message, and the error page opens instead.
        struct { bool low; uint32_t e; int16_t message; uint32_t shown; } cases[] = {
            {false, 1u << 2, 112, 0}, {true, 1u << 2, 111, 0}, {true, (1u << 2) | (1u << 3), 111, 0},
            {false, 1u << 1, 112, 0}, {false, 1u << 3, 128, 0}, {false, 1u << 10, 10, 0},
            {false, 1u << 12, 129, 0}, {false, (1u << 5) | (1u << 20), 0, 1u << 5},
        };
        for (auto &c : cases) {
            // Screen 0 first, so return_screen is seen only as the compute writes it.
            gui_switch_screen(&p_ctx, 0);
            p_state.prm_loop.iv_function = c.low ? 0 : 1;
            c.low ? loop_low_fill_record(&p_ctx) : loop_high_fill_record(&p_ctx);
            res_loop r = loop_of(1);
            r.error = (int32_t)c.e;
            // Warning 7 must reach msr_warning on the error page.
            r.warning = 7;
            pages_put_loop(r);
            c.low ? loop_low_compute(&p_ctx) : loop_high_compute(&p_ctx);
            EXPECT_EQ(p_state.error_msg, c.message) << c.e;
            // Every error row leaves pass_mark[0] at 255, unjudged.
            EXPECT_EQ(p_state.cur_record->pass_mark[0], 255);
            if (c.shown) {
                // Only the low ten bits are kept: bits 5 and 20 leave 1 << 5.
                EXPECT_EQ(p_state.msr_error, c.shown) << "E & 0x3FF";
                EXPECT_EQ(p_state.msr_warning, 7u);
                // The error page opens as an overlay that returns to the loop screen.
                EXPECT_EQ(p_ctx.return_screen, SCREEN_LOOP_MAIN);
                EXPECT_EQ(p_ctx.modal_mode, GUI_MODAL_OVERLAY);
            }
        }
    });
}

TEST_F(loop_result_test, a_low_current_test_fills_its_record) {
    pages_run(*this, [] {
        p_state.mains_range = 1;
        p_state.iUref = 2;
        p_state.UlCode = 1;
        p_state.loop_alarm = 1.5f;
        p_state.limit_enable = 1 << 5;
        p_state.loopcmp[0] = 0.1f;
        p_state.loopcmp[1] = 0.2f;
        p_state.loopcmp[2] = 0.3f;
        p_state.lead_enable = 1 << 4;
        p_state.prm_loop.iv_function = 0;
        p_state.prm_loop.iv_current = 12;
        p_state.res_volt.vln_rms = 230;
        p_state.r8c_regs[3] = 0x5A;
        p_state.error_msg = 9;
        loop_low_fill_record(&p_ctx);
        EXPECT_EQ(p_state.error_msg, 0) << "the fill clears the message words";
        // The label is set after the fill and read back at 612, so the result step keeps it.
        p_state.cur_record->label = -1;
        // The record's voltage block, read below at 150 + 39 for vln_rms.
        memcpy(&p_state.cur_record->voltages, &p_state.res_volt, sizeof p_state.res_volt);
        pages_put_loop(loop_of(1.2f));
        loop_low_compute(&p_ctx);
        loop_take_result(&p_ctx);

        const uint8_t *b = (const uint8_t *)p_state.cur_record;
        // Type 6 is the low-current test; the fills below give 5 for high current and 7 to 9 for
        // the earth tests.
        EXPECT_EQ(pages_record_at<int32_t>(96), 6);
        // 116 holds mains_range, 117 iUref, 118 UlCode and 120 loop_alarm, all from the values set
        // above.
        EXPECT_EQ(b[116], 1);
        EXPECT_EQ(b[117], 2);
        EXPECT_EQ(pages_record_at<int16_t>(118), 1);
        EXPECT_FLOAT_EQ(pages_record_at<float>(120), 1.5f);
        // Loop mode 1, taken from limit_enable bits 5-6 (1 << 5).
        EXPECT_EQ(b[124], 1);
        EXPECT_FLOAT_EQ(pages_record_at<float>(133), 0.1f);
        EXPECT_FLOAT_EQ(pages_record_at<float>(141), 0.3f);
        // The lead flag comes from lead_enable bit 4.
        EXPECT_EQ(b[145], 1);
        EXPECT_FLOAT_EQ(pages_record_at<float>(150 + 39), 230.0f) << "res_volt's vln_rms";
        EXPECT_EQ(pages_record_at<int16_t>(336), 0) << "iv_function";
        EXPECT_EQ(pages_record_at<int16_t>(338), 12) << "iv_current";
        EXPECT_FLOAT_EQ(pages_record_at<float>(380 + 20), 1.2f) << "res_loop's zlpe";
        // Byte 523 keeps the value put in r8c_regs[3].
        EXPECT_EQ(b[523], 0x5A);
        EXPECT_EQ(pages_record_at<int32_t>(600), 0);
        EXPECT_EQ(pages_record_at<int16_t>(610), 0);
        EXPECT_EQ(pages_record_at<int16_t>(612), -1);
        // 1.2 ohm against an impedance limit (mode 1) of 1.5 ohm passes, giving mark 0.
        EXPECT_EQ(b[614], 0) << "1.2 ohm passes 1.5 ohm";
    });
}

// The fills of the high-current loop test and the three earth tests over a record full of
// stale bytes: each its type, the loop or the earth limit with its mode, the leads, the
// supply's range and choice, the parameter block where the test keeps it, both pass marks of
// types 7 and 8 unjudged, the message words cleared.
TEST_F(loop_result_test, each_fill_prepares_its_record_type) {
    pages_run(*this, [] {
        p_state.mains_range = 1;
        p_state.iUref = 2;
        p_state.UlCode = 1;
        p_state.loop_alarm = 1.5f;
        p_state.loopZAseuil = 25;
        // 0x40 | 0x80: loop mode 2 in bits 5-6 and earth bit 7 set; with limit_enable2 at 0 the
        // earth mode is 1.
        p_state.limit_enable = (2 << 5) | (1 << 7);  // loop mode 2, earth mode 1
        p_state.limit_enable2 = 0;
        p_state.loopcmp[0] = 0.1f;
        p_state.loopcmp[1] = 0.2f;
        p_state.loopcmp[2] = 0.3f;
        p_state.lead_enable = 1 << 4;
        p_state.prm_loop.iv_current = 9;
        struct {
            void (*fill)(gui_ctx *);
            int16_t function;
            int32_t type;
            float limit;
            uint8_t mode, second_mark;
            bool parameters;
        } cases[] = {
            {loop_high_fill_record, 1, 5, 1.5f, 2, 0xAA, false},
            {loop_earth_uf_fill, 3, 7, 25, 1, 255, true},
            {loop_earth_ra_fill, 4, 8, 25, 1, 255, true},
            {loop_earth_sel_fill, 5, 9, 25, 1, 0xAA, true},
        };
        for (auto &c : cases) {
            // Stale 0xAA bytes show which bytes a fill writes: byte 615 stays 0xAA for types 5 and
            // 9 and becomes 255 for types 7 and 8.
            memset(p_state.cur_record, 0xAA, sizeof *p_state.cur_record);
            p_state.prm_loop.iv_function = c.function;
            // Nonzero message words, so the fill's clearing of them can be seen.
            p_state.msr_error = p_state.msr_warning = 5;
            p_state.info_msg = 202;
            p_state.error_msg = 112;
            c.fill(&p_ctx);
            const uint8_t *b = (const uint8_t *)p_state.cur_record;
            EXPECT_EQ(pages_record_at<int32_t>(96), c.type);
            EXPECT_EQ(b[116], 1) << c.type;
            EXPECT_EQ(b[117], 2) << c.type;
            EXPECT_EQ(pages_record_at<int16_t>(118), 1) << c.type;
            // The loop fill stores loop_alarm (1.5), and the earth fills store loopZAseuil (25).
            EXPECT_FLOAT_EQ(pages_record_at<float>(120), c.limit) << c.type;
            EXPECT_EQ(b[124], c.mode) << c.type;
            EXPECT_FLOAT_EQ(pages_record_at<float>(133), 0.1f) << c.type;
            EXPECT_FLOAT_EQ(pages_record_at<float>(137), 0.2f) << c.type;
            EXPECT_FLOAT_EQ(pages_record_at<float>(141), 0.3f) << c.type;
            EXPECT_EQ(b[145], 1) << c.type;
            // Only the earth fills are checked for the parameter block; the low-current test
            // showed it at 336.
            if (c.parameters) {
                EXPECT_EQ(pages_record_at<int16_t>(336), c.function)
                    << c.type << ": the parameter block";
                EXPECT_EQ(pages_record_at<int16_t>(338), 9) << c.type;
            }
            EXPECT_EQ(pages_record_at<int16_t>(612), 0) << c.type;
            EXPECT_EQ(b[614], 255) << c.type;
            EXPECT_EQ(b[615], c.second_mark) << c.type;
            EXPECT_EQ(p_state.msr_error, 0u) << c.type;
            EXPECT_EQ(p_state.msr_warning, 0u) << c.type;
            EXPECT_EQ(p_state.info_msg, 0) << c.type;
            EXPECT_EQ(p_state.error_msg, 0) << c.type;
        }
    });
}

TEST_F(loop_result_test, the_earth_pages_judge_their_resistance_or_current) {
    pages_run(*this, [] {
        struct {
            int32_t page;
            uint8_t mode;
            float limit, value;
            uint16_t choice;
            float vln;
            uint8_t mark;
        } cases[] = {
            {31, 1, 100, 100, 0, 230, 0},
            {31, 1, 100, 100.5f, 0, 230, 1},
            {31, 2, 100, 100.5f, 0, 230, 255},  // a current limit: RA stays unjudged
            {31, 0, 100, 100.5f, 0, 230, 0},
            {30, 2, 5, 4.9f, 0, 230, 1},        // Ik 4.9 A below 5 A
            {30, 2, 5, 5.0f, 0, 230, 0},
            {30, 1, 20, 20.5f, 0, 230, 1},      // ZA above the limit
            {30, 2, 5, 4.9f, 2, 0, 255},        // no supply to scale Ik to
            {104, 1, 30, 30.5f, 0, 230, 1},     // RAsel
            {104, 2, 5, 4.9f, 0, 230, 1},
            {104, 2, 5, 4.9f, 1, 0, 255},
        };
        for (auto &c : cases) {
            // The earth mode's bit 0 goes to bit 7 of limit_enable and its bit 1 to limit_enable2;
            // mode 2 gives 0 and 1.
            p_state.limit_enable = (uint8_t)((c.mode & 1) << 7);
            p_state.limit_enable2 = (uint8_t)(c.mode >> 1);
            p_state.loopZAseuil = c.limit;
            p_state.iUref = c.choice;
            p_state.mains_range = 1;
            p_state.res_volt.vln_rms = c.vln;
            res_loop r{};
            // Every field gets the same value, so each page reads its own quantity.
            r.ra = r.za = r.rasel = c.value;
            r.ik = c.value;
            pages_put_loop(r);
            if (c.page == 31) {
                loop_earth_ra_fill(&p_ctx);
                loop_earth_ra_compute(&p_ctx);
            } else if (c.page == 30) {
                loop_earth_uf_fill(&p_ctx);
                // The record's copy of the supply is set after the fill as well, so the UF compute
                // sees c.vln whichever copy it reads.
                p_state.cur_record->voltages.vln_rms = c.vln;
                loop_earth_uf_compute(&p_ctx);
            } else {
                loop_earth_sel_fill(&p_ctx);
                loop_earth_sel_compute(&p_ctx);
            }
            // Page 31 judges RA against a resistance limit (100 passes, 100.5 fails) and leaves it
            // unjudged under a current limit; pages 30 and 104 fail an Ik below 5 A, and with no
            // supply (vln 0 and a nominal choice) they give 255.
            EXPECT_EQ(p_state.cur_record->pass_mark[0], c.mark)
                << c.page << " mode " << (int)c.mode << " " << c.value;
            // The record stores the combined earth mode, 0 to 3.
            EXPECT_EQ(p_state.cur_record->limit_on, c.mode);
        }
    });
}

TEST_F(loop_result_test, earth_error_words_follow_each_pages_table) {
    pages_run(*this, [] {
        // The same bit gives different messages by page: bit 1 gives 123 on RA, bit 2 gives
        // nothing on RA but 122 on 104, bit 3 gives 128 on UF but nothing on 104, and bit 4 gives
        // 113 on 104.
        struct { int32_t page; uint32_t e; int16_t message; } cases[] = {
            {31, 1u << 1, 123}, {30, (1u << 2) | (1u << 3), 122}, {30, 1u << 3, 128},
            {30, 1u << 10, 10}, {30, 1u << 12, 129}, {104, 1u << 2, 122}, {104, 1u << 4, 113},
            {31, 1u << 2, 0}, {104, 1u << 3, 0}};
        for (auto &c : cases) {
            gui_switch_screen(&p_ctx, 0);
            res_loop r{};
            r.error = (int32_t)c.e;
            pages_put_loop(r);
            if (c.page == 31) {
                loop_earth_ra_fill(&p_ctx);
                loop_earth_ra_compute(&p_ctx);
            } else if (c.page == 30) {
                loop_earth_uf_fill(&p_ctx);
                loop_earth_uf_compute(&p_ctx);
            } else {
                loop_earth_sel_fill(&p_ctx);
                loop_earth_sel_compute(&p_ctx);
            }
            EXPECT_EQ(p_state.error_msg, c.message) << c.page << " " << c.e;
            if (!c.message) {
                // With no message, the compute sends the error page back to the earth screen.
                EXPECT_EQ(p_ctx.return_screen, SCREEN_EARTH_MAIN);
            }
        }
    });
}

TEST(loop_earth, clamp_kinds_give_their_codes) {
    // Kinds 2, 3 and 4 give 1, 2 and 3, kinds 5 and 6 give 1, and kinds 0, 1, 7 and 8 give 0.
    const int16_t want[] = {0, 0, 1, 2, 3, 1, 1, 0, 0};
    for (uint8_t k = 0; k < 9; k++)
        EXPECT_EQ(loop_earth_clamp_code(k), want[k]) << (int)k;
}

}  // namespace
}  // namespace korvex

namespace korvex {
namespace {

// The monitor of screen 21 with an earth rod: the first two updates stay, the third opens 20.
TEST_F(loop_result_test, an_earth_rod_turns_the_loop_screen_into_the_earth_screen_at_the_third_update) {
    pages_run(*this, [] {
        // A healthy 230 V, 50 Hz supply while monitoring, so the loop screen opens.
        p_state.res_volt.vlpe_rms = p_state.res_volt.vln_rms = 230;
        p_state.res_volt.freq = 50;
        p_state.seq_state = seq::monitoring;
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_MAIN), 0);
        // The rod flag is raised only after the screen has opened.
        p_state.res_volt.vpiq_noise_roddet = 1;
        for (int update = 1; update <= 3; update++) {
            // Checked before each update, so the screen is still the loop screen after two
            // updates, and the switch comes at the third.
            EXPECT_EQ(gui_state.screen, SCREEN_LOOP_MAIN) << "before update " << update;
            loop_voltage_monitor(MONITOR_UPDATE, &p_ctx);
        }
        EXPECT_EQ(gui_state.screen, SCREEN_EARTH_MAIN);
        EXPECT_EQ(p_state.restart_monitor, 0) << "screen 20 restarted monitoring as it opened";
        // Three more updates on the earth screen keep it while the rod stays.
        for (int update = 1; update <= 3; update++)
            loop_earth_monitor(MONITOR_UPDATE, &p_ctx);
        EXPECT_EQ(gui_state.screen, SCREEN_EARTH_MAIN) << "the rod is still there";
        p_state.res_volt.vpiq_noise_roddet = 0;
        // One update without the rod is enough to return, unlike the three needed to leave.
        loop_earth_monitor(MONITOR_UPDATE, &p_ctx);
        EXPECT_EQ(gui_state.screen, SCREEN_LOOP_MAIN) << "and back when it goes";
    });
}

// The text of a label of the loop screen.
const char *label_text(int32_t id) {
    // Scans the loop screen's widgets for a label with this id; with none, it returns "", so a
    // wrong id fails the STREQ without crashing.
    for (uint32_t i = 0; i < LOOP_MAIN_COUNT; i++)
        if (loop_main_list[i]->id == id && loop_main_list[i]->type == gui_widget_type::label)
            return ((const gui_label *)loop_main_list[i])->text;
    return "";
}

// The monitor's rows: reversal swaps L-PE and N-PE, a flagged terminal shows the unusable
// form, a DC mean above 1.5 V is shown with its sign.
TEST_F(loop_result_test, the_monitor_rows_follow_reversal_flags_and_dc) {
    pages_run(*this, [] {
        ASSERT_EQ(gui_switch_screen(&p_ctx, SCREEN_LOOP_MAIN), 0);
        struct {
            int32_t warning;
            float lpe, npe, ln, ln_mean;
            uint16_t code;
            const char *lpe_text, *npe_text, *ln_text;
        } cases[] = {
            {0, 230, 0.3f, 230, 0, VOLT_CODE_AC, " 230.0", "   0.0", " 230.0"},
            {1, 0.3f, 229, 229, 0, VOLT_CODE_AC, " 229.0", "   0.0", " 229.0"},
            {0x2, 0, 0, 0, 0, VOLT_CODE_AC, " @@X@@", "   0.0", " @@X@@"},
            {0, 1.2f, 0, 12, 12, VOLT_CODE_DC, "   1.2", "   0.0", "  12.0"},
            {1, 0, 12, 12, 12, VOLT_CODE_DC, "  12.0", "   0.0", " -12.0"},
        };
        for (auto &c : cases) {
            res_volt &v = p_state.res_volt;
            // Cleared first, so fields from the previous case do not leak into this one.
            memset(&v, 0, sizeof v);
            v.warning = c.warning;
            v.vlpe_rms = c.lpe;
            v.vnpe_rms = c.npe;
            v.vln_rms = c.ln;
            // In the DC cases each mean equals its RMS.
            v.vlpe_moy = c.code == VOLT_CODE_DC ? c.lpe : 0;
            v.vnpe_moy = c.code == VOLT_CODE_DC ? c.npe : 0;
            v.vln_moy = c.ln_mean;
            // All three channels get the same AC or DC code.
            v.vlpe_acdc = v.vnpe_acdc = v.vln_acdc = c.code;
            loop_voltage_monitor(MONITOR_UPDATE, &p_ctx);
            // With warning 1, L-PE shows the N-PE reading (229) and N-PE shows 0.0; in DC with the
            // reversal, L-N shows -12.0, while without it 12.0 has no sign.
            EXPECT_STREQ(label_text(210), c.lpe_text) << c.warning;
            EXPECT_STREQ(label_text(211), c.npe_text) << c.warning;
            EXPECT_STREQ(label_text(212), c.ln_text) << c.warning;
        }
    });
}

}  // namespace
}  // namespace korvex
