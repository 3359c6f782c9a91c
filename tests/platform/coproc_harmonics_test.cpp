// The harmonic content of the model's supply and clamp current: harm.u.N and harm.i.N in the
// res_fft words with the THDs and RMS value they make, harmonics.u while they are all 0, and
// the 256-sample curves that follow them.
#include <cmath>
#include <string>
#include "board_link.h"
#include "board_test_util.h"
#include "coproc.h"
#include "m16c_internal.h"
#include "outside.h"

using coproc_harmonics = board_fixture;
using korvex::CURVE_SAMPLES;
using korvex::FFT_HARMONICS;

static void set(const std::string &key, const std::string &value) {
    char answer[CONTROL_ANSWER_MAX];
    control_run(("set " + key + " " + value).c_str(), answer);
    ASSERT_STREQ(answer, "ok") << key;
}

TEST_F(coproc_harmonics, the_harmonic_keys_make_the_words_the_thds_and_the_rms_value) {
    set("mains.uln", "230");
    set("clamp.i", "10");
    set("harm.u.3", "5");
    set("harm.i.5", "20");
    set("harm.i.50", "1");
    struct {
        bool current;
        int harmonic, words;
        double thd, rms;
    } cases[] = {{false, 3, 500, 0.05, 230}, {true, 5, 2000, std::sqrt(0.04 + 0.0001), 10}};
    for (auto &c : cases) {
        korvex::res_fft f;
        m16c_build_fft(&f, c.current);
        EXPECT_EQ(f.h[0], 10000) << c.current;
        for (int n = 2; n <= FFT_HARMONICS; n++) {
            int want = n == c.harmonic ? c.words : (c.current && n == 50 ? 100 : 0);
            EXPECT_EQ(f.h[n - 1], want) << c.current << " harmonic " << n;
        }
        EXPECT_NEAR(f.thd_f, c.thd, 1e-6) << c.current;
        EXPECT_NEAR(f.thd_r, c.thd / std::sqrt(1 + c.thd * c.thd), 1e-6) << c.current;
        EXPECT_FLOAT_EQ(f.rms_val, (float)c.rms) << c.current;
        EXPECT_NEAR(f.h[0] * f.coeff_to_RMS * 1.4142135f, c.rms / std::sqrt(1 + c.thd * c.thd),
                    1e-3 * c.rms)
            << "the fundamental";
    }
    // all of the voltage's keys back at 0: the odd harmonics of harmonics.u
    set("harm.u.3", "0");
    set("harmonics.u", "4");
    korvex::res_fft f;
    m16c_build_fft(&f, false);
    EXPECT_NEAR(f.thd_f, 0.04, 1e-6);
    EXPECT_GT(f.h[2], 0);
    EXPECT_EQ(f.h[1], 0);
}

TEST_F(coproc_harmonics, the_curves_are_one_signed_period_that_follows_the_harmonics_and_the_load) {
    set("harmonics.u", "0");
    set("mains.ulpe", "230");
    set("clamp.i", "5");
    struct {
        bool current;
        const char *pf;
        int at;  // the sample of the largest value
    } cases[] = {{false, "1", 64}, {true, "1", 64}, {true, "0", 128}};
    for (auto &c : cases) {
        set("load.pf", c.pf);
        korvex::res_curve k;
        m16c_build_curve(&k, c.current);
        EXPECT_EQ((int8_t)k.y[c.at], 127) << c.current << " pf " << c.pf;
        EXPECT_EQ((int8_t)k.y[(c.at + 128) % CURVE_SAMPLES], -127) << c.current << " pf " << c.pf;
        EXPECT_EQ((int8_t)k.y[(c.at + 64) % CURVE_SAMPLES], 0) << c.current << " pf " << c.pf;
        double rms = c.current ? 5 : 230;
        EXPECT_NEAR(k.v_max, rms * std::sqrt(2.0), 1e-3 * rms);
        EXPECT_FLOAT_EQ(k.v_rms, (float)rms);
    }
    // a third harmonic of 50 % flattens the voltage's crest: the sine's quarter point is no
    // longer the largest sample, and the peak is the fundamental's times the shape's top
    set("harm.u.3", "50");
    korvex::res_curve k;
    m16c_build_curve(&k, false);
    int top = 0;
    for (int n = 0; n < CURVE_SAMPLES; n++)
        top = (int8_t)k.y[n] > (int8_t)k.y[top] ? n : top;
    EXPECT_EQ((int8_t)k.y[top], 127);
    EXPECT_NE(top, 64);
    EXPECT_LT((int8_t)k.y[64], 127);
}
