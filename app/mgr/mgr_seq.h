// mgr_seq.h - measurement sequencing: the state machine that moves the measurement
// co-processor between voltage monitoring and the measurement of the rotary position, never
// starting a function while another runs.
//
// Screens ask for a transition by setting seq_state (seq::start_monitor, seq::start_measure,
// seq::idle) and calling mgr_msr_step; the callbacks step it at tick rate. "Busy" is the copy
// of res_msrd, refreshed only when the co-processor writes the block (mgr_tick). A deadline
// guards each running state; the event callback resets the co-processor when it passes. All
// of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

// Three characters for the debug widget: the last start/stop action ('s' stop sent, 'S'
// start sent, '-' busy, 'r' a status arrived, 'R' a result arrived), a character that cycles
// at each result arrival, and the digit of the last state entered. Further characters are
// free for other debug texts (the battery supervision puts the charge after them).
constexpr int SEQ_DEBUG_TEXT_SIZE = 16;
extern char seq_debug_text[SEQ_DEBUG_TEXT_SIZE];
// The second in which the idle state last re-sent a stop.
extern uint32_t last_stop_time;

// What the start helpers did: nothing (the co-processor is still busy), a stop was sent, or
// the function was started.
constexpr int SEQ_BUSY = 0, SEQ_STARTED = 1, SEQ_STOP_SENT = 2;

// Starts voltage monitoring (prm_acq, then prm_msrd {4, 1}), or sends the stop held in the
// prm_msrd copy when its startstop is 0 and the co-processor is busy. SEQ_* above.
int mgr_start_monitor(gui_ctx *ctx);
// The same for the measurement of the rotary position, or of the lead compensation while
// lead_comp_pending is set.
int mgr_start_measurement(gui_ctx *ctx);
// One step of the state machine; 1 when state 7 found the co-processor idle, else 0.
int mgr_msr_step(gui_ctx *ctx);
// True while monitoring once a voltage block has arrived since the start.
bool mgr_voltages_ready(const mgr_state *s);
// True once for each voltage block that arrives while monitoring, which it marks shown: a
// screen's idle tick updates its voltage rows when this says so.
bool mgr_take_voltages(mgr_state *s);
// Moves msr_deadline to now plus the allowance of the running msr_type when that is later.
void mgr_set_deadline(mgr_state *s);
// Restarts the automatic power-off deadline (nothing when the delay is 0).
void mgr_autooff_restart(mgr_state *s);
// Reads every result block into s and sets in read_mask the ones that held fresh data.
void mgr_read_all_results(gui_ctx *ctx);

// read_mask bits.
constexpr uint32_t READ_VOLT = 0x001, READ_AMP = 0x002, READ_FFT = 0x004, READ_WATT = 0x008,
                   READ_CONT = 0x010, READ_OHM = 0x020, READ_MOHM = 0x040, READ_3P = 0x080,
                   READ_LOOP = 0x100, READ_RCD = 0x200, READ_CURVL = 0x400, READ_CURVN = 0x800;

}  // namespace korvex
