// m16c_internal.h - inside the measurement engine: the result blocks it computes from the
// scenario and the parameter blocks the instrument sent (m16c_acquire.cpp for the
// acquisition function, m16c_measure.cpp for the measurements), and how long each runs.
#pragma once
#include <cstdint>
#include <cstring>
#include "coproc.h"
#include "mgr/mgr_blocks.h"

// The co-processor's copy of the shared register space: every block the instrument sent, at
// its address.
constexpr int M16C_SPACE = 0x10000;
extern uint8_t m16c_space[M16C_SPACE];

// The parameter block at its address, as last received.
template <typename T> T m16c_param(uint16_t addr) {
    T p;
    memcpy(&p, m16c_space + addr, sizeof p);
    return p;
}

// The fault word of a block ("res_loop", "error" or "warning"): bits ORed into what it sends.
uint32_t m16c_fault(const char *block, const char *word);

// The supply's frequency for timing and reactances: mains.freq, 50 Hz for DC.
double m16c_line_hz();

// ---- acquisition (m16c_acquire.cpp)
void m16c_build_volt(korvex::res_volt *out);
void m16c_build_amp(korvex::res_amp *out);
// The terminals on a three-phase supply (phases.u above 0): the voltages between them all
// phases.u, and the order found (info_phase: 0 direct, 1 reverse); else 0 and the single-phase
// voltages unchanged.
uint8_t m16c_phases(double *uln, double *ulpe, double *unpe);
void m16c_build_watt(korvex::res_watt *out);
void m16c_build_curve(korvex::res_curve *out, bool current);
void m16c_build_fft(korvex::res_fft *out, bool current);

// ---- harmonic content (m16c_harmonics.cpp)
// Harmonic n of the voltage or the current as a share of its fundamental (1 for n = 1).
double m16c_harmonic(bool current, int n);
// The distortion against the fundamental: the root of the harmonics' squared shares.
double m16c_thd(bool current);
// Every harmonic's share at once: share[n] = m16c_harmonic(current, n) for n from 1 to
// FFT_HARMONICS, share[0] = 0. The scenario is read once, not once a sample.
void m16c_shares(bool current, double share[korvex::FFT_HARMONICS + 1]);
// The period's shape at angle theta, in units of the fundamental's peak, from the shares.
double m16c_wave(bool current, const double *share, double theta);

// ---- measurements (m16c_measure.cpp)
void m16c_build_loop(const korvex::prm_loop &p, korvex::res_loop *out);
void m16c_build_dropout(const korvex::prm_loop &p, korvex::res_dropout *out);
void m16c_build_rcd(const korvex::prm_rcd &p, korvex::res_rcd *out);
void m16c_build_cont(const korvex::prm_cont &p, korvex::res_cont *out);
void m16c_build_ohm(const korvex::prm_ohm &p, korvex::res_ohm *out);
// An insulation reading elapsed_s after the test started: it settles with the charging of the
// insulation's capacitance.
void m16c_build_mohm(const korvex::prm_mohm &p, double elapsed_s, korvex::res_mohm *out);
// The end of an insulation test at now_ns: the terminals then discharge with R x C.
void m16c_insulation_stopped(const korvex::prm_mohm &p, uint64_t now_ns);
// The voltage left on the insulation terminals at now_ns (V).
double m16c_insulation_left_v(uint64_t now_ns);
void m16c_build_3p(const korvex::prm_3p &p, korvex::res_3p *out);
// How long a measurement of the type takes with the parameters received, in ns; for a
// delayed RCD kind without its waiting time.
uint64_t m16c_measure_ns(korvex::msr_type type);
