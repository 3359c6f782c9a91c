// The power position: the frequency check, TEST and the waveform key on the main screen, the
// result page's power factor and judging (values that are not numbers included), the record
// types, the waveform page's points, offsets and rescaling with its dropped pairs, curves that
// stay inside their frame, and the record views.
#include <cmath>
#include <cstring>
#include <limits>
#include "gui/gui_screen.h"
#include "measure/clamp/clamp.h"
#include "measure/power/power.h"
#include "mgr/mgr_r8c.h"
#include "pages_test_util.h"
#include "storage/records/test_record.h"

namespace korvex {
namespace {

using power_test = pages_fixture;

// A quiet NaN goes in wherever a value must be read as not a number: the tests expect it to behave
// like an out-of-range low value or to print as dashes, never to pass.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Stands both for the state's mem_fd and for bit 40 of the working mask; the mask is built from
// 1ull because bit 40 does not fit in a 32-bit int.
constexpr int MEM_FD = 40;
// Pixel checks compare against this value to tell a column left blank from one a curve was drawn
// in.
constexpr uint32_t WHITE = 0xFFFFFF;

// Puts the state in the measuring sequence with status 1 and the MEM_FD bit set in the working
// mask; the result and waveform pages are exercised from this state.
void measuring() {
    p_state.seq_state = seq::measuring;
    p_state.res_msrd.msr_status = 1;
    p_state.mem_fd = MEM_FD;
    p_ctx.working = 1ull << MEM_FD;
}

// Calls the current screen's handler directly with a descriptor event and no key, as if a data
// block had come in.
void event() { gui_screen_table[gui_state.screen].handler(&p_ctx, GUI_NO_KEY, 0, GUI_EV_FD, 0); }
void key(uint8_t kb) { gui_dispatch(&p_ctx, kb, GUI_EV_RELEASE, 3); }
// Unlike key(), which passes a KB_ code through gui_dispatch, this hands a GUI_KEY_ code straight
// to the current screen's handler.
void handler_key(int32_t code) {
    gui_screen_table[gui_state.screen].handler(&p_ctx, code, 0, GUI_EV_RELEASE, 3);
}

// Linear search for a label with the id; widgets of other types with the same id are skipped, and
// a miss returns "" so string checks fail rather than read through a null pointer.
const char *label(gui_widget *const *list, uint32_t count, int32_t id) {
    for (uint32_t i = 0; i < count; i++)
        if (list[i]->id == id && list[i]->type == gui_widget_type::label)
            return ((const gui_label *)list[i])->text;
    return "";
}
// Always searches power_result_list, whichever screen is current, so the result page and the
// record view are read through the same list.
const char *result_label(int32_t id) { return label(power_result_list, POWER_RESULT_COUNT, id); }

// Only voltage, current, power factor, mean power and frequency are set; the rest of the block
// stays zero, and the frequency defaults to 50 Hz.
res_watt watt(float u, float i, float pf, float p, float hz = 50) {
    res_watt w{};
    w.vlpe_rms = u, w.i_rms = i, w.cos_phi = pf, w.pwr_moy = p, w.freq = hz;
    return w;
}

// The block is copied byte for byte into the raw result buffer and FRESH_WATT is set before the
// event, so the handler finds the data marked fresh when it runs.
void arrive(const res_watt &w) {
    memcpy(p_state.result, &w, sizeof w);
    p_state.data_fresh |= FRESH_WATT;
    event();
}

// The clamp register is written before the page opens, and two blocks are fed afterwards, so the
// next arrive() is the first block the page shows.
void open_result(uint8_t clamp) {
    p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = clamp;
    gui_switch_screen(&p_ctx, POWER_SCREEN_RESULT);
    measuring();
    for (int i = 0; i < 2; i++)  // the first two blocks are not shown
        arrive(watt(230, 5, 0.9f, 1035));
}

// data_fresh is assigned rather than or-ed, so any fresh flags left over from an earlier case are
// cleared; L-N and L-PE both carry uln, and all three channels are marked AC.
void monitoring(float uln, float hz, int32_t warning = 0) {
    res_volt &v = p_state.res_volt;
    v = res_volt{};
    v.vln_rms = v.vlpe_rms = uln, v.freq = hz, v.warning = warning;
    v.vln_acdc = v.vlpe_acdc = v.vnpe_acdc = VOLT_CODE_AC;
    p_state.seq_state = seq::monitoring;
    p_state.data_fresh = FRESH_VOLT_SHOWN;
}

// The bounds are inclusive and form two bands, 15.8 to 17.5 Hz and 44.95 to 65.05 Hz; 30 Hz
// between the bands is reported as high, while 0 Hz and NaN are reported as low.
TEST(power_freq, the_frequency_check_passes_its_bounds_themselves) {
    struct { float hz; int16_t code; } cases[] = {
        {15.8f, 0}, {17.5f, 0}, {44.95f, 0}, {65.05f, 0}, {50, 0}, {16.7f, 0},
        {44.9f, POWER_MSG_FREQ_HIGH}, {15.79f, POWER_MSG_FREQ_LOW}, {65.1f, POWER_MSG_FREQ_HIGH},
        {30, POWER_MSG_FREQ_HIGH}, {0, POWER_MSG_FREQ_LOW}, {NaN, POWER_MSG_FREQ_LOW},
    };
    for (auto &c : cases)
        EXPECT_EQ(power_freq_check(c.hz), c.code) << c.hz;
}

// With a clamp code of 1, TEST fails on NO_CLAMP but the waveform still opens; at 5 Hz with clamp
// code 2, the clamp message is the one reported, not the frequency one.
TEST_F(power_test, test_and_the_waveform_key_check_the_voltages_the_clamp_and_the_frequency) {
    pages_run(*this, [] {
        struct { bool wave; int32_t warning; float u, hz; uint8_t clamp; int32_t screen; int16_t msg; } cases[] = {
            {false, 0, 230, 50, 3, POWER_SCREEN_RESULT, 0},
            {false, 0, 10, 50, 3, POWER_SCREEN_RESULT, 0},
            {false, 0, 550, 50, 3, POWER_SCREEN_RESULT, 0},
            {false, 0x4, 230, 50, 3, GUI_SCREEN_ERROR, POWER_MSG_N},
            {false, 0x2, 230, 50, 3, GUI_SCREEN_ERROR, POWER_MSG_L},
            {false, 0, 550.1f, 50, 3, GUI_SCREEN_ERROR, POWER_MSG_U_HIGH},
            {false, 0, 9.9f, 50, 3, GUI_SCREEN_ERROR, POWER_MSG_U_LOW},
            {false, 0, NaN, 50, 3, GUI_SCREEN_ERROR, POWER_MSG_U_LOW},
            {false, 0, 230, 50, 1, GUI_SCREEN_ERROR, POWER_MSG_NO_CLAMP},
            {false, 0, 230, 50, 0, GUI_SCREEN_ERROR, POWER_MSG_CLAMP},
            {false, 0, 230, 30, 3, GUI_SCREEN_ERROR, POWER_MSG_FREQ_HIGH},
            {true, 0, 230, 50, 3, POWER_SCREEN_WAVE, 0},
            {true, 0, 230, 50, 1, POWER_SCREEN_WAVE, 0},
            {true, 0, 230, 5, 3, GUI_SCREEN_ERROR, POWER_MSG_WAVE_FREQ},
            {true, 0, 230, 5, 2, GUI_SCREEN_ERROR, POWER_MSG_CLAMP},  // 71 overrides 70
        };
        // Each case starts again from the main screen with the error and the trace flag cleared,
        // so nothing left by the previous case is counted.
        for (auto &c : cases) {
            gui_switch_screen(&p_ctx, POWER_SCREEN_MAIN);
            monitoring(c.u, c.hz, c.warning);
            p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = c.clamp;
            p_state.error_msg = 0;
            p_state.prm_acq.iv_trace_out = 0;
            if (c.wave)
                handler_key(GUI_KEY_SOFT1 + 1);
            else
                key(KB_TEST);
            EXPECT_EQ(gui_state.screen, c.screen) << c.u << " V " << c.hz << " Hz kind " << (int)c.clamp;
            EXPECT_EQ(p_state.error_msg, c.msg) << c.u << " V " << c.hz << " Hz kind " << (int)c.clamp;
            // The trace flag is set only when the waveform page actually opened with no message.
            EXPECT_EQ(p_state.prm_acq.iv_trace_out, c.wave && !c.msg ? 1 : 0);
        }
    });
}

TEST_F(power_test, the_result_page_clamps_the_power_factor_and_judges_u_and_i) {
    pages_run(*this, [] {
        // Values within 0.05 of ±1 are shown as ±1.00 (1.03 shows 1.00), 1.06 is shown as it is,
        // 0.005 rounds to 0.00, and NaN shows dashes.
        struct { float pf; const char *text; } pfs[] = {
            {1.03f, "  1.00"}, {-1.04f, " -1.00"}, {1.06f, "  1.06"}, {0.005f, "  0.00"},
            {0.9f, "  0.90"}, {NaN, " ---.-"},
        };
        open_result(3);
        for (auto &c : pfs) {
            arrive(watt(230, 5, c.pf, 1000));
            EXPECT_STREQ(result_label(POWER_PF_TEXT), c.text) << c.pf;
        }
        // Accepted current runs from 0.1 to 210 A inclusive; a message keeps the page open and is
        // written both to the state and to the current record.
        struct { float u, i, hz; uint8_t clamp; int16_t msg; int32_t screen; } cases[] = {
            {230, 0.1f, 50, 3, 0, POWER_SCREEN_RESULT},
            {230, 210, 50, 3, 0, POWER_SCREEN_RESULT},
            {230, 210.1f, 50, 3, POWER_MSG_I_HIGH, POWER_SCREEN_RESULT},
            {230, 0.09f, 50, 3, POWER_MSG_I_LOW, POWER_SCREEN_RESULT},
            {9.9f, 5, 50, 3, POWER_MSG_U_LOW, POWER_SCREEN_RESULT},
            {550.1f, 5, 50, 3, POWER_MSG_U_HIGH, POWER_SCREEN_RESULT},
            {NaN, 5, 50, 3, POWER_MSG_U_LOW, POWER_SCREEN_RESULT},
            {230, NaN, 50, 3, POWER_MSG_I_LOW, POWER_SCREEN_RESULT},
            {230, 5, NaN, 3, POWER_MSG_FREQ_LOW, POWER_SCREEN_RESULT},
            {230, 5, 70, 3, POWER_MSG_FREQ_HIGH, POWER_SCREEN_RESULT},
            {230, 250, 50, 2, 0, POWER_SCREEN_MAIN},  // the clamp changed: back to 55
        };
        for (auto &c : cases) {
            open_result(c.clamp);
            arrive(watt(c.u, c.i, 0.9f, 1000, c.hz));
            EXPECT_EQ(gui_state.screen, c.screen) << c.u << " V " << c.i << " A";
            // The message is only checked in cases where the page stayed open.
            if (c.screen == POWER_SCREEN_RESULT) {
                EXPECT_EQ(p_state.error_msg, c.msg) << c.u << " V " << c.i << " A " << c.hz;
                EXPECT_EQ(p_state.cur_record->error_message, c.msg);
            }
        }
    });
}

TEST_F(power_test, the_first_two_blocks_are_not_shown_and_every_block_fills_the_record) {
    pages_run(*this, [] {
        for (uint8_t triphase : {0, 1}) {
            p_state.prm_acq.iv_triphase = triphase;
            p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = 3;
            gui_switch_screen(&p_ctx, POWER_SCREEN_RESULT);
            measuring();
            for (int i = 0; i < 2; i++) {
                arrive(watt(230, 5, 0.9f, 1035));
                // Label 211 keeps showing dashes through both hidden blocks and only shows 230.0
                // once the third block arrives.
                EXPECT_STREQ(result_label(211), " ---.-") << i;
            }
            res_watt w = watt(230, 5, 0.9f, 1035);
            arrive(w);
            EXPECT_STREQ(result_label(211), " 230.0");
            test_record *r = p_state.cur_record;
            EXPECT_EQ(r->test_type, triphase ? POWER_TYPE_THREE : POWER_TYPE_SINGLE);
            EXPECT_EQ(r->label, -1);
            EXPECT_EQ(r->pass_mark[0], MARK_PASS);
            EXPECT_EQ(r->pass_mark[1], MARK_NOT_JUDGED);
            // The record's parameters are a byte image of prm_acq, so a field is read at its
            // offsetof position.
            EXPECT_EQ(r->parameters[offsetof(prm_acq, iv_function)], POWER_FUNCTION_MEASURE);
            EXPECT_EQ(r->parameters[offsetof(prm_acq, iv_trace_out)], 0);
            // The whole result block is stored unchanged in the record.
            EXPECT_EQ(memcmp(r->results, &w, sizeof w), 0);
            EXPECT_EQ(r->r8c_registers[R8C_MSR_INFO_CLAMP], 3);
        }
    });
}

// Every voltage sample gets the same value and the current samples come from the array; casting
// int8 to uint8 keeps the two's-complement byte. Each peak is set to 1.41 times its rms, and all
// three fresh flags are raised before the event.
void curve_pair(int8_t u_sample, const int8_t *i_samples, float urms = 230, float irms = 5) {
    for (int k = 0; k < CURVE_SAMPLES; k++) {
        p_state.res_curvl.y[k] = (uint8_t)u_sample;
        p_state.res_curvn.y[k] = (uint8_t)i_samples[k];
    }
    p_state.res_curvl.v_rms = urms, p_state.res_curvl.v_max = urms * 1.41f;
    p_state.res_curvn.v_rms = irms, p_state.res_curvn.v_max = irms * 1.41f;
    p_state.data_fresh |= FRESH_CURVL | FRESH_CURVN | FRESH_WATT;
    event();
}

// Kinds 2 and 5 map to 2, kinds 3 and 6 to 3, and kind 4 to 1; any other kind, including 0 and
// 255, maps to 2. The result also overwrites iv_clamp, which is why it is preset to 99.
TEST(power_clamp, the_ratio_code_follows_the_clamp_kind_and_any_other_kind_takes_2) {
    struct { uint8_t kind, code; } cases[] = {{2, 2}, {5, 2}, {3, 3}, {6, 3}, {4, 1},
                                              {0, 2}, {1, 2}, {7, 2}, {255, 2}};
    mgr_state s{};
    for (auto &c : cases) {
        s.r8c_regs[R8C_MSR_INFO_CLAMP] = c.kind;
        s.prm_acq.iv_clamp = 99;
        EXPECT_EQ(clamp_range(&s), c.code) << (int)c.kind;
        EXPECT_EQ(s.prm_acq.iv_clamp, c.code) << (int)c.kind;
    }
}

TEST(power_wave, voltage_points_current_offsets_and_rescaling) {
    // These pairs match sample × 3 / 4 truncated toward zero: 127 gives 95.25 and is drawn at 95,
    // while -1 gives -0.75 and is drawn at 0.
    struct { int8_t s; int32_t point; } points[] = {{127, 95}, {-128, -96}, {-1, 0}, {64, 48}};
    for (auto &c : points)
        EXPECT_EQ(power_wave_point(c.s), c.point) << (int)c.s;
    // samples with mean 10.4 take the offset 10 and with mean -10.6 the offset -10: the point 64
    // away from the offset is drawn at 48 (47 from any other offset)
    struct { int8_t low, high; int high_count; int8_t marked; int32_t point; } means[] = {
        {10, 11, 38, 74, 48}, {-10, -11, 90, -74, -48}};
    for (auto &c : means) {
        uint8_t s[CURVE_SAMPLES];
        for (int k = 0; k < CURVE_SAMPLES; k++)
            s[k] = (uint8_t)(k < c.high_count ? c.high : c.low);
        // The marked sample replaces the last sample, so it is also counted in the mean the offset
        // comes from.
        s[CURVE_SAMPLES - 1] = (uint8_t)c.marked;
        int32_t out[CURVE_SAMPLES];
        power_current_curve(s, out);
        EXPECT_EQ(out[CURVE_SAMPLES - 1], c.point) << (int)c.marked;
    }
    // 80 above the offset: 60, not rescaled; 200 above: 150, rescaled so that it is 96
    struct { int8_t base, peak; int32_t peak_point, base_point; } spans[] = {
        {0, 80, 60, 0}, {-73, 127, 96, 0}};
    for (auto &c : spans) {
        uint8_t s[CURVE_SAMPLES];
        for (int k = 0; k < CURVE_SAMPLES; k++)
            s[k] = (uint8_t)(k == 7 ? c.peak : c.base);
        int32_t out[CURVE_SAMPLES];
        power_current_curve(s, out);
        EXPECT_EQ(out[7], c.peak_point) << (int)c.peak;
        EXPECT_EQ(out[0], c.base_point) << (int)c.peak;
    }
}

TEST_F(power_test, the_waveform_page_drops_three_pairs_and_keeps_its_curves_inside_the_frame) {
    pages_run(*this, [] {
        int8_t current[CURVE_SAMPLES];
        for (int k = 0; k < CURVE_SAMPLES; k++)
            current[k] = (int8_t)(k < 128 ? 60 : -60);
        p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = 3;
        gui_switch_screen(&p_ctx, POWER_SCREEN_WAVE);
        measuring();
        // points far outside the frame draw nothing, not even the join from a point inside
        for (int k = 0; k < CURVE_SAMPLES; k++)
            power_curve[0][k] = k < 50 ? 0 : 0x01010101;
        gui_repaint_screen(&p_ctx);
        EXPECT_NE(pages_pixel(61 + 49, 120), WHITE);
        for (int y : {30, 60, 100})
            EXPECT_EQ(pages_pixel(61 + 50, y), WHITE) << y;
        EXPECT_EQ(pages_pixel(61 + 100, 120 - 50), WHITE);
        // After this call, the next three pairs leave curve 0 exactly as it was preset.
        power_wave_compute(1, &p_ctx);
        for (int i = 0; i < 3; i++) {
            curve_pair(64, current);
            EXPECT_EQ(power_curve[0][0], 0x01010101) << "pair " << i << " is dropped";
        }
        curve_pair(64, current);
        // A voltage sample of 64 is drawn at 48, the same point power_wave_point gives.
        EXPECT_EQ(power_curve[0][0], 48);
        EXPECT_EQ(power_curve[1][0], 45);  // 96 * 60 / 128
        EXPECT_EQ(power_curve[2][0], 46);
        EXPECT_EQ(power_curve[3][200], -46);
        EXPECT_EQ(std::string(power_wave_text[0]), "Urms= 230.0 V");
        // Column 10 is drawn at height 48, while height 60 in the same column stays blank.
        EXPECT_NE(pages_pixel(61 + 10, 120 - 48), WHITE);
        EXPECT_EQ(pages_pixel(61 + 10, 120 - 60), WHITE);
        // a voltage out of range freezes the voltage curve and keeps the current's
        curve_pair(100, current, 5);
        EXPECT_EQ(p_state.error_msg, POWER_MSG_U_LOW);
        EXPECT_EQ(power_curve[0][0], 48);
        // without a clamp the current curves are emptied
        p_state.r8c_regs[R8C_MSR_INFO_CLAMP] = 1;
        curve_pair(100, current);
        EXPECT_EQ(p_state.error_msg, 0);
        // With clamp code 1 the message clears and the voltage is redrawn, 100 × 3 / 4 = 75, while
        // the current curve is refilled with the out-of-frame value.
        EXPECT_EQ(power_curve[0][0], 75);
        EXPECT_EQ(power_curve[1][0], 0x01010101);
    });
}

TEST_F(power_test, the_record_views_show_what_cannot_be_a_power_factor_as_not_available) {
    pages_run(*this, [] {
        struct { float pf, p; const char *pf_text, *p_text; } cases[] = {
            {1.2f, 500, " ---.-", "   500"},
            {1.02f, 500, "  1.00", "   500"},
            {0.9f, 0.5f, " ---.-", "     0"},
            {0.9f, NaN, " ---.-", " ---.-"},
            {NaN, 500, " ---.-", "   500"},
        };
        for (auto &c : cases) {
            test_record *r = p_state.cur_record;
            res_watt w = watt(230, 5, c.pf, c.p);
            memcpy(r->results, &w, sizeof w);
            // A label of 3 replaces the -1 that a new measurement leaves in the record.
            r->label = 3;
            gui_switch_screen(&p_ctx, POWER_SCREEN_VIEW_RESULT);
            EXPECT_STREQ(result_label(POWER_PF_TEXT), c.pf_text) << c.pf << " " << c.p;
            EXPECT_STREQ(result_label(210), c.p_text) << c.pf << " " << c.p;
        }
        // left and right toggle between the views; TEST on a stored record leaves them
        handler_key(GUI_KEY_LEFT);
        EXPECT_EQ(gui_state.screen, POWER_SCREEN_VIEW_MAIN);
        handler_key(GUI_KEY_RIGHT);
        EXPECT_EQ(gui_state.screen, POWER_SCREEN_VIEW_RESULT);
    });
}

}  // namespace
}  // namespace korvex
