// m16c_acquire.cpp - what the acquisition function reports: the terminal voltages, the clamp
// current, the power with its two curves, and the harmonics of the voltage or the current.
//
// The socket's terminals are judged from the three voltages between them: a terminal with no
// voltage to either other terminal is flagged (not connected), and a supply found on the N
// terminal rather than on L is reported as L and N reversed. The connection picture follows:
// N missing (L-PE only), L and N reversed, PE missing (two-wire L-N).
#include <cmath>
#include <cstring>
#include "board.h"
#include "m16c_internal.h"

using namespace korvex;

constexpr double TERMINAL_MIN_V = 10.0;  // below this a pair carries no supply
constexpr double SQRT2 = 1.4142135623730951;
constexpr int FFT_FUNDAMENTAL = 10000;   // h01 in co-processor units
constexpr double SAMPLE_FULL = 127;      // a curve's largest sample

namespace {

uint16_t acdc_code() { return scenario_value("mains.freq") > 0 ? VOLT_CODE_AC : VOLT_CODE_DC; }

// The mean of a voltage or a current: an AC supply has none.
float dc_mean(double v) { return scenario_value("mains.freq") > 0 ? 0.0f : (float)v; }

uint32_t terminal_warning(double uln, double ulpe, double unpe) {
    uint32_t w = 0;
    if (ulpe < TERMINAL_MIN_V && uln < TERMINAL_MIN_V)
        w |= VOLT_WARN_L;
    if (uln < TERMINAL_MIN_V && unpe < TERMINAL_MIN_V)
        w |= VOLT_WARN_N;
    if (ulpe < TERMINAL_MIN_V && unpe < TERMINAL_MIN_V)
        w |= VOLT_WARN_PE;
    if (unpe > ulpe && unpe >= TERMINAL_MIN_V)
        w |= VOLT_WARN_LN_REVERSED | VOLT_WARN_PLUG_HI;
    if ((w & (VOLT_WARN_L | VOLT_WARN_N | VOLT_WARN_PE)) == VOLT_WARN_N)
        w |= VOLT_WARN_PLUG_LO;
    if ((w & (VOLT_WARN_L | VOLT_WARN_N | VOLT_WARN_PE)) == VOLT_WARN_PE)
        w |= VOLT_WARN_PLUG_LO | VOLT_WARN_PLUG_HI;
    return w;
}

// The frequency the co-processor finds: none without a supply.
double measured_hz() {
    double v = std::fmax(scenario_value("mains.uln"),
                         std::fmax(scenario_value("mains.ulpe"), scenario_value("mains.unpe")));
    v = std::fmax(v, scenario_value("phases.u"));
    return v >= TERMINAL_MIN_V ? scenario_value("mains.freq") : 0.0;
}

}  // namespace

// The terminals' voltages, flags and frequency. On a dead circuit (circuit.dead) the terminals
// carry nothing and only a missing test lead is flagged: without a lead on N (term.n 0) the N
// terminal reads as not connected, as the continuity and insulation tests want it. The
// insulation terminals hold what an insulation test left on them (m16c_insulation_left_v).
void m16c_build_volt(res_volt *out) {
    *out = res_volt{};
    bool dead = scenario_value("circuit.dead") != 0;
    double uln = dead ? 0 : scenario_value("mains.uln"), ulpe = dead ? 0 : scenario_value("mains.ulpe"),
           unpe = dead ? 0 : scenario_value("mains.unpe");
    if (!dead)
        out->info_phase = m16c_phases(&uln, &ulpe, &unpe);
    out->vlpe_moy = dc_mean(ulpe);
    out->vnpe_moy = dc_mean(unpe);
    out->vln_moy = dc_mean(uln);
    out->vlpe_rms = (float)ulpe;
    out->vnpe_rms = (float)unpe;
    out->vln_rms = (float)uln;
    out->vlpe_acdc = out->vnpe_acdc = out->vln_acdc = acdc_code();
    out->vpiq_acdc = VOLT_CODE_AC;
    bool rod = scenario_value("rod") != 0;
    out->vpiq_noise_roddet = rod ? 1 : 0;
    out->rpi = rod ? (float)scenario_value("earth.rs") : 0.0f;
    double rod_u = rod ? scenario_value("rod.u") : 0.0;
    out->vpiq_rms = (float)rod_u;
    out->vpiq_moy = dc_mean(rod_u);
    out->freq = dead ? 0.0f : (float)measured_hz();
    if (dead)
        out->vlpe_acdc = out->vnpe_acdc = out->vln_acdc = VOLT_CODE_AC;
    double meg = m16c_insulation_left_v(cpu_now_ns());
    out->vmeg_moy = out->vmeg_rms = (float)meg;
    out->vmeg_acdc = VOLT_CODE_DC;
    uint32_t w = dead ? 0 : terminal_warning(uln, ulpe, unpe);
    if (scenario_value("term.n") == 0)
        w |= VOLT_WARN_N;
    out->error = (int32_t)m16c_fault("res_volt", "error");
    out->warning = (int32_t)(w | m16c_fault("res_volt", "warning"));
}

void m16c_build_amp(res_amp *out) {
    *out = res_amp{};
    double i = scenario_value("clamp.i");
    out->freq = (float)scenario_value("clamp.hz");
    out->i_rms = (float)i;
    out->i_moy = dc_mean(i);
    out->error = (int32_t)m16c_fault("res_amp", "error");
    out->warning = (int32_t)m16c_fault("res_amp", "warning");
}

void m16c_build_watt(res_watt *out) {
    *out = res_watt{};
    double u = scenario_value("mains.ulpe"), i = scenario_value("clamp.i"),
           pf = scenario_value("load.pf");
    out->vlpe_moy = dc_mean(u);
    out->vlpe_rms = (float)u;
    out->i_rms = (float)i;
    out->cos_phi = (float)pf;
    out->fdp = (float)pf;
    out->pwr_moy = (float)(u * i * pf);
    out->pwr_app = (float)(u * i);
    out->freq = (float)measured_hz();
    out->error = (int32_t)m16c_fault("res_watt", "error");
    out->warning = (int32_t)m16c_fault("res_watt", "warning");
}

// One period of the L-PE voltage (or of the clamp's current) in 256 signed samples, its
// largest at 127, with its harmonics; the peak and RMS values in volts or amperes.
void m16c_build_curve(res_curve *out, bool current) {
    *out = res_curve{};
    double rms = scenario_value(current ? "clamp.i" : "mains.ulpe");
    bool ac = scenario_value("mains.freq") > 0;
    double share[FFT_HARMONICS + 1], shape[CURVE_SAMPLES], top = 0;
    m16c_shares(current, share);
    for (int n = 0; n < CURVE_SAMPLES; n++) {
        shape[n] = ac ? m16c_wave(current, share, 2 * M_PI * n / CURVE_SAMPLES) : 1.0;
        top = std::fmax(top, std::fabs(shape[n]));
    }
    double thd = ac ? m16c_thd(current) : 0;
    double peak1 = ac ? rms * SQRT2 / std::sqrt(1 + thd * thd) : rms;  // the fundamental's
    for (int n = 0; n < CURVE_SAMPLES; n++) {
        double y = top > 0 && rms > 0 ? SAMPLE_FULL * shape[n] / top : 0;
        out->y[n] = (uint8_t)(int8_t)std::lround(y);
    }
    out->v_max = (float)(peak1 * top);
    out->v_rms = (float)rms;
}

// The spectrum of the L-N voltage (or the clamp current): the fundamental at FFT_FUNDAMENTAL
// units and harmonic n at its share of it (m16c_harmonic); the THDs follow from the shares and
// the RMS value is the whole one.
void m16c_build_fft(res_fft *out, bool current) {
    *out = res_fft{};
    double thd = m16c_thd(current);
    for (int n = 1; n <= FFT_HARMONICS; n++)
        out->h[n - 1] = (uint16_t)std::lround(
            std::fmin(65535.0, FFT_FUNDAMENTAL * m16c_harmonic(current, n)));
    double rms = scenario_value(current ? "clamp.i" : "mains.uln");
    double fundamental = rms / std::sqrt(1 + thd * thd);
    out->thd_f = (float)thd;
    out->thd_r = (float)(thd / std::sqrt(1 + thd * thd));
    out->coeff_to_RMS = (float)(fundamental / (FFT_FUNDAMENTAL * SQRT2));
    out->frq_acq = out->frq_mes = (float)measured_hz();
    out->rms_val = (float)rms;
    out->error = (int32_t)m16c_fault("res_fft", "error");
    out->warning = (int32_t)m16c_fault("res_fft", "warning");
}
