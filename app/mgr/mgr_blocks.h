// mgr_blocks.h - the shared-memory block map: the records mgrd and the measurement
// co-processor exchange through "/dev/mem", and where each one lives.
//
// The map is a wire format shared with the co-processor's own firmware: addresses, sizes and
// field offsets are fixed, every record is packed (no alignment), multi-byte fields are
// little-endian and f32 is an IEEE single. The static_asserts below pin each layout, so a
// build for the instrument's ARM926 and the -m32 host build agree byte for byte.
//
// Direction: prm_* blocks go to the co-processor (mgrd writes them, memd sends them); res_*
// blocks, idm16c and res_msrd come back (memd writes them from received frames); pclink_flags
// passes between mdbfsd and mgrd. The handshake: the parameter block of a type, then
// prm_msrd {type, 1}; the co-processor raises res_msrd while it works, writes its result
// blocks and lowers res_msrd when done; {type, 0} stops it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvex {

static_assert(sizeof(float) == 4, "f32 is an IEEE single");

// ---------------------------------------------------------------- addresses and sizes
constexpr uint16_t MGR_ADDR_PRM_MSRD = 0x0100, MGR_ADDR_PRM_OHM = 0x0200,
                   MGR_ADDR_PRM_CONT = 0x0300, MGR_ADDR_PRM_LOOP = 0x0400,
                   MGR_ADDR_PRM_ACQ = 0x0500, MGR_ADDR_PRM_MOHM = 0x0600,
                   MGR_ADDR_PRM_RCD = 0x0700, MGR_ADDR_PRM_3P = 0x0800,
                   MGR_ADDR_PRM_RESERVED = 0x0900, MGR_ADDR_PCLINK_FLAGS = 0x0D00,
                   MGR_ADDR_RES_MSRD = 0x1100, MGR_ADDR_IDM16C = 0x1300,
                   MGR_ADDR_RES_AMP = 0x1400, MGR_ADDR_RES_VOLT = 0x1500,
                   MGR_ADDR_RES_WATT = 0x1600, MGR_ADDR_RES_FFT = 0x1700,
                   MGR_ADDR_RES_CONT = 0x1800, MGR_ADDR_RES_OHM = 0x1900,
                   MGR_ADDR_RES_CURVL = 0x1A00, MGR_ADDR_RES_CURVN = 0x1C00,
                   MGR_ADDR_RES_MOHM = 0x2000, MGR_ADDR_RES_LOOP = 0x2100,
                   MGR_ADDR_RES_RCD = 0x2200, MGR_ADDR_RES_3P = 0x2300,
                   MGR_ADDR_RES_CALIB = 0x2400, MGR_ADDR_RES_DROPOUT = 0x2600;

// The reserved parameter block at 0x0900 is declared but carries nothing.
constexpr int MGR_PRM_RESERVED_SIZE = 15;

// prm_msrd.msr_type: what the co-processor is asked to run.
enum class msr_type : uint8_t {
    none = 0,
    resistance = 1,      // prm_ohm -> res_ohm
    continuity = 2,      // prm_cont -> res_cont
    loop = 3,            // prm_loop -> res_loop (and res_dropout for the voltage drop)
    acquisition = 4,     // prm_acq -> res_volt, res_amp, res_watt + curves, res_fft
    insulation = 5,      // prm_mohm -> res_mohm
    rcd = 6,             // prm_rcd -> res_rcd
    earth_3p = 7,        // prm_3p -> res_3p
    identification = 10, // -> idm16c
};

// prm_acq.iv_function (acq_function): the acquisition sub-functions.
enum class acq_function : uint8_t {
    voltage = 0,
    clamp_current = 1,
    power = 2,
    voltage_harmonics = 3,
    current_harmonics = 4,
    loop_voltage_watch = 6,
    phase_rotation = 7,
};

// prm_loop.iv_function (loop_function).
enum class loop_function : int16_t {
    loop_low_current = 0,
    loop_high_current = 1,
    line = 2,            // line impedance and voltage drop
    earth_high_uf = 3,   // earth by the loop method at high current, with the fault voltage
    earth_low_current = 4,
    earth_selective = 5, // selective earth resistance with a current clamp
};

// ---------------------------------------------------------------- the start/stop and status
struct __attribute__((packed)) prm_msrd {
    uint8_t msr_type;    // msr_type
    uint8_t startstop;   // 1 start, 0 stop
};
static_assert(sizeof(prm_msrd) == 2, "prm_msrd");

struct __attribute__((packed)) res_msrd {
    uint8_t msr_status;  // non-zero while the co-processor measures or monitors
};
static_assert(sizeof(res_msrd) == 1, "res_msrd");

// Between mdbfsd and mgrd.
struct __attribute__((packed)) pclink_flags {
    uint8_t session_active;  // mdbfsd: a PC file-access session is open
    uint8_t write_inhibit;   // mgrd: 1 in numbered memory mode, mdbfsd then refuses writes
};
static_assert(sizeof(pclink_flags) == 2, "pclink_flags");
// 1 once mgrd has taken the PC session over: measuring stopped, on the PC-link screen, the setup
// saved and the results memory written back to the card. mdbfsd clears it when a session
// starts and holds the session's file access back until mgrd sets it, so that the write-back
// of the session's start never replaces what the PC has written.
extern volatile uint8_t mgr_pclink_ready;

// The co-processor's identification.
constexpr int IDM16C_SOFT_SIZE = 38;
struct __attribute__((packed)) idm16c {
    uint8_t pile;
    uint8_t hard;
    uint8_t mode;
    char soft[IDM16C_SOFT_SIZE];  // soft[0] (byte 3): the RCD type-B board flag, 0 or 1
    uint8_t unused[2];
};
static_assert(sizeof(idm16c) == 43 && offsetof(idm16c, soft) == 3, "idm16c");

// ---------------------------------------------------------------- parameter blocks
struct __attribute__((packed)) prm_ohm {
    uint8_t iv_verbose;
    uint8_t iv_sound_level;
    uint16_t iv_repeat;
    float iv_seuil;
    float iv_complead_ohm;
    uint32_t reserved1;
    uint32_t reserved2;
};
static_assert(sizeof(prm_ohm) == 20 && offsetof(prm_ohm, iv_seuil) == 4 &&
                  offsetof(prm_ohm, iv_complead_ohm) == 8 && offsetof(prm_ohm, reserved2) == 16,
              "prm_ohm");

// Lead compensation of the continuity, three-pole earth and loop/line positions: a prm_cont
// all zero but these fields.
constexpr uint8_t CONT_POLAR_LEAD_CONT = 3, CONT_POLAR_LEAD_3P = 4, CONT_POLAR_LEAD_LOOP = 5;

struct __attribute__((packed)) prm_cont {
    uint8_t iv_verbose;
    uint8_t iv_polar;
    uint8_t iv_sound_level;
    uint16_t iv_repeat;
    uint16_t iv_curent;  // test current in mA; 0 selects the resistance test
    float iv_seuil;
    float iv_complead_cont;
    uint16_t iv_domfreq;
    uint32_t res1;
    uint32_t res2;
};
static_assert(sizeof(prm_cont) == 25 && offsetof(prm_cont, iv_repeat) == 3 &&
                  offsetof(prm_cont, iv_curent) == 5 && offsetof(prm_cont, iv_seuil) == 7 &&
                  offsetof(prm_cont, iv_complead_cont) == 11 &&
                  offsetof(prm_cont, iv_domfreq) == 15 && offsetof(prm_cont, res1) == 17 &&
                  offsetof(prm_cont, res2) == 21,
              "prm_cont");

struct __attribute__((packed)) prm_loop {
    int16_t iv_smoothvalue;
    int16_t iv_function;    // loop_function
    int16_t iv_current;
    int16_t iv_25_50;       // touch-voltage limit, V
    int16_t iv_verbose;
    int16_t iv_clampvalue;
    int16_t iv_repeat;
    int16_t iv_coefa1;
    float iv_complead_l;
    float iv_complead_pe;
    float iv_complead_n;
    uint8_t iv_useuf;
    uint8_t iv_dropout_meas;
    uint8_t reserved1[4];
    float iv_un;            // nominal voltage of the voltage drop
    float iv_in;            // rated current of the chosen protective device, 0 none
    uint8_t reserved2[4];
};
static_assert(sizeof(prm_loop) == 46 && offsetof(prm_loop, iv_function) == 2 &&
                  offsetof(prm_loop, iv_coefa1) == 14 && offsetof(prm_loop, iv_complead_l) == 16 &&
                  offsetof(prm_loop, iv_complead_pe) == 20 &&
                  offsetof(prm_loop, iv_complead_n) == 24 && offsetof(prm_loop, iv_useuf) == 28 &&
                  offsetof(prm_loop, iv_dropout_meas) == 29 && offsetof(prm_loop, iv_un) == 34 &&
                  offsetof(prm_loop, iv_in) == 38,
              "prm_loop");

struct __attribute__((packed)) prm_acq {
    uint8_t iv_function;    // acq_function
    uint8_t iv_verbose;
    uint16_t iv_frequency;
    uint8_t iv_firstload;
    uint16_t iv_exec_cpt;
    uint16_t iv_voltage_limit;
    uint8_t iv_trace_out;   // 1: the power test also sends the two curve blocks
    uint16_t iv_coefl;
    uint16_t iv_coefn;
    uint16_t iv_coefi;
    uint16_t iv_coefpwr;
    uint16_t iv_coefph;
    uint16_t iv_coefmg;
    uint16_t iv_coefpi;
    uint8_t iv_clamp;
    uint8_t iv_triphase;
};
static_assert(sizeof(prm_acq) == 26 && offsetof(prm_acq, iv_exec_cpt) == 5 &&
                  offsetof(prm_acq, iv_voltage_limit) == 7 && offsetof(prm_acq, iv_trace_out) == 9 &&
                  offsetof(prm_acq, iv_coefl) == 10 && offsetof(prm_acq, iv_coefpi) == 22 &&
                  offsetof(prm_acq, iv_clamp) == 24 && offsetof(prm_acq, iv_triphase) == 25,
              "prm_acq");

struct __attribute__((packed)) prm_mohm {
    uint8_t iv_smooth;
    uint8_t iv_vtest;       // test voltage index 0-4
    uint8_t iv_verbose;
    uint16_t iv_repeat;
    uint16_t iv_domfreq;
    uint32_t reserved1;
    uint32_t reserved2;
};
static_assert(sizeof(prm_mohm) == 15 && offsetof(prm_mohm, iv_repeat) == 3 &&
                  offsetof(prm_mohm, iv_domfreq) == 5 && offsetof(prm_mohm, reserved2) == 11,
              "prm_mohm");

struct __attribute__((packed)) prm_rcd {
    uint8_t iv_groundrodselected;
    uint8_t iv_currentinput;
    uint8_t iv_voltagesecurity;
    float iv_ratedcurrent;        // IΔn, A
    uint8_t iv_mode;
    uint8_t iv_currentproportion; // test current as a multiple of IΔn; 0 fault voltage only
    uint8_t iv_typeb_code;        // RCD type code of the type-B board
    uint8_t reserved[2];
    uint8_t iv_signalcurrent;     // waveform code 17, 16, 1 or 0
    uint8_t iv_verbose;
    uint8_t iv_power;
    float iv_timemesure;          // s
    float iv_loop_proportion;     // 0: the fault voltage is not measured
    uint8_t iv_tempo_type_s;      // s waited before the test of a delayed RCD kind
    uint8_t res1;
    uint16_t res2;
};
static_assert(sizeof(prm_rcd) == 27 && offsetof(prm_rcd, iv_ratedcurrent) == 3 &&
                  offsetof(prm_rcd, iv_mode) == 7 && offsetof(prm_rcd, iv_typeb_code) == 9 &&
                  offsetof(prm_rcd, iv_signalcurrent) == 12 &&
                  offsetof(prm_rcd, iv_timemesure) == 15 &&
                  offsetof(prm_rcd, iv_loop_proportion) == 19 &&
                  offsetof(prm_rcd, iv_tempo_type_s) == 23 && offsetof(prm_rcd, res2) == 25,
              "prm_rcd");

struct __attribute__((packed)) prm_3p {
    uint8_t iv_mode;
    uint16_t iv_frequency;
    uint8_t iv_verbose;
    uint16_t iv_coeflpe;
    uint16_t iv_coefnpe;
    uint16_t iv_coefln;
    uint16_t iv_coefpen;
    uint16_t iv_coefga1;
    uint16_t iv_coefga5;
    uint16_t iv_freq_gen;
    uint8_t iv_filtrepi;
    uint16_t iv_exec_cpt;
    float iv_complead_re;
    float iv_complead_rh;
    float iv_complead_rs;
};
static_assert(sizeof(prm_3p) == 33 && offsetof(prm_3p, iv_verbose) == 3 &&
                  offsetof(prm_3p, iv_freq_gen) == 16 && offsetof(prm_3p, iv_filtrepi) == 18 &&
                  offsetof(prm_3p, iv_exec_cpt) == 19 && offsetof(prm_3p, iv_complead_re) == 21 &&
                  offsetof(prm_3p, iv_complead_rs) == 29,
              "prm_3p");

// ---------------------------------------------------------------- result blocks
// res_volt.warning bits.
constexpr uint32_t VOLT_WARN_LN_REVERSED = 1u << 0;
constexpr uint32_t VOLT_WARN_L = 1u << 1, VOLT_WARN_N = 1u << 2, VOLT_WARN_PE = 1u << 3;
constexpr uint32_t VOLT_WARN_PLUG_LO = 1u << 10, VOLT_WARN_PLUG_HI = 1u << 11;
// A terminal voltage is absent when the warning word meets its mask.
constexpr uint32_t VOLT_ABSENT_LPE = 0x0A, VOLT_ABSENT_NPE = 0x0C, VOLT_ABSENT_LN = 0x06;
// The AC/DC codes of the *_acdc fields.
constexpr uint16_t VOLT_CODE_AC = 172, VOLT_CODE_DC = 220;

struct __attribute__((packed)) volt_uz_pair {
    uint16_t uzp;
    uint16_t uzn;
};

struct __attribute__((packed)) res_volt {
    int32_t error;
    int32_t warning;
    uint8_t pgav_gain;
    uint8_t pgai_gain;
    uint8_t vln_gain;
    float vlpe_moy;
    float vnpe_moy;
    float vln_moy;
    float vmeg_moy;
    float vpiq_moy;
    float vlpe_rms;
    float vnpe_rms;
    float vln_rms;
    float vmeg_rms;
    float vpiq_rms;
    uint8_t vpiq_noise_roddet;  // non-zero while an earth rod is detected
    float rpi;                  // earth-rod probe resistance, ohm
    uint16_t vlpe_acdc;
    uint16_t vnpe_acdc;
    uint16_t vln_acdc;
    uint16_t vmeg_acdc;
    uint16_t vpiq_acdc;
    float freq;
    float phi;
    uint8_t info_phase;         // 0 direct phase order, other values reverse
    float rap_amp;
    uint16_t sz_i[8];
    uint16_t sz_v[8];
    volt_uz_pair uz_i[8];
    volt_uz_pair uz_v[8];
    int32_t zero_res1;
    int32_t reserved1;
};
static_assert(sizeof(res_volt) == 183 && offsetof(res_volt, vlpe_moy) == 11 &&
                  offsetof(res_volt, vmeg_moy) == 23 && offsetof(res_volt, vlpe_rms) == 31 &&
                  offsetof(res_volt, vpiq_rms) == 47 &&
                  offsetof(res_volt, vpiq_noise_roddet) == 51 && offsetof(res_volt, rpi) == 52 &&
                  offsetof(res_volt, vlpe_acdc) == 56 && offsetof(res_volt, vpiq_acdc) == 64 &&
                  offsetof(res_volt, freq) == 66 && offsetof(res_volt, phi) == 70 &&
                  offsetof(res_volt, info_phase) == 74 && offsetof(res_volt, rap_amp) == 75 &&
                  offsetof(res_volt, sz_i) == 79 && offsetof(res_volt, sz_v) == 95 &&
                  offsetof(res_volt, uz_i) == 111 && offsetof(res_volt, uz_v) == 143 &&
                  offsetof(res_volt, zero_res1) == 175 && offsetof(res_volt, reserved1) == 179,
              "res_volt");

struct __attribute__((packed)) res_amp {
    int32_t error;
    int32_t warning;
    uint8_t pgai_gain;
    float freq;
    float i_moy;
    float i_rms;
    int32_t reserved1;
};
static_assert(sizeof(res_amp) == 25 && offsetof(res_amp, freq) == 9 &&
                  offsetof(res_amp, i_rms) == 17 && offsetof(res_amp, reserved1) == 21,
              "res_amp");

struct __attribute__((packed)) res_watt {
    int32_t error;
    int32_t warning;
    uint8_t i_probe;
    uint8_t pgav_gain;
    uint8_t pgai_gain;
    float vlpe_moy;
    float vlpe_rms;
    float i_rms;
    float cos_phi;
    float fdp;
    uint16_t adjph;
    float pwr_moy;
    float pwr_app;
    float freq;
    int32_t res1;
};
static_assert(sizeof(res_watt) == 49 && offsetof(res_watt, vlpe_moy) == 11 &&
                  offsetof(res_watt, fdp) == 27 && offsetof(res_watt, adjph) == 31 &&
                  offsetof(res_watt, pwr_moy) == 33 && offsetof(res_watt, freq) == 41 &&
                  offsetof(res_watt, res1) == 45,
              "res_watt");

constexpr int FFT_HARMONICS = 51;
struct __attribute__((packed)) res_fft {
    int32_t error;
    int32_t warning;
    float thd_r;         // thd-r: distortion against the whole RMS value (fraction)
    float thd_f;         // thd-f: distortion against the fundamental (fraction)
    float coeff_to_RMS;
    float frq_acq;
    float frq_mes;
    float rms_val;
    uint16_t h[FFT_HARMONICS];  // h01 to h51: h[n - 1] is harmonic n, at 30 + 2n
    int32_t res1;
};
static_assert(sizeof(res_fft) == 138 && offsetof(res_fft, thd_r) == 8 &&
                  offsetof(res_fft, rms_val) == 28 && offsetof(res_fft, h) == 32 &&
                  offsetof(res_fft, res1) == 134,
              "res_fft");

// res_curvl and res_curvn: one period in 256 samples, then the peak and RMS values.
constexpr int CURVE_SAMPLES = 256;
struct __attribute__((packed)) res_curve {
    uint8_t y[CURVE_SAMPLES];
    float v_max;    // vlpe_max (curvl) or vnpe_max (curvn)
    float v_rms;    // vlpe_rms or vnpe_rms
    int32_t res1;
};
static_assert(sizeof(res_curve) == 268 && offsetof(res_curve, v_max) == 256 &&
                  offsetof(res_curve, v_rms) == 260 && offsetof(res_curve, res1) == 264,
              "res_curvl, res_curvn");

struct __attribute__((packed)) res_cont {
    float rx;
    float rxp;
    float rxm;
    int32_t error;
    int32_t warning;
    float current;
    float rcompl;    // lead resistances of a lead-compensation measurement
    float rcompn;
    float rcomppe;
    int32_t res1;
    int32_t res2;
};
static_assert(sizeof(res_cont) == 44 && offsetof(res_cont, error) == 12 &&
                  offsetof(res_cont, current) == 20 && offsetof(res_cont, rcompl) == 24 &&
                  offsetof(res_cont, rcomppe) == 32 && offsetof(res_cont, res2) == 40,
              "res_cont");

struct __attribute__((packed)) res_ohm {
    float rx;
    int32_t error;
    int32_t warning;
    float vmeas;
    int32_t res1;
};
static_assert(sizeof(res_ohm) == 20 && offsetof(res_ohm, vmeas) == 12, "res_ohm");

struct __attribute__((packed)) res_mohm {
    float rx;
    float vx;
    float ix;
    int32_t error;
    int32_t warning;
    int32_t res1;
    int32_t res2;
};
static_assert(sizeof(res_mohm) == 28 && offsetof(res_mohm, error) == 12, "res_mohm");

struct __attribute__((packed)) res_loop {
    float ik;
    float isel;
    float zln, rln, lln;
    float zlpe, rlpe, llpe;
    float rpe;
    float znpe, rnpe, lnpe;
    float la, za, ra;
    float lasel, zasel, rasel;
    int32_t error;
    int32_t warning;
    float uf;
    float ufk;
};
static_assert(sizeof(res_loop) == 88 && offsetof(res_loop, zln) == 8 &&
                  offsetof(res_loop, zlpe) == 20 && offsetof(res_loop, rpe) == 32 &&
                  offsetof(res_loop, znpe) == 36 && offsetof(res_loop, la) == 48 &&
                  offsetof(res_loop, lasel) == 60 && offsetof(res_loop, rasel) == 68 &&
                  offsetof(res_loop, error) == 72 && offsetof(res_loop, uf) == 80 &&
                  offsetof(res_loop, ufk) == 84,
              "res_loop");

struct __attribute__((packed)) res_rcd {
    int32_t error;
    int32_t warning;
    float currentgenerated;  // A
    float meascurrent;       // A
    float delay;             // trip time, s
    float zlpe, rlpe, llpe;
    float rpe;
    float la, za, ra;
    float uf;                // fault voltage, V
    uint8_t tempo_type_s;    // s of the delayed kind's waiting time already elapsed
    uint8_t res1;
    uint16_t res2;
};
static_assert(sizeof(res_rcd) == 56 && offsetof(res_rcd, delay) == 16 &&
                  offsetof(res_rcd, zlpe) == 20 && offsetof(res_rcd, la) == 36 &&
                  offsetof(res_rcd, uf) == 48 && offsetof(res_rcd, tempo_type_s) == 52 &&
                  offsetof(res_rcd, res2) == 54,
              "res_rcd");

struct __attribute__((packed)) res_3p {
    int32_t error;
    int32_t warning;
    float re, rh, rs;
    float vlpe, vnpe, vln;
    float fp;
    float vpen;
    float igln, iglpe;
    float freq_gen;
    int32_t res1;
};
static_assert(sizeof(res_3p) == 56 && offsetof(res_3p, re) == 8 &&
                  offsetof(res_3p, fp) == 32 && offsetof(res_3p, igln) == 40 &&
                  offsetof(res_3p, freq_gen) == 48 && offsetof(res_3p, res1) == 52,
              "res_3p");

struct __attribute__((packed)) res_calib {
    float intl1, intl2;
    float intnoupi1, intnoupi2;
    float intpe1, intpe2;
    float hightcurent;
    int32_t error;
    int32_t warning;
    int32_t reserved1;
    int32_t reserved2;
};
static_assert(sizeof(res_calib) == 44 && offsetof(res_calib, error) == 28, "res_calib");

struct __attribute__((packed)) res_dropout {
    float ov_DeltaV;   // %
    float ov_Zline1;
    float ov_Zline2;
    float ov_In;
    float ov_Un;
    int32_t ov_error;
    int32_t ov_warning;
};
static_assert(sizeof(res_dropout) == 28 && offsetof(res_dropout, ov_error) == 20, "res_dropout");

// The largest block read into mgr_state's result area.
constexpr int MGR_RESULT_SIZE = 138;
static_assert(sizeof(res_fft) == MGR_RESULT_SIZE, "res_fft is the largest result");

// ---------------------------------------------------------------- mgrd's zones (mgr_blocks.cpp)
constexpr int MGR_ZONES = 26;    // every block of the map
constexpr int MGR_WATCHED = 17;  // those mgrd wakes on

// Declares every block as a zone of "/dev/mem" with a process-wide buffer of its size, then
// watches on mem_fd the blocks that come from the co-processor and the PC-link flags. Run after
// memd has declared its regions: a zone declared again keeps its watchers and takes the exact
// block size. The requests' results are not checked (a missing zone shows as a time-out).
void mgr_register_blocks(int mem_fd);

// The PC-link flags' zone buffer, which mgr_tick reads the block into.
extern struct pclink_flags pclink_copy;

// One block transfer: seek mem_fd to the block's address, then one write or read of size
// bytes. A read of a watched block returns data only when the block changed since this
// descriptor last read it. The transfer's result (bytes, or 0 or -1).
int mgr_block_write(int mem_fd, uint16_t addr, const void *data, int size);
int mgr_block_read(int mem_fd, uint16_t addr, void *data, int size);

}  // namespace korvex
