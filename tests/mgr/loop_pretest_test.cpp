// The impedance pre-test: the terminals, the voltage block, the supply's voltage and
// frequency, the board's temperature and the earth rod, each refusal with its message (and the
// message's picture), result and words.
#include <cstring>
#include "measure/loop/loop_pretest.h"
#include "measure/loop/loop_screens.h"
#include "mgr/mgr_r8c.h"
#include "mgr/msg_pages.h"
#include "pages_test_util.h"

namespace korvex {
namespace {

using loop_pretest_test = pages_fixture;

// A healthy 230 V, 50 Hz socket with fresh supervisor registers at 25 degrees.
void healthy(mgr_state *s) {
    // Each case starts from this function, so it must undo every field a case's setup may change;
    // cases share the one p_state of the fixture.
    pages_healthy_supply(s);
    // Function 0 is the low-current test, under which a flagged N terminal is refused with 54; the
    // two-wire case changes it to 1 and then passes.
    s->prm_loop.iv_function = 0;
    // Registers marked fresh let a rod at 60 V pass; the stale-register case clears this flag to
    // get refusal 62.
    s->data_fresh = FRESH_R8C;
    // The check leaves these words at zero on a pass, so clearing them here lets the "healthy" row
    // expect all zeros.
    s->error_msg = 0;
    s->msr_error = s->msr_warning = 0;
    s->UlCode = 1;
}

TEST(loop_pretest, frequencies_outside_the_two_bands_are_refused) {
    // Each band edge appears with one value just inside and one just outside, so a shifted bound
    // fails a row.
    struct { float hz; int want; } cases[] = {
        {10, 41}, {15.79f, 41}, {15.8f, 0}, {16.7f, 0}, {17.5f, 0}, {17.6f, 42}, {30, 42},
        {44.94f, 42}, {44.95f, 0}, {50, 0}, {65, 0}, {65.1f, 42}, {70, 42}};
    for (auto &c : cases)
        EXPECT_EQ(impedance_frequency_check(c.hz), c.want) << c.hz;
}

// Results map to the words: result 1 sets msr_error 0x10000, result 2 sets msr_warning 0x20000,
// and result 3 (temperature) sets msr_warning 0x40000; a pass returns 0 and writes no message.
TEST_F(loop_pretest_test, each_unsafe_installation_is_refused_with_its_message) {
    pages_run(*this, [] {
        mgr_state *s = &p_state;
        struct {
            const char *what;
            // A plain function pointer, so every setup lambda in the table must be captureless.
            void (*setup)(mgr_state *);
            int mode, result;
            int16_t message;
            uint32_t error, warning;
        } cases[] = {
            {"healthy", [](mgr_state *) {}, PRETEST_LOOP, 0, 0, 0, 0},
            {"10 Hz", [](mgr_state *s) { s->res_volt.freq = 10; }, PRETEST_LOOP, 2, 41, 0, 0x20000},
            {"30 Hz", [](mgr_state *s) { s->res_volt.freq = 30; }, PRETEST_LOOP, 2, 42, 0, 0x20000},
            {"70 Hz", [](mgr_state *s) { s->res_volt.freq = 70; }, PRETEST_LOOP, 2, 42, 0, 0x20000},
            {"16.7 Hz", [](mgr_state *s) { s->res_volt.freq = 16.7f; }, PRETEST_LOOP, 0, 0, 0, 0},
            {"44.95 Hz", [](mgr_state *s) { s->res_volt.freq = 44.95f; }, PRETEST_LOOP, 0, 0, 0, 0},
            {"65 Hz", [](mgr_state *s) { s->res_volt.freq = 65; }, PRETEST_LOOP, 0, 0, 0, 0},
            {"89.9 V", [](mgr_state *s) { s->res_volt.vlpe_rms = s->res_volt.vln_rms = 89.9f; },
             PRETEST_LOOP, 2, 58, 0, 0x20000},
            {"90 V", [](mgr_state *s) { s->res_volt.vlpe_rms = s->res_volt.vln_rms = 90; },
             PRETEST_LOOP, 0, 0, 0, 0},
            {"550 V", [](mgr_state *s) { s->res_volt.vlpe_rms = s->res_volt.vln_rms = 550; },
             PRETEST_LOOP, 0, 0, 0, 0},
            {"550.1 V", [](mgr_state *s) { s->res_volt.vln_rms = 550.1f; }, PRETEST_LOOP, 2, 59,
             0, 0x20000},
            {"DC mean above the RMS", [](mgr_state *s) { s->res_volt.vlpe_moy = -600; },
             PRETEST_LOOP, 2, 59, 0, 0x20000},
            {"reversed: the N-PE side carries the phase",
             [](mgr_state *s) {
                 // Warning bit 0 marks L and N reversed, with the phase on the N-PE side; at 80 V
                 // this gets 58, the same refusal as 89.9 V below the 90 V floor.
                 s->res_volt.warning = 1;
                 s->res_volt.vlpe_rms = 0.3f;
                 s->res_volt.vnpe_rms = 80;
                 s->res_volt.vln_rms = 80;
             },
             PRETEST_LOOP, 2, 58, 0, 0x20000},
            {"L and PE flagged", [](mgr_state *s) { s->res_volt.warning = 0x0A; }, PRETEST_LOOP,
             1, 56, 0x10000, 0},
            {"N flagged, low current", [](mgr_state *s) { s->res_volt.warning = 0x04; },
             PRETEST_LOOP, 1, 54, 0x10000, 0},
            {"N flagged, high current (two-wire)",
             [](mgr_state *s) {
                 // Same flag as the low-current row, but function 1 lets the check pass, since the
                 // high-current test then runs on two wires.
                 s->res_volt.warning = 0x04;
                 s->prm_loop.iv_function = 1;
             },
             PRETEST_LOOP, 0, 0, 0, 0},
            {"N flagged, line", [](mgr_state *s) { s->res_volt.warning = 0x04; }, PRETEST_LINE,
             1, 54, 0x10000, 0},
            {"PE flagged, line", [](mgr_state *s) { s->res_volt.warning = 0x08; }, PRETEST_LINE,
             0, 0, 0, 0},
            {"L flagged", [](mgr_state *s) { s->res_volt.warning = 0x02; }, PRETEST_LOOP, 1, 53,
             0x10000, 0},
            {"voltage block error keeps the message",
             [](mgr_state *s) {
                 // The preset 77 survives, showing that a voltage-block error keeps the block's
                 // own message instead of writing one.
                 s->res_volt.error = 4;
                 s->error_msg = 77;
             },
             PRETEST_LOOP, 1, 77, 0x10000, 0},
            {"rod probe 20000 ohm",
             [](mgr_state *s) {
                 // 20000 ohm on the rod probe is refused with 67 while 16500 ohm passes, so the
                 // probe limit lies between them.
                 s->res_volt.vpiq_noise_roddet = 1;
                 s->res_volt.rpi = 20000;
             },
             PRETEST_LOOP, 1, 67, 0x10000, 0},
            {"rod probe 16500 ohm",
             [](mgr_state *s) {
                 s->res_volt.vpiq_noise_roddet = 1;
                 s->res_volt.rpi = 16500;
             },
             PRETEST_LOOP, 0, 0, 0, 0},
            {"rod at 60 V, registers not fresh",
             [](mgr_state *s) {
                 s->res_volt.vpiq_noise_roddet = 1;
                 s->res_volt.vpiq_rms = 60;
                 // Only with stale registers does a rod at 60 V refuse (62); the next row shows
                 // the fresh case passing.
                 s->data_fresh = 0;
             },
             PRETEST_LOOP, 1, 62, 0x10000, 0},
            {"rod at 60 V, registers fresh",
             [](mgr_state *s) {
                 s->res_volt.vpiq_noise_roddet = 1;
                 s->res_volt.vpiq_rms = 60;
             },
             PRETEST_LOOP, 0, 0, 0, 0},
            {"61 degrees",
             [](mgr_state *s) {
                 // 61 * 6.2 + 1 is 379.2, cast to 379, which is 0x017B.
                 uint16_t counts = (uint16_t)(61 * 6.2 + 1);
                 // Stored low byte first: 0x7B here and 0x01 in the next register.
                 s->r8c_regs[R8C_MSR_FLTR_TEMP] = counts & 0xFF;
                 s->r8c_regs[R8C_MSR_FLTR_TEMP + 1] = counts >> 8;
             },
             PRETEST_LOOP, 3, 3, 0, 0x40000},
        };
        for (auto &c : cases) {
            // Resetting before each setup keeps one case's change from leaking into the next.
            healthy(s);
            c.setup(s);
            EXPECT_EQ(impedance_pretest_check(s, c.mode), c.result) << c.what;
            EXPECT_EQ(s->error_msg, c.message) << c.what;
            EXPECT_EQ(s->msr_error, c.error) << c.what;
            EXPECT_EQ(s->msr_warning, c.warning) << c.what;
        }
    });
}

// msg_bitmap_path returns the message code and leaves the picture's path in msg_folder_path; the
// pretest refusals use folder p, and the temperature code 3 uses folder r.
TEST_F(loop_pretest_test, a_refusal_names_its_picture_in_the_language_folder) {
    pages_run(*this, [] {
        struct { int16_t code; const char *path; } cases[] = {
            {58, "/mnt/share/locale/l2/p/E11.bmp"}, {59, "/mnt/share/locale/l2/p/E12.bmp"},
            {41, "/mnt/share/locale/l2/p/E30.bmp"}, {42, "/mnt/share/locale/l2/p/E29.bmp"},
            {56, "/mnt/share/locale/l2/p/E03.bmp"}, {54, "/mnt/share/locale/l2/p/E04.bmp"},
            {67, "/mnt/share/locale/l2/p/E39.bmp"}, {62, "/mnt/share/locale/l2/p/E16.bmp"},
            {3, "/mnt/share/locale/l2/r/E46.bmp"}};
        for (auto &c : cases) {
            healthy(&p_state);
            p_state.error_msg = c.code;
            EXPECT_EQ(msg_bitmap_path(&p_ctx, 0), c.code);
            EXPECT_STREQ(msg_folder_path, c.path);
        }
    });
}

// What TEST pressed sets in the board supervisor once the check passed: the start mask 249, or
// 248 with L and N reversed; a flagged N terminal runs the high-current loop test on two wires
// (the earth-by-loop tests never do).
TEST_F(loop_pretest_test, the_start_sets_the_supervisors_mask_and_two_wire_mode) {
    pages_run(*this, [] {
        mgr_state *s = &p_state;
        struct { int32_t warning; bool earth; uint8_t mask; uint16_t two_wire; } cases[] = {
            {0, false, 249, 0}, {0x04, false, 249, 2}, {0x01, false, 248, 0},
            {0x05, false, 248, 0}, {0, true, 249, 0}, {0x04, true, 249, 0}, {0x01, true, 248, 0},
        };
        for (auto &c : cases) {
            healthy(s);
            s->res_volt.warning = c.warning;
            // Function 3 stands for the earth-by-loop starts here, 1 for the high-current loop
            // start.
            s->prm_loop.iv_function = c.earth ? 3 : 1;
            // The mask is cleared and DEUXFILS preset to 7, so both 0 and 2 must be written by the
            // start rather than left over.
            s->r8c_regs[R8C_ENABLE_INTERRUPT] = 0;
            mgr_r8c_put_u16(s, R8C_DEUXFILS, 7);
            // The earth start is not run through the check first; for the loop rows, warning 0x04
            // passes because function is 1.
            if (!c.earth) {
                ASSERT_EQ(impedance_pretest_check(s, PRETEST_LOOP), 0)
                    << c.warning << ": the check lets the high-current test run";
            }
            c.earth ? earth_loop_start(&p_ctx) : loop_start(&p_ctx);
            EXPECT_EQ(s->r8c_regs[R8C_ENABLE_INTERRUPT], c.mask) << c.warning << " " << c.earth;
            // Only a flagged N on the loop start gives two-wire 2; 0x05 adds the reversal and
            // gives 0, as do all earth rows.
            EXPECT_EQ(mgr_r8c_u16(s, R8C_DEUXFILS), c.two_wire) << c.warning << " " << c.earth;
            // R8C_INVERT_LN follows warning bit 0, so 0x01 and 0x05 set it to 1.
            EXPECT_EQ(s->r8c_regs[R8C_INVERT_LN], c.warning & 1) << c.warning;
        }
    });
}

}  // namespace
}  // namespace korvex
