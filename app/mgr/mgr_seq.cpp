// mgr_seq.cpp - measurement sequencing (mgr_seq.h).
//
// States (seq): 0 idle, 1 start monitoring, 2 start measuring, 3 stopping then measure,
// 5 measurement started (waiting for busy), 6 measuring, 7 stopping then monitor,
// 8 monitoring started (waiting for busy), 9 monitoring; 4 does nothing. States 3 and 7 send
// the stop again at every step while the co-processor stays busy; states 5 and 8 wait for a
// status of exactly 1, states 6 and 9 for 0. msr_deadline only moves later while a sequence
// runs; the idle state clears it. A stop or a start a step sends gives the deadline its wait
// only when something came back from the co-processor since the step's last send (or no
// deadline runs): the stop that states 3 and 7 repeat at tick rate, or a start a page repeats,
// keeps the deadline of the first, so a co-processor gone silent still times out. Data
// arriving moves the deadline on (mgr_tick).
#include <cstring>
#include "mgr/mgr_seq.h"
#include "ulib/syscalls.h"

namespace korvex {

char seq_debug_text[SEQ_DEBUG_TEXT_SIZE] = "   ";
uint32_t last_stop_time;
// msrd_reads (the arrivals mgr_tick counts) when a step last sent a stop or a start.
static uint32_t seq_reads_at_send;

constexpr uint32_t SEQ_STOP_WAIT_S = 5;      // for a stop to be answered
constexpr long SEQ_MONITOR_PAUSE_US = 5000;  // between prm_acq and its start
constexpr uint16_t FRESH_RESULTS = 0x7FFE;   // data_fresh bits 1 to 14
constexpr uint16_t FRESH_ALL_BUT_R8C = 0xFFFE;

// The lead-compensation block of the continuity, earth and loop/line positions.
constexpr int ROTARY_CONTINUITY = 28, ROTARY_INSULATION = 29, ROTARY_EARTH = 30,
              ROTARY_LOOP = 31, ROTARY_LINE = 32, ROTARY_RCD_RAMP = 33, ROTARY_RCD_TRIP = 34,
              ROTARY_CLAMP = 35, ROTARY_PHASE = 36, ROTARY_POWER = 37, ROTARY_HARMONICS = 38;
constexpr uint16_t LEAD_REPEAT = 1, LEAD_CURRENT_MA = 200, LEAD_DOMFREQ = 1;

static uint32_t seq_now() { return (uint32_t)time(nullptr); }

static bool seq_busy(const mgr_state *s) { return s->res_msrd.msr_status != 0; }

static void seq_debug(const char *action) { memcpy(seq_debug_text, action, 3); }

// The deadline is at least `seconds` from now.
static void seq_deadline_at_least(mgr_state *s, uint32_t seconds) {
    uint32_t at = seq_now() + seconds;
    if (s->msr_deadline < at)
        s->msr_deadline = at;
}

// The deadline of a stop (stop true) or a start a step has just sent: at least the stop's
// wait, or the running type's allowance, unless nothing came back since the step's last send
// while a deadline runs; then it stays as it was.
static void seq_sent(mgr_state *s, bool stop) {
    bool heard = s->msrd_reads != seq_reads_at_send || s->msr_deadline == 0;
    seq_reads_at_send = s->msrd_reads;
    if (!heard)
        return;
    if (stop)
        seq_deadline_at_least(s, SEQ_STOP_WAIT_S);
    else
        mgr_set_deadline(s);
}

static void seq_write_msrd(mgr_state *s) {
    mgr_block_write(s->mem_fd, MGR_ADDR_PRM_MSRD, &s->prm_msrd, sizeof s->prm_msrd);
}

template <typename T> static void seq_write(mgr_state *s, uint16_t addr, const T &block) {
    mgr_block_write(s->mem_fd, addr, &block, sizeof block);
}

// The stop held in the prm_msrd copy, when the co-processor is busy: true when it was sent.
static bool seq_send_stop(mgr_state *s, uint16_t clear_fresh) {
    if (s->prm_msrd.startstop != 0 || !seq_busy(s))
        return false;
    seq_write_msrd(s);
    s->data_fresh &= (uint16_t)~clear_fresh;
    seq_debug("s  ");
    return true;
}

int mgr_start_monitor(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->prm_acq.iv_exec_cpt = 0;
    if (seq_send_stop(s, FRESH_ALL_BUT_R8C))
        return SEQ_STOP_SENT;
    if (seq_busy(s)) {
        seq_debug("-- ");
        return SEQ_BUSY;
    }
    s->prm_msrd = prm_msrd{(uint8_t)msr_type::acquisition, 1};
    seq_write(s, MGR_ADDR_PRM_ACQ, s->prm_acq);
    usleep(SEQ_MONITOR_PAUSE_US);
    seq_debug("S  ");
    seq_write_msrd(s);
    s->data_fresh &= (uint16_t)~FRESH_MSRD;
    return SEQ_STARTED;
}

// The lead-compensation measurement of the rotary position: its block and msr_type 2; other
// positions send no block and keep msr_type.
static void seq_write_lead_block(mgr_state *s) {
    uint8_t polar;
    switch (s->rotary_code) {
    case ROTARY_CONTINUITY: polar = CONT_POLAR_LEAD_CONT; break;
    case ROTARY_EARTH: polar = CONT_POLAR_LEAD_3P; break;
    case ROTARY_LOOP:
    case ROTARY_LINE: polar = CONT_POLAR_LEAD_LOOP; break;
    default: return;
    }
    prm_cont lead{};
    lead.iv_polar = polar;
    lead.iv_repeat = LEAD_REPEAT;
    lead.iv_curent = LEAD_CURRENT_MA;
    lead.iv_domfreq = LEAD_DOMFREQ;
    seq_write(s, MGR_ADDR_PRM_CONT, lead);
    s->prm_msrd.msr_type = (uint8_t)msr_type::continuity;
}

// The block of the rotary position from its copy, and its msr_type; other positions (setup)
// send nothing and keep msr_type.
static void seq_write_position_block(mgr_state *s) {
    msr_type type;
    switch (s->rotary_code) {
    case ROTARY_CONTINUITY:
        if (s->prm_cont.iv_curent == 0) {
            seq_write(s, MGR_ADDR_PRM_OHM, s->prm_ohm);
            type = msr_type::resistance;
        } else {
            seq_write(s, MGR_ADDR_PRM_CONT, s->prm_cont);
            type = msr_type::continuity;
        }
        break;
    case ROTARY_INSULATION: seq_write(s, MGR_ADDR_PRM_MOHM, s->prm_mohm); type = msr_type::insulation; break;
    case ROTARY_EARTH: seq_write(s, MGR_ADDR_PRM_3P, s->prm_3p); type = msr_type::earth_3p; break;
    case ROTARY_LOOP:
    case ROTARY_LINE: seq_write(s, MGR_ADDR_PRM_LOOP, s->prm_loop); type = msr_type::loop; break;
    case ROTARY_RCD_RAMP:
    case ROTARY_RCD_TRIP: seq_write(s, MGR_ADDR_PRM_RCD, s->prm_rcd); type = msr_type::rcd; break;
    case ROTARY_PHASE:
    case ROTARY_POWER:
        s->prm_acq.iv_function = (uint8_t)(s->rotary_code == ROTARY_PHASE
                                               ? acq_function::phase_rotation
                                               : acq_function::power);
        [[fallthrough]];
    case ROTARY_CLAMP:
    case ROTARY_HARMONICS:
        seq_write(s, MGR_ADDR_PRM_ACQ, s->prm_acq);
        type = msr_type::acquisition;
        break;
    default: return;
    }
    s->prm_msrd.msr_type = (uint8_t)type;
}

int mgr_start_measurement(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    if (seq_send_stop(s, FRESH_RESULTS))
        return SEQ_STOP_SENT;
    if (seq_busy(s)) {
        seq_debug("-- ");
        return SEQ_BUSY;
    }
    if (s->lead_comp_pending)
        seq_write_lead_block(s);
    else
        seq_write_position_block(s);
    s->prm_msrd.startstop = 1;
    seq_write_msrd(s);
    seq_debug("S  ");
    return SEQ_STARTED;
}

// Starting monitoring from states 1, 7 (busy) and 9: a stop first when busy.
static void seq_restart_monitor(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    s->prm_msrd.startstop = 0;
    int r = mgr_start_monitor(ctx);
    if (r == SEQ_STOP_SENT) {
        s->seq_state = seq::stop_then_monitor;
        seq_sent(s, true);
    } else if (r == SEQ_STARTED) {
        s->seq_state = seq::monitor_started;
        seq_sent(s, false);
    }
}

bool mgr_voltages_ready(const mgr_state *s) {
    return s->seq_state == seq::monitoring &&
           (s->data_fresh & (FRESH_VOLT_NEW | FRESH_VOLT_SHOWN)) != 0;
}

bool mgr_take_voltages(mgr_state *s) {
    if (s->seq_state != seq::monitoring || !(s->data_fresh & FRESH_VOLT_NEW))
        return false;
    s->data_fresh = (uint16_t)((s->data_fresh & ~FRESH_VOLT_NEW) | FRESH_VOLT_SHOWN);
    return true;
}

int mgr_msr_step(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    bool busy = seq_busy(s);
    int result = 0, r;
    switch (s->seq_state) {
    case seq::idle:
        if (busy && seq_now() > last_stop_time) {
            s->prm_msrd.startstop = 0;
            mgr_start_measurement(ctx);
            last_stop_time = seq_now();
        }
        s->msr_deadline = 0;
        break;
    case seq::start_monitor: seq_restart_monitor(ctx); break;
    case seq::start_measure:
        s->prm_msrd.startstop = 0;
        r = mgr_start_measurement(ctx);
        if (r == SEQ_STOP_SENT) {
            s->seq_state = seq::stop_then_measure;
            seq_sent(s, true);
        } else if (r == SEQ_STARTED) {
            s->seq_state = seq::measure_started;
            seq_sent(s, false);
        }
        break;
    case seq::stop_then_measure:
        if (!busy) {
            if (mgr_start_measurement(ctx) == SEQ_STARTED) {
                s->seq_state = seq::measure_started;
                seq_sent(s, false);
            }
        } else {
            s->prm_msrd.startstop = 0;
            if (mgr_start_measurement(ctx) == SEQ_STOP_SENT)
                seq_sent(s, true);
        }
        break;
    case seq::measure_started:
        if (s->res_msrd.msr_status == 1) {
            s->seq_state = seq::measuring;
            mgr_set_deadline(s);
        }
        break;
    case seq::measuring:
        if (busy)
            break;
        s->prm_msrd.startstop = 0;
        r = mgr_start_monitor(ctx);
        if (r == SEQ_STOP_SENT) {
            s->seq_state = seq::stop_then_monitor;
            s->msr_deadline += SEQ_STOP_WAIT_S;
        } else if (r == SEQ_STARTED) {
            s->seq_state = seq::monitor_started;
            seq_sent(s, false);
        }
        break;
    case seq::stop_then_monitor:
        if (busy) {
            seq_restart_monitor(ctx);
            break;
        }
        if (mgr_start_monitor(ctx) == SEQ_STARTED) {
            s->seq_state = seq::monitor_started;
            seq_sent(s, false);
        }
        result = 1;
        break;
    case seq::monitor_started:
        if (s->res_msrd.msr_status == 1) {
            s->seq_state = seq::monitoring;
            mgr_set_deadline(s);
        }
        break;
    case seq::monitoring:
        if (!busy)
            seq_restart_monitor(ctx);
        break;
    case seq::none: break;
    }
    seq_debug_text[2] = (char)('0' + (int)s->seq_state % 10);
    return result;
}

// r(x): the integer part of x + 0.5.
static uint32_t seq_round(float x) { return (uint32_t)(x + 0.5f); }

// The loop functions' allowance in supply periods, by function and smoothing.
static uint32_t seq_loop_periods(const prm_loop &p) {
    static const uint8_t quick[] = {10, 3, 3, 10, 10, 10}, smooth[] = {40, 15, 15, 16, 40, 40};
    int f = p.iv_function;
    if (f < 0 || f > 5)
        return 6;
    return p.iv_smoothvalue < 2 ? quick[f] : smooth[f];
}

void mgr_set_deadline(mgr_state *s) {
    float a = s->res_volt.freq == 0.0f ? 1.0f : 50.0f / s->res_volt.freq;
    uint32_t allowance;
    switch ((msr_type)s->prm_msrd.msr_type) {
    case msr_type::loop: allowance = seq_loop_periods(s->prm_loop) * seq_round(a); break;
    case msr_type::acquisition: allowance = 14; break;
    case msr_type::rcd:
        allowance = seq_round(24.0f * a);
        if (s->setup_values.rcd_kind != 0)  // the delayed kinds wait before their test
            allowance += s->setup_values.rcd_start_wait;
        break;
    case msr_type::earth_3p: allowance = 20; break;
    default: allowance = 6; break;
    }
    uint32_t at = seq_now() + allowance;
    if (at > s->msr_deadline)
        s->msr_deadline = at;
}

void mgr_autooff_restart(mgr_state *s) {
    if (s->setup_values.autooff_delay == 0)
        return;
    uint32_t base = display_source == DISPLAY_LIVE ? s->clock_shown : seq_now();
    s->autooff_deadline = base + (uint32_t)s->setup_values.autooff_delay;
}

void mgr_read_all_results(gui_ctx *ctx) {
    mgr_state *s = ctx->state;
    struct {
        uint16_t addr;
        uint16_t size;
        void *into;
        uint32_t bit;
    } const blocks[] = {
        {MGR_ADDR_RES_VOLT, sizeof(res_volt), &s->res_volt, READ_VOLT},
        {MGR_ADDR_RES_AMP, sizeof(res_amp), s->result, READ_AMP},
        {MGR_ADDR_RES_FFT, sizeof(res_fft), s->result, READ_FFT},
        {MGR_ADDR_RES_WATT, sizeof(res_watt), s->result, READ_WATT},
        {MGR_ADDR_RES_CONT, sizeof(res_cont), s->result, READ_CONT},
        {MGR_ADDR_RES_OHM, sizeof(res_ohm), s->result, READ_OHM},
        {MGR_ADDR_RES_MOHM, sizeof(res_mohm), s->result, READ_MOHM},
        {MGR_ADDR_RES_3P, sizeof(res_3p), s->result, READ_3P},
        {MGR_ADDR_RES_LOOP, sizeof(res_loop), s->result, READ_LOOP},
        {MGR_ADDR_RES_DROPOUT, sizeof(res_dropout), s->result, READ_LOOP},
        {MGR_ADDR_RES_RCD, sizeof(res_rcd), s->result, READ_RCD},
        {MGR_ADDR_RES_CURVL, sizeof(res_curve), &s->res_curvl, READ_CURVL},
        {MGR_ADDR_RES_CURVN, sizeof(res_curve), &s->res_curvn, READ_CURVN},
    };
    for (auto &b : blocks)
        if (mgr_block_read(s->mem_fd, b.addr, b.into, b.size) > 0)
            s->read_mask |= b.bit;
}

}  // namespace korvex
