// m16c_harmonics.cpp - the harmonic content of the supply's voltage and of the clamp's current:
// harmonic n (2 to 51) as a share of the fundamental, the distortion they make and the shape
// of one period that follows them.
//
// harm.u.N and harm.i.N give harmonic N in percent of the fundamental; while every one of a
// quantity's keys is 0, its harmonics are the odd ones of HARMONIC_SHAPE scaled to the THD of
// harmonics.u. The current lags the voltage by the load's angle, acos(load.pf).
#include <cmath>
#include <cstdio>
#include "m16c_internal.h"

namespace {

// The share of each odd harmonic (3, 5, 7, 9, 11) in the THD of harmonics.u.
constexpr double HARMONIC_SHAPE[] = {0.8, 0.5, 0.3, 0.1, 0.1};
constexpr int SHAPE_COUNT = (int)(sizeof HARMONIC_SHAPE / sizeof HARMONIC_SHAPE[0]);

double key_share(bool current, int n) {
    char key[16];
    snprintf(key, sizeof key, "harm.%c.%d", current ? 'i' : 'u', n);
    return scenario_value(key) / 100;
}

bool keys_set(bool current) {
    for (int n = 2; n <= korvex::FFT_HARMONICS; n++)
        if (key_share(current, n) != 0)
            return true;
    return false;
}

}  // namespace

double m16c_harmonic(bool current, int n) {
    if (n < 2 || n > korvex::FFT_HARMONICS)
        return n == 1 ? 1.0 : 0.0;
    if (keys_set(current))
        return key_share(current, n);
    double norm = 0;
    for (double s : HARMONIC_SHAPE)
        norm += s * s;
    int k = (n - 3) / 2;
    if (n % 2 == 0 || k < 0 || k >= SHAPE_COUNT)
        return 0.0;
    return scenario_value("harmonics.u") / 100 * HARMONIC_SHAPE[k] / std::sqrt(norm);
}

void m16c_shares(bool current, double share[korvex::FFT_HARMONICS + 1]) {
    share[0] = 0;
    if (keys_set(current)) {
        share[1] = 1.0;
        for (int n = 2; n <= korvex::FFT_HARMONICS; n++)
            share[n] = key_share(current, n);
        return;
    }
    for (int n = 1; n <= korvex::FFT_HARMONICS; n++)
        share[n] = m16c_harmonic(current, n);
}

double m16c_thd(bool current) {
    double share[korvex::FFT_HARMONICS + 1], sum = 0;
    m16c_shares(current, share);
    for (int n = 2; n <= korvex::FFT_HARMONICS; n++)
        sum += share[n] * share[n];
    return std::sqrt(sum);
}

double m16c_wave(bool current, const double *share, double theta) {
    double lag = current ? std::acos(std::fmin(1.0, std::fmax(-1.0, scenario_value("load.pf")))) : 0;
    double v = 0;
    for (int n = 1; n <= korvex::FFT_HARMONICS; n++)
        if (share[n] != 0)
            v += share[n] * std::sin(n * (theta - lag));
    return v;
}
