// The RCD pre-test checks: each unsafe installation refused with its result, message and words
// (the last failing step deciding), the trip-time test's rated-current and fault-voltage
// current checks with the two fields they fill, the ramp's own check, the R8C mode of a
// starting test and the type-B kind rule.
#include <cstring>
#include <gtest/gtest.h>
#include "measure/rcd/rcd_params.h"
#include "measure/rcd/rcd_pretest.h"
#include "mgr/mgr_r8c.h"
#include "pages_test_util.h"

namespace korvex {
namespace {

// A healthy 230 V, 50 Hz socket, 30 mA at x1 without the board, 25 degrees, UL 50 V.
mgr_state healthy() {
    // pages_healthy_supply fills a healthy socket's voltage readings; the fields set after it are
    // the other inputs the checks read.
    mgr_state s{};
    pages_healthy_supply(&s);
    s.prm_rcd.iv_ratedcurrent = 0.03f;
    s.prm_rcd.iv_signalcurrent = 17;
    // FRESH_R8C marks the R8C registers as read. With data_fresh 0 the temperature is not checked,
    // as the last case of the first test shows.
    s.data_fresh = FRESH_R8C;
    // Selects the 50 V touch-voltage limit that the rod cases compare against.
    s.UlCode = 1;
    // A case expecting 99 thus proves the check left error_msg unchanged.
    s.error_msg = 99;  // the previous message
    return s;
}

// Writes the filter-temperature register with the reading the cases call 61 degrees, which refuses
// with result 3.
void hot(mgr_state *s) { mgr_r8c_put_u16(s, R8C_MSR_FLTR_TEMP, (uint16_t)(61 * 6.2)); }
// Sets both the L-PE and L-N RMS voltages, the two readings the supply bounds are checked on.
void supply(mgr_state *s, float v) { s->res_volt.vlpe_rms = s->res_volt.vln_rms = v; }

// The healthy socket at volts with the test current of a case: IΔn idn of waveform wave, the
// board or not, the RCD type and the fault-voltage fraction.
mgr_state test_current(float volts, float idn, uint8_t wave, uint8_t board, uint8_t type,
                       float fraction) {
    mgr_state s = healthy();
    supply(&s, volts);
    s.prm_rcd.iv_ratedcurrent = idn;
    s.prm_rcd.iv_signalcurrent = wave;
    s.rcdb_board = board;
    s.setup_values.rcd_type = type;
    s.setup_values.rcd_uf_check = fraction;
    return s;
}

// Result 0 passes. Result 1 sets msr_error to 0x10000 and leaves msr_warning and info_msg alone.
// Results 2 and 3 replace msr_warning with 0x20000 or 0x40000 and clear info_msg. When two steps
// fail, the later one decides: a voltage-block error with heat gives 1, while the PE flag with
// heat gives 3.
TEST(rcd_pretest, each_unsafe_installation_is_refused_with_its_message_and_words) {
    struct {
        const char *what;
        void (*setup)(mgr_state *);
        int result;
        int16_t message;
        uint32_t error, warning;
    } cases[] = {
        {"healthy", [](mgr_state *) {}, 0, 99, 0, 0},
        {"voltage block error, hot",
         [](mgr_state *s) { s->res_volt.error = 4; hot(s); }, 1, 99, 0x10000, 0},
        {"L and PE flagged", [](mgr_state *s) { s->res_volt.warning = 0x0A; }, 1, 56, 0x10000, 0},
        {"PE flagged", [](mgr_state *s) { s->res_volt.warning = 0x08; }, 1, 57, 0x10000, 0},
        {"N and PE flagged", [](mgr_state *s) { s->res_volt.warning = 0x0C; }, 1, 56, 0x10000, 0},
        {"bit 14 alone", [](mgr_state *s) { s->res_volt.warning = 0x4000; }, 1, 99, 0x10000, 0},
        {"N flagged alone", [](mgr_state *s) { s->res_volt.warning = 0x04; }, 0, 99, 0, 0},
        {"PE flagged and hot",
         [](mgr_state *s) { s->res_volt.warning = 0x08; hot(s); }, 3, 3, 0, 0x40000},
        {"rod voltage above UL at 10 Hz",
         [](mgr_state *s) {
             // With the rod flag set, 60 V RMS is above the 50 V limit and refuses with message
             // 41. Without the flag, probe readings such as rpi are not checked.
             s->res_volt.vpiq_noise_roddet = 1;
             s->res_volt.vpiq_rms = 60;
             s->res_volt.freq = 10;
         },
         2, 41, 0, 0x20000},
        {"rod mean above UL",
         [](mgr_state *s) { s->res_volt.vpiq_noise_roddet = 1, s->res_volt.vpiq_moy = 51; }, 1,
         62, 0x10000, 0},
        {"rod mean negative",
         [](mgr_state *s) { s->res_volt.vpiq_noise_roddet = 1, s->res_volt.vpiq_moy = -80; }, 0,
         99, 0, 0},
        {"rod probe 16.6 kohm",
         [](mgr_state *s) { s->res_volt.vpiq_noise_roddet = 1, s->res_volt.rpi = 16600; }, 1, 67,
         0x10000, 0},
        {"probe resistance without a rod", [](mgr_state *s) { s->res_volt.rpi = 16600; }, 0, 99,
         0, 0},
        {"95 V, 0.5 A at x2",
         [](mgr_state *s) {
             // At 95 V, 0.5 A at x2 is refused with message 58 while x1 passes. At 89 V the supply
             // is refused outright.
             supply(s, 95);
             s->prm_rcd.iv_ratedcurrent = 0.5f;
             s->setup_values.rcd_multiplier = RCD_X2;
         },
         2, 58, 0, 0x20000},
        {"95 V, 0.5 A at x1",
         [](mgr_state *s) { supply(s, 95), s->prm_rcd.iv_ratedcurrent = 0.5f; },
         0, 99, 0, 0},
        {"89 V", [](mgr_state *s) { supply(s, 89); }, 2, 58, 0, 0x20000},
        {"550 V", [](mgr_state *s) { supply(s, 550); }, 0, 99, 0, 0},
        {"551 V", [](mgr_state *s) { supply(s, 551); }, 2, 59, 0, 0x20000},
        {"DC mean of -600 V on L-N", [](mgr_state *s) { s->res_volt.vln_moy = -600; }, 2, 59, 0,
         0x20000},
        {"reversed: N-PE carries the phase",
         [](mgr_state *s) {
             // With warning bit 1 set, 600 V on L-PE passes, although 551 V otherwise refuses with
             // message 59.
             s->res_volt.warning = 1;
             s->res_volt.vlpe_rms = 600;
             s->res_volt.vnpe_rms = 230;
         },
         0, 99, 0, 0},
        {"17.5 Hz", [](mgr_state *s) { s->res_volt.freq = 17.5f; }, 0, 99, 0, 0},
        {"17.6 Hz", [](mgr_state *s) { s->res_volt.freq = 17.6f; }, 2, 42, 0, 0x20000},
        {"44.95 Hz", [](mgr_state *s) { s->res_volt.freq = 44.95f; }, 0, 99, 0, 0},
        {"65 Hz", [](mgr_state *s) { s->res_volt.freq = 65; }, 0, 99, 0, 0},
        {"65.1 Hz", [](mgr_state *s) { s->res_volt.freq = 65.1f; }, 2, 42, 0, 0x20000},
        {"61 degrees", hot, 3, 3, 0, 0x40000},
        {"61 degrees, registers not read",
         [](mgr_state *s) { hot(s), s->data_fresh = 0; }, 0, 99, 0, 0},
    };
    for (auto &c : cases) {
        mgr_state s = healthy();
        s.msr_warning = 0x77;  // left alone by result 1
        s.info_msg = 5;
        c.setup(&s);
        // Cases refused with 2 or 3 start with 0x77, so the assertions show the check overwrites
        // it.
        if (c.result != 1)
            s.msr_warning = c.result ? 0x77 : 0;
        int r = rcd_pretest_check(&s);
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(s.error_msg, c.message) << c.what;
        EXPECT_EQ(s.msr_error, c.error) << c.what;
        // Results 2 and 3 replace msr_warning and clear info_msg; result 1 leaves both untouched.
        if (c.result >= 2) {
            EXPECT_EQ(s.msr_warning, c.warning) << c.what;
            EXPECT_EQ(s.info_msg, 0) << c.what;
        } else if (c.result == 1) {
            EXPECT_EQ(s.msr_warning, 0x77u) << c.what;
            EXPECT_EQ(s.info_msg, 5) << c.what;
        }
    }
}

// Refuses with message 66 when the multiple of IΔn is too high. At 300 V, 0.3 A at x5 fails and
// 0.1 A passes. Half-wave at x2 allows 0.25 A but not 0.26 A. Message 68 refuses a fraction check
// on 6 mA, while 10 mA passes. iv_currentproportion receives the multiple, or 0 for UF or after
// message 66. iv_loop_proportion receives the fraction only at x1, UF, or a multiplier outside the
// table, which is read as x1. msr_error stays 0 throughout.
TEST(rcd_pretest, the_trip_time_check_refuses_what_the_multiple_cannot_inject) {
    struct {
        const char *what;
        float volts, idn, fraction;
        uint8_t board, wave, type;
        int16_t multiplier;
        int result;
        int16_t message;
        uint8_t proportion;
        float loop;
    } cases[] = {
        {"300 V, x5, 0.3 A", 300, 0.3f, 0, 0, 17, 0, RCD_X5, 1, 66, 0, 0},
        {"300 V, x5, 0.1 A", 300, 0.1f, 0.3f, 0, 17, 0, RCD_X5, 0, 99, 5, 0},
        {"230 V, x5, 0.2 A", 230, 0.2f, 0, 0, 17, 0, RCD_X5, 0, 99, 5, 0},
        {"230 V, half-wave x2, 0.26 A", 230, 0.26f, 0, 0, 1, 0, RCD_X2, 1, 66, 0, 0},
        {"230 V, half-wave x2, 0.25 A", 230, 0.25f, 0, 0, 1, 0, RCD_X2, 0, 99, 2, 0},
        {"fraction 0.3 at 6 mA", 230, 0.006f, 0.3f, 0, 17, 0, RCD_X1, 1, 68, 1, 0.3f},
        {"fraction 0.3 at 10 mA", 230, 0.01f, 0.3f, 0, 17, 0, RCD_X1, 0, 99, 1, 0.3f},
        {"fraction off at 6 mA", 230, 0.006f, 0, 0, 17, 0, RCD_X1, 0, 99, 1, 0},
        {"UF", 230, 0.03f, 0.4f, 0, 17, 0, RCD_UF, 0, 99, 0, 0.4f},
        {"board, x4, 0.25 A", 230, 0.25f, 0, 1, 17, 0, RCD_B_X4, 0, 99, 4, 0},
        {"board, type 3 by setting, x4, 0.2 A", 230, 0.2f, 0, 1, 17, 3, RCD_B_X4, 1, 66, 0, 0},
        {"board, x5 at index 3", 230, 0.2f, 0.2f, 1, 17, 0, RCD_B_X5, 0, 99, 5, 0},
        {"multiplier outside the table", 230, 0.5f, 0.2f, 0, 17, 0, 40, 0, 99, 1, 0.2f},
    };
    for (auto &c : cases) {
        mgr_state s = test_current(c.volts, c.idn, c.wave, c.board, c.type, c.fraction);
        s.setup_values.rcd_multiplier = c.multiplier;
        EXPECT_EQ(rcd_trip_pretest(&s), c.result) << c.what;
        EXPECT_EQ(s.error_msg, c.message) << c.what;
        EXPECT_EQ(s.prm_rcd.iv_currentproportion, c.proportion) << c.what;
        EXPECT_FLOAT_EQ(s.prm_rcd.iv_loop_proportion, c.loop) << c.what;
        EXPECT_EQ(s.msr_error, 0u) << c.what;
    }
}

// At 230 V, 1.0 A passes on waveform 17. At 281 V, 0.501 A is refused with 66, and a half-wave
// above 280 V allows only 0.25 A. A fraction of 0.2 refuses 10 mA with 68 but accepts 12 mA.
// Unless refused with 66, iv_loop_proportion receives the fraction.
TEST(rcd_pretest, the_ramp_check_halves_the_current_above_280_v_and_for_half_waves) {
    struct {
        float volts, idn, fraction;
        uint8_t board, wave, type;
        int result;
        int16_t message;
    } cases[] = {
        {280, 0.5f, 0, 0, 17, 0, 0, 99},      {280.1f, 0.5f, 0, 0, 17, 0, 0, 99},
        {281, 0.501f, 0, 0, 17, 0, 1, 66},    {230, 1.0f, 0, 0, 17, 0, 0, 99},
        {230, 0.5f, 0, 0, 1, 0, 0, 99},       {230, 0.51f, 0, 0, 0, 0, 1, 66},
        {300, 0.25f, 0, 0, 1, 0, 0, 99},      {300, 0.26f, 0, 0, 1, 0, 1, 66},
        {230, 0.51f, 0, 1, 17, 2, 1, 66},     {230, 0.51f, 0, 1, 1, 0, 0, 99},
        {230, 0.01f, 0.2f, 0, 17, 0, 1, 68},  {230, 0.012f, 0.2f, 0, 17, 0, 0, 99},
        {230, 0.006f, 0, 0, 17, 0, 0, 99},
    };
    for (auto &c : cases) {
        mgr_state s = test_current(c.volts, c.idn, c.wave, c.board, c.type, c.fraction);
        EXPECT_EQ(rcd_ramp_precheck(&s), c.result) << c.volts << " V " << c.idn << " A";
        EXPECT_EQ(s.error_msg, c.message) << c.volts << " V " << c.idn << " A";
        if (c.message != 66) {
            EXPECT_FLOAT_EQ(s.prm_rcd.iv_loop_proportion, c.fraction);
        }
    }
}

// With the board, smooth-DC types 4 and 5 turn kind 2 into kind 0 and set the multiplier to 1.
// Type 3, kind 1, or no board leave both unchanged.
TEST(rcd_pretest, a_general_delayed_kind_on_smooth_dc_becomes_standard_at_x2) {
    struct { uint8_t board, type; uint16_t kind; int16_t multiplier; uint16_t kind_after;
             int16_t multiplier_after; } cases[] = {
        {1, 4, 2, 3, 0, 1}, {1, 5, 2, 0, 0, 1}, {1, 3, 2, 3, 2, 3}, {1, 4, 1, 3, 1, 3},
        {0, 4, 2, 3, 2, 3}};
    for (auto &c : cases) {
        mgr_state s{};
        s.rcdb_board = c.board;
        s.setup_values.rcd_type = c.type;
        s.setup_values.rcd_kind = c.kind;
        s.setup_values.rcd_multiplier = c.multiplier;
        rcd_typeb_kind_fixup(&s);
        EXPECT_EQ(s.setup_values.rcd_kind, c.kind_after);
        EXPECT_EQ(s.setup_values.rcd_multiplier, c.multiplier_after);
    }
}

}  // namespace
}  // namespace korvex
