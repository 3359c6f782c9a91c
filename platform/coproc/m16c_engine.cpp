// m16c_engine.cpp - the measurement engine: the M16C's firmware as the instrument meets it on
// the shared-memory link (coproc.h).
//
// Reception decodes SLIP into a frame buffer; a frame that does not fit (more than 310 bytes),
// has the wrong length or a bad check is dropped whole. A good frame's data goes into the
// engine's copy of the register space; one at the start/stop block is a command. Answers go
// out as one SLIP frame per block.
//
// One job at a time: identification, a measurement or monitoring. A start is answered with
// the status busy (1) M16C_ANSWER_MS after its frame (memd may send the command before the
// parameter block written just ahead of it; the block is in by then); a measurement then sends its result
// block(s) after its duration (m16c_measure.cpp) and the status idle; monitoring sends the
// blocks of its acquisition sub-function every M16C_MONITOR_NS until a stop. A start while a
// job runs is ignored; a stop ends the job and is answered with idle. The job's steps run on
// one model timer. The scenario's faults act here: m16c.silent takes nothing and sends nothing
// (a job stands still until it is cleared), m16c.busy reports busy wherever idle was due, and
// link.corrupt spoils the check byte of the next frame sent.
#include <cstdio>
#include <cstring>
#include "board.h"
#include "m16c_internal.h"
#include "m16c_store.h"
#include "serial.h"

using namespace korvex;

constexpr uint64_t M16C_ANSWER_NS = M16C_ANSWER_MS * 1000000;
constexpr uint64_t M16C_MONITOR_NS = 200000000;
constexpr uint64_t M16C_SECOND_NS = 1000000000;
constexpr int M16C_FRAME_MAX = 310;  // the link's largest frame: 304 data bytes + 6
constexpr uint8_t SLIP_END = 0xC0, SLIP_ESC = 0xDB, SLIP_ESC_END = 0xDC, SLIP_ESC_ESC = 0xDD;
static const char IDENT_TEXT[] = "M16C measurement model ";  // then the flash's version
constexpr uint8_t M16C_PRODUCTION_REQUEST = 'x';

uint8_t m16c_space[M16C_SPACE];

enum class engine_job { none, ident, measure, monitor };
enum class engine_step {
    report_busy,  // the start is answered
    rcd_wait,     // a delayed RCD kind's waiting time, a second at a time
    result,       // the measurement's result is due
    sample,       // monitoring: the next blocks are due
};

static struct {
    bool running;
    // reception
    uint8_t frame[M16C_FRAME_MAX];
    int len;
    bool escaped, overflow;
    // the job
    engine_job job;
    engine_step step;
    msr_type type;
    int waited_s;  // of the RCD's waiting time
    uint64_t started_ns;  // when the measurement was started
    model_timer timer;
} s_eng;

uint32_t m16c_fault(const char *block, const char *word) {
    char key[64];
    snprintf(key, sizeof key, "fault.%s.%s", block, word);
    return (uint32_t)scenario_value(key);
}

double m16c_line_hz() {
    double f = scenario_value("mains.freq");
    return f > 0 ? f : 50.0;
}

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF, no final XOR.
static uint16_t engine_crc(const uint8_t *p, int n) {
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < n; i++) {
        crc ^= p[i];
        for (int b = 0; b < 8; b++)
            crc = crc & 1 ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    return crc;
}

void m16c_ident_block(uint8_t out[M16C_IDENT_SIZE]) {
    idm16c id{};
    id.pile = 1;
    id.hard = 1;
    id.soft[0] = scenario_value("rcdb") != 0 ? 1 : 0;
    char version[M16C_VERSION_LENGTH + 1] = "";
    m16c_flash_version(version);
    snprintf(id.soft + 1, sizeof id.soft - 1, "%s%s", IDENT_TEXT, version);
    static_assert(sizeof id == M16C_IDENT_SIZE, "the identification block");
    memcpy(out, &id, sizeof id);
}

// One block as one SLIP frame towards the instrument, from at_ns; dropped whole when the line
// has no room for it, or while the co-processor is silent.
static void engine_send(uint16_t addr, const void *data, int n, uint64_t at_ns) {
    if (scenario_value("m16c.silent") != 0)
        return;
    uint8_t raw[M16C_FRAME_MAX];
    raw[0] = (uint8_t)n;
    raw[1] = (uint8_t)(n >> 8);
    raw[2] = (uint8_t)addr;
    raw[3] = (uint8_t)(addr >> 8);
    memcpy(raw + 4, data, (size_t)n);
    raw[4 + n] = 0;
    raw[5 + n] = (uint8_t)engine_crc(raw, 4 + n);
    if (scenario_value("link.corrupt") != 0) {
        raw[5 + n] ^= 0xFF;
        scenario_put("link.corrupt", 0);
    }
    uint8_t line[2 * M16C_FRAME_MAX + 2];
    int k = 0;
    line[k++] = SLIP_END;
    for (int i = 0; i < n + 6; i++) {
        if (raw[i] == SLIP_END || raw[i] == SLIP_ESC) {
            line[k++] = SLIP_ESC;
            line[k++] = raw[i] == SLIP_END ? SLIP_ESC_END : SLIP_ESC_ESC;
        } else {
            line[k++] = raw[i];
        }
    }
    line[k++] = SLIP_END;
    if (serial_room(serial_port::us1) >= k)
        m16c_send(line, k, at_ns);
}

// The status block: busy, or idle unless the co-processor is stuck busy.
static void engine_status(bool busy, uint64_t at_ns) {
    res_msrd st{(uint8_t)(busy || scenario_value("m16c.busy") != 0 ? 1 : 0)};
    engine_send(MGR_ADDR_RES_MSRD, &st, sizeof st, at_ns);
}

template <typename T> static void engine_send_block(uint16_t addr, const T &block) {
    engine_send(addr, &block, sizeof block, cpu_now_ns());
}

// The blocks of the acquisition sub-function the last prm_acq asked for.
static void engine_sample() {
    prm_acq p = m16c_param<prm_acq>(MGR_ADDR_PRM_ACQ);
    switch ((acq_function)p.iv_function) {
    case acq_function::clamp_current: {
        res_amp b;
        m16c_build_amp(&b);
        engine_send_block(MGR_ADDR_RES_AMP, b);
        return;
    }
    case acq_function::power: {
        if (p.iv_trace_out) {
            res_curve c;
            m16c_build_curve(&c, false);
            engine_send_block(MGR_ADDR_RES_CURVL, c);
            m16c_build_curve(&c, true);
            engine_send_block(MGR_ADDR_RES_CURVN, c);
        }
        res_watt b;
        m16c_build_watt(&b);
        engine_send_block(MGR_ADDR_RES_WATT, b);
        return;
    }
    case acq_function::voltage_harmonics:
    case acq_function::current_harmonics: {
        res_fft b;
        m16c_build_fft(&b, (acq_function)p.iv_function == acq_function::current_harmonics);
        engine_send_block(MGR_ADDR_RES_FFT, b);
        return;
    }
    default:
        if (p.iv_function > (uint8_t)acq_function::phase_rotation)
            return;  // no such sub-function: nothing to report
        res_volt b;
        m16c_build_volt(&b);
        engine_send_block(MGR_ADDR_RES_VOLT, b);
        return;
    }
}

// The result block(s) of the measurement that ran.
static void engine_result() {
    switch (s_eng.type) {
    case msr_type::resistance: {
        res_ohm b;
        m16c_build_ohm(m16c_param<prm_ohm>(MGR_ADDR_PRM_OHM), &b);
        engine_send_block(MGR_ADDR_RES_OHM, b);
        return;
    }
    case msr_type::continuity: {
        res_cont b;
        m16c_build_cont(m16c_param<prm_cont>(MGR_ADDR_PRM_CONT), &b);
        engine_send_block(MGR_ADDR_RES_CONT, b);
        return;
    }
    case msr_type::loop: {
        prm_loop p = m16c_param<prm_loop>(MGR_ADDR_PRM_LOOP);
        res_loop b;
        m16c_build_loop(p, &b);
        engine_send_block(MGR_ADDR_RES_LOOP, b);
        if (p.iv_dropout_meas) {
            res_dropout d;
            m16c_build_dropout(p, &d);
            engine_send_block(MGR_ADDR_RES_DROPOUT, d);
        }
        return;
    }
    case msr_type::insulation: {
        res_mohm b;
        double elapsed = (double)(cpu_now_ns() - s_eng.started_ns) / M16C_SECOND_NS;
        m16c_build_mohm(m16c_param<prm_mohm>(MGR_ADDR_PRM_MOHM), elapsed, &b);
        engine_send_block(MGR_ADDR_RES_MOHM, b);
        return;
    }
    case msr_type::rcd: {
        res_rcd b;
        m16c_build_rcd(m16c_param<prm_rcd>(MGR_ADDR_PRM_RCD), &b);
        engine_send_block(MGR_ADDR_RES_RCD, b);
        return;
    }
    case msr_type::earth_3p: {
        res_3p b;
        m16c_build_3p(m16c_param<prm_3p>(MGR_ADDR_PRM_3P), &b);
        engine_send_block(MGR_ADDR_RES_3P, b);
        return;
    }
    default: return;
    }
}

static void engine_next(engine_step step, uint64_t after_ns) {
    s_eng.step = step;
    model_timer_at(&s_eng.timer, cpu_now_ns() + after_ns);
}

// A delayed RCD kind waits before its test; every second of it is reported.
static void engine_rcd_wait() {
    prm_rcd p = m16c_param<prm_rcd>(MGR_ADDR_PRM_RCD);
    if (s_eng.waited_s >= p.iv_tempo_type_s) {
        engine_next(engine_step::result, m16c_measure_ns(s_eng.type));
        return;
    }
    s_eng.waited_s++;
    res_rcd b{};
    b.tempo_type_s = (uint8_t)s_eng.waited_s;
    engine_send_block(MGR_ADDR_RES_RCD, b);
    engine_next(engine_step::rcd_wait, M16C_SECOND_NS);
}

// The job's step is due (model timer, alarm context).
static void engine_tick() {
    if (!s_eng.running || s_eng.job == engine_job::none)
        return;
    if (scenario_value("m16c.silent") != 0) {  // hung: the job stands still
        model_timer_at(&s_eng.timer, cpu_now_ns() + M16C_MONITOR_NS);
        return;
    }
    uint64_t now = cpu_now_ns();
    switch (s_eng.step) {
    case engine_step::report_busy:
        engine_status(true, now);
        if (s_eng.job == engine_job::ident) {
            uint8_t id[M16C_IDENT_SIZE];
            m16c_ident_block(id);
            engine_send(MGR_ADDR_IDM16C, id, sizeof id, now);
            engine_status(false, now);
            s_eng.job = engine_job::none;
        } else if (s_eng.job == engine_job::monitor) {
            engine_next(engine_step::sample, M16C_MONITOR_NS);
        } else if (s_eng.type == msr_type::rcd) {
            s_eng.waited_s = 0;
            engine_rcd_wait();
        } else {
            engine_next(engine_step::result, m16c_measure_ns(s_eng.type));
        }
        return;
    case engine_step::rcd_wait: engine_rcd_wait(); return;
    case engine_step::result:
        engine_result();
        if (s_eng.type == msr_type::insulation) {  // reads on until it is stopped
            engine_next(engine_step::result, M16C_SECOND_NS);
            return;
        }
        engine_status(false, now);
        s_eng.job = engine_job::none;
        return;
    case engine_step::sample:
        engine_sample();
        engine_next(engine_step::sample, M16C_MONITOR_NS);
        return;
    }
}

static void engine_command(uint8_t type, uint8_t startstop, uint64_t at_ns) {
    if (type == M16C_PRODUCTION_REQUEST && !startstop)
        m16c_files_request_production();  // answered as a stop: its one-byte status
    if (!startstop) {
        if (s_eng.job == engine_job::measure && s_eng.type == msr_type::insulation)
            m16c_insulation_stopped(m16c_param<prm_mohm>(MGR_ADDR_PRM_MOHM), at_ns);
        s_eng.job = engine_job::none;
        model_timer_stop(&s_eng.timer);
        engine_status(false, at_ns + M16C_ANSWER_NS);
        return;
    }
    if (s_eng.job != engine_job::none)
        return;  // one job at a time
    switch ((msr_type)type) {
    case msr_type::identification: s_eng.job = engine_job::ident; break;
    case msr_type::acquisition: s_eng.job = engine_job::monitor; break;
    case msr_type::resistance:
    case msr_type::continuity:
    case msr_type::loop:
    case msr_type::insulation:
    case msr_type::rcd:
    case msr_type::earth_3p: s_eng.job = engine_job::measure; break;
    default: return;  // not a function of this firmware
    }
    s_eng.type = (msr_type)type;
    s_eng.started_ns = at_ns;
    s_eng.step = engine_step::report_busy;
    model_timer_at(&s_eng.timer, at_ns + M16C_ANSWER_NS);
}

static void engine_frame(uint64_t at_ns) {
    const uint8_t *f = s_eng.frame;
    int c = s_eng.len;
    if (c < 6)
        return;
    int n = f[0] | f[1] << 8;
    if (c != n + 6 || f[c - 2] != 0 || f[c - 1] != (uint8_t)engine_crc(f, c - 2))
        return;
    int addr = f[2] | f[3] << 8;
    if (addr + n > M16C_SPACE)
        return;
    memcpy(m16c_space + addr, f + 4, (size_t)n);
    if (addr == MGR_ADDR_PRM_MSRD && n >= (int)sizeof(prm_msrd))
        engine_command(f[4], f[5], at_ns);
}

static void engine_store(uint8_t b) {
    if (s_eng.len == M16C_FRAME_MAX)
        s_eng.overflow = true;
    else
        s_eng.frame[s_eng.len++] = b;
}

static void engine_receive(void *, uint8_t byte, uint64_t at_ns) {
    if (!s_eng.running)
        return;
    if (byte == SLIP_END) {
        if (s_eng.len && !s_eng.overflow && scenario_value("m16c.silent") == 0)
            engine_frame(at_ns);
        s_eng.len = 0;
        s_eng.escaped = s_eng.overflow = false;
    } else if (s_eng.escaped) {
        s_eng.escaped = false;
        engine_store(byte == SLIP_ESC_END ? SLIP_END : byte == SLIP_ESC_ESC ? SLIP_ESC : byte);
    } else if (byte == SLIP_ESC) {
        s_eng.escaped = true;
    } else {
        engine_store(byte);
    }
}

void m16c_engine_attach() {
    model_timer keep = s_eng.timer;  // its alarm may be linked from an earlier init
    s_eng = {};
    s_eng.timer = keep;
    model_timer_init(&s_eng.timer, engine_tick);
}

// A start from reset: everything in progress and every block received is forgotten.
static uint32_t engine_start(void *, bool bootloader, bool) {
    model_timer_stop(&s_eng.timer);
    s_eng.job = engine_job::none;
    s_eng.len = 0;
    s_eng.escaped = s_eng.overflow = false;
    memset(m16c_space, 0, sizeof m16c_space);
    s_eng.running = !bootloader;  // the resident bootloader is not this model's
    if (s_eng.running && scenario_value("m16c.busy") != 0)
        engine_status(true, cpu_now_ns());
    return M16C_LINK_RATE;
}

static void engine_stop(void *) {
    s_eng.running = false;
    s_eng.job = engine_job::none;
    model_timer_stop(&s_eng.timer);
}

void m16c_engine_busy_changed() {
    if (s_eng.running && s_eng.job == engine_job::none)
        engine_status(false, cpu_now_ns());
}

const m16c_peer m16c_engine_peer = {nullptr, engine_start, engine_stop, engine_receive};
