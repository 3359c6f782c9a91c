// m16c_measure.cpp - what each measurement reports, and how long it takes.
//
// The circuit: line.r and line.l are the L-N loop (phase and neutral conductors, half each;
// line.z sets a resistive one), loop.r and loop.l the L-PE loop (phase and protective
// conductors), earth.ra the earth electrode. The loop measurements' three leads (leads.l,
// leads.n, leads.pe) add to the loops they close, less the compensation the parameter block
// carries; the other tests' leads are leads.r each. Prospective currents are the L-PE (line: L-N) voltage over the
// impedance measured. By the loop method the earth loop reports earth.za, earth.ra and
// earth.la, with a clamp earth.rasel and earth.isel, and earth.ufk as its fault voltage.
//
// Durations stay inside the instrument's time-outs: 0.4 of the allowance for the loop
// functions, a quarter of it for the RCD (24 periods) and the three-pole earth (20 s), and
// 2 s for the resistance and continuity tests; the insulation test reads once a second while
// it runs.
#include <cmath>
#include <cstring>
#include "m16c_internal.h"

using namespace korvex;

constexpr double LOOP_COS = 0.98;
constexpr double UNOM_DROP_V = 230.0;  // the drop's nominal voltage when none was sent
constexpr double RAMP_START = 0.2;     // the ramp starts at 0.2 IΔn
constexpr double RAMP_END = 1.1;       // and stops at 1.1 IΔn
constexpr double NOTRIP_SHARE = 0.5;   // the no-trip test runs at IΔn / 2
constexpr double GENERATOR_V = 40.0;   // the three-pole earth's generator
constexpr double OHM_TEST_A = 0.001;   // the resistance mode's test current
constexpr double INSULATION_V[] = {1000, 500, 250, 100, 50};  // by iv_vtest
constexpr double GENERATOR_R = 20e6;   // the insulation test's source: the charging's R
constexpr uint64_t NS_PER_S = 1000000000ull;
constexpr uint32_t RCD_NOT_TRIPPED = 1u << 0, RCD_TRIPPED = 1u << 1;
constexpr uint8_t RCD_MODE_RAMP = 1, RCD_MODE_RAMP_B = 6, RCD_MODE_NOTRIP = 3;

namespace {

struct impedance {
    float z, r, l;  // ohm, ohm, H
};

impedance split(double z) {
    double x = z * std::sqrt(1 - LOOP_COS * LOOP_COS);
    return {(float)z, (float)(z * LOOP_COS), (float)(x / (2 * M_PI * m16c_line_hz()))};
}

double leads() { return scenario_value("leads.r"); }

double omega() { return 2 * M_PI * m16c_line_hz(); }

// The protective conductor's share of the L-PE loop's resistance.
double pe_r() { return std::fmax(0.0, scenario_value("loop.r") - scenario_value("line.z") / 2); }

// A loop of resistance r and inductance l.
impedance loop_rl(double r, double l) { return {(float)std::hypot(r, omega() * l), (float)r, (float)l}; }

double safe_div(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

double m16c_loop_z() { return std::hypot(scenario_value("loop.r"), omega() * scenario_value("loop.l")); }

double m16c_line_z() { return std::hypot(scenario_value("line.r"), omega() * scenario_value("line.l")); }

namespace {

// The L-N loop through the L and N leads, less their compensation.
impedance line_loop(const prm_loop &p) {
    double lead_l = scenario_value("leads.l") - p.iv_complead_l;
    double lead_n = scenario_value("leads.n") - p.iv_complead_n;
    return loop_rl(scenario_value("line.r") + lead_l + lead_n, scenario_value("line.l"));
}

}  // namespace

void m16c_build_loop(const prm_loop &p, res_loop *out) {
    *out = res_loop{};
    double lead_l = scenario_value("leads.l") - p.iv_complead_l;
    double lead_n = scenario_value("leads.n") - p.iv_complead_n;
    double lead_pe = scenario_value("leads.pe") - p.iv_complead_pe;
    double r = scenario_value("loop.r"), l = scenario_value("loop.l");
    impedance lpe = loop_rl(r + lead_l + lead_pe, l);
    impedance npe = loop_rl(r + lead_n + lead_pe, l);
    impedance ln = line_loop(p);
    out->zlpe = lpe.z, out->rlpe = lpe.r, out->llpe = lpe.l;
    out->zln = ln.z, out->rln = ln.r, out->lln = ln.l;
    out->znpe = npe.z, out->rnpe = npe.r, out->lnpe = npe.l;
    out->rpe = (float)pe_r();
    out->za = (float)scenario_value("earth.za");
    out->ra = (float)scenario_value("earth.ra");
    out->la = (float)scenario_value("earth.la");
    double ulpe = scenario_value("mains.ulpe");
    switch ((loop_function)p.iv_function) {
    case loop_function::line: out->ik = (float)safe_div(scenario_value("mains.uln"), ln.z); break;
    case loop_function::earth_high_uf:
    case loop_function::earth_low_current:
    case loop_function::earth_selective: out->ik = (float)safe_div(ulpe, out->za); break;
    default: out->ik = (float)safe_div(ulpe, lpe.z); break;
    }
    if ((loop_function)p.iv_function == loop_function::earth_selective) {
        out->rasel = (float)scenario_value("earth.rasel");
        out->zasel = out->rasel;
        out->isel = (float)scenario_value("earth.isel");
    }
    if (p.iv_useuf)
        out->uf = out->ufk = (float)scenario_value("earth.ufk");
    out->error = (int32_t)m16c_fault("res_loop", "error");
    out->warning = (int32_t)m16c_fault("res_loop", "warning");
}

void m16c_build_dropout(const prm_loop &p, res_dropout *out) {
    *out = res_dropout{};
    double zline = line_loop(p).z;
    double un = p.iv_un > 0 ? p.iv_un : UNOM_DROP_V;
    out->ov_Zline1 = out->ov_Zline2 = (float)zline;
    out->ov_In = p.iv_in;
    out->ov_Un = (float)un;
    out->ov_DeltaV = (float)(zline * p.iv_in / un * 100);
    out->ov_error = (int32_t)m16c_fault("res_dropout", "error");
    out->ov_warning = (int32_t)m16c_fault("res_dropout", "warning");
}

// The RCD trips once the residual current reaches rcd.trip x IΔn, after rcd.ms. A ramp (modes
// 1 and 6) raises the current from 0.2 to 1.1 IΔn: an RCD that trips below the start trips at
// the first step, one that needs more than the end is reported untripped (warning bit 0) at
// the end. The fault voltage is measured over rcd.re at IΔn.
void m16c_build_rcd(const prm_rcd &p, res_rcd *out) {
    *out = res_rcd{};
    double idn = p.iv_ratedcurrent, trip = scenario_value("rcd.trip") * idn;
    double current = p.iv_currentproportion * idn;
    if (p.iv_mode == RCD_MODE_RAMP || p.iv_mode == RCD_MODE_RAMP_B)
        current = std::fmin(std::fmax(trip, RAMP_START * idn), RAMP_END * idn);
    else if (p.iv_mode == RCD_MODE_NOTRIP)
        current = p.iv_currentproportion ? NOTRIP_SHARE * idn : 0.0;
    bool tripped = current > 0 && current >= trip;
    out->currentgenerated = out->meascurrent = (float)current;
    out->delay = tripped ? (float)(scenario_value("rcd.ms") / 1000) : 0.0f;
    uint32_t w = current > 0 ? (tripped ? RCD_TRIPPED : RCD_NOT_TRIPPED) : 0;
    impedance lpe = loop_rl(scenario_value("loop.r"), scenario_value("loop.l"));
    out->zlpe = lpe.z, out->rlpe = lpe.r, out->llpe = lpe.l;
    out->rpe = (float)pe_r();
    impedance a = split(scenario_value("earth.ra") / LOOP_COS);
    out->za = a.z, out->ra = a.r, out->la = a.l;
    if (p.iv_loop_proportion > 0)
        out->uf = (float)(scenario_value("rcd.re") * idn);
    out->tempo_type_s = p.iv_tempo_type_s;
    out->error = (int32_t)m16c_fault("res_rcd", "error");
    out->warning = (int32_t)(w | m16c_fault("res_rcd", "warning"));
}

// Polarity 1 measures R+ only, 0 R- only, 2 both (the larger is the reading).
void m16c_build_cont(const prm_cont &p, res_cont *out) {
    *out = res_cont{};
    bool lead = p.iv_polar == CONT_POLAR_LEAD_CONT || p.iv_polar == CONT_POLAR_LEAD_3P ||
                p.iv_polar == CONT_POLAR_LEAD_LOOP;
    if (lead) {
        out->rx = out->rxp = out->rxm = (float)(2 * leads());
    } else {
        double rp = scenario_value("continuity.r"), rm = scenario_value("continuity.rm");
        if (rm < 0)
            rm = rp;
        double extra = 2 * leads() - p.iv_complead_cont;
        out->rxp = (float)(rp + extra);
        out->rxm = (float)(rm + extra);
        out->rx = p.iv_polar == 1 ? out->rxp : p.iv_polar == 0 ? out->rxm
                                                               : std::fmax(out->rxp, out->rxm);
    }
    out->current = (float)(p.iv_curent / 1000.0);
    if (p.iv_polar == CONT_POLAR_LEAD_LOOP) {  // the three loop leads shorted at their tips
        out->rcompl = (float)scenario_value("leads.l");
        out->rcompn = (float)scenario_value("leads.n");
        out->rcomppe = (float)scenario_value("leads.pe");
    } else if (lead) {
        out->rcompl = out->rcompn = out->rcomppe = (float)leads();
    }
    out->error = (int32_t)m16c_fault("res_cont", "error");
    out->warning = (int32_t)m16c_fault("res_cont", "warning");
}

void m16c_build_ohm(const prm_ohm &p, res_ohm *out) {
    *out = res_ohm{};
    double raw = scenario_value("continuity.r") + 2 * leads();
    out->rx = (float)(raw - p.iv_complead_ohm);
    out->vmeas = (float)(raw * OHM_TEST_A);
    out->error = (int32_t)m16c_fault("res_ohm", "error");
    out->warning = (int32_t)m16c_fault("res_ohm", "warning");
}

static double insulation_test_v(const prm_mohm &p) {
    int n = sizeof INSULATION_V / sizeof INSULATION_V[0];
    return INSULATION_V[p.iv_vtest < n ? p.iv_vtest : n - 1];
}

// The insulation's capacitance in farads.
static double insulation_f() { return scenario_value("insulation.uf") * 1e-6; }

static struct {
    double volts;      // on the terminals when the test ended
    uint64_t stop_ns;  // when it ended; 0: no test yet
} s_discharge;

void m16c_insulation_stopped(const prm_mohm &p, uint64_t now_ns) {
    s_discharge = {insulation_test_v(p), now_ns};
}

double m16c_insulation_left_v(uint64_t now_ns) {
    if (s_discharge.stop_ns == 0 || now_ns < s_discharge.stop_ns)
        return 0;
    double tau = scenario_value("insulation.r") * insulation_f();
    double t = (double)(now_ns - s_discharge.stop_ns) / NS_PER_S;
    return tau > 0 ? s_discharge.volts * std::exp(-t / tau) : 0.0;
}

void m16c_build_mohm(const prm_mohm &p, double elapsed_s, res_mohm *out) {
    *out = res_mohm{};
    double v = insulation_test_v(p);
    double r = scenario_value("insulation.r");
    double tau = GENERATOR_R * insulation_f();
    double settled = tau > 0 ? 1 - std::exp(-elapsed_s / tau) : 1.0;
    out->rx = (float)(r * settled);
    out->vx = (float)(v * settled);
    out->ix = (float)(v / r);
    out->error = (int32_t)m16c_fault("res_mohm", "error");
    out->warning = (int32_t)m16c_fault("res_mohm", "warning");
}

void m16c_build_3p(const prm_3p &p, res_3p *out) {
    *out = res_3p{};
    double re = scenario_value("earth.re"), rh = scenario_value("earth.rh");
    out->re = (float)(re - p.iv_complead_re);
    out->rh = (float)(rh - p.iv_complead_rh);
    out->rs = (float)(scenario_value("earth.rs") - p.iv_complead_rs);
    out->igln = out->iglpe = (float)(GENERATOR_V / (re + rh));
    out->vpen = (float)(out->igln * re);
    out->freq_gen = (float)p.iv_freq_gen;
    out->error = (int32_t)m16c_fault("res_3p", "error");
    out->warning = (int32_t)m16c_fault("res_3p", "warning");
}

uint64_t m16c_measure_ns(msr_type type) {
    double a = 50.0 / m16c_line_hz();
    double periods = std::floor(a + 0.5);
    switch (type) {
    case msr_type::loop: {
        prm_loop p = m16c_param<prm_loop>(MGR_ADDR_PRM_LOOP);
        static const int quick[] = {10, 3, 3, 10, 10, 10}, smooth[] = {40, 15, 15, 16, 40, 40};
        int f = p.iv_function;
        int c = f < 0 || f > 5 ? 6 : p.iv_smoothvalue < 2 ? quick[f] : smooth[f];
        return (uint64_t)(0.4 * c * periods * NS_PER_S);
    }
    case msr_type::rcd: return (uint64_t)(0.25 * std::floor(24 * a + 0.5) * NS_PER_S);
    case msr_type::earth_3p: return 5 * NS_PER_S;
    case msr_type::insulation: return NS_PER_S;  // a reading a second until stopped
    default: return 2 * NS_PER_S;
    }
}
