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
// The supply's distortion: the share of each odd harmonic (3, 5, 7, 9, 11) in its THD.
constexpr double HARMONIC_SHAPE[] = {0.8, 0.5, 0.3, 0.1, 0.1};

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

// One period of the L-PE (or N-PE) voltage, 0 to 255 around 128 at full scale.
void m16c_build_curve(res_curve *out, bool neutral) {
    *out = res_curve{};
    double v = scenario_value(neutral ? "mains.unpe" : "mains.ulpe");
    double full = std::fmax(scenario_value("mains.ulpe"), scenario_value("mains.unpe")) * SQRT2;
    double peak = scenario_value("mains.freq") > 0 ? v * SQRT2 : v;
    for (int n = 0; n < CURVE_SAMPLES; n++) {
        double s = scenario_value("mains.freq") > 0 ? std::sin(2 * M_PI * n / CURVE_SAMPLES) : 1.0;
        double y = full > 0 ? 128 + 127 * peak * s / full : 128;
        out->y[n] = (uint8_t)std::lround(std::fmin(255, std::fmax(0, y)));
    }
    out->v_max = (float)peak;
    out->v_rms = (float)v;
}

// The spectrum of the L-N voltage (or the clamp current): the fundamental at FFT_FUNDAMENTAL
// units and the odd harmonics of HARMONIC_SHAPE, scaled to the THD of harmonics.u.
void m16c_build_fft(res_fft *out, bool current) {
    *out = res_fft{};
    double thd = scenario_value("harmonics.u") / 100;
    double norm = 0;
    for (double s : HARMONIC_SHAPE)
        norm += s * s;
    norm = std::sqrt(norm);
    out->h[0] = FFT_FUNDAMENTAL;
    for (int k = 0; k < (int)(sizeof HARMONIC_SHAPE / sizeof HARMONIC_SHAPE[0]); k++)
        out->h[2 + 2 * k] = (uint16_t)std::lround(FFT_FUNDAMENTAL * thd * HARMONIC_SHAPE[k] / norm);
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
