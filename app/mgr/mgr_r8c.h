// mgr_r8c.h - mgrd's side of the board supervisor (R8C): its register file as "/dev/r8c0"
// shows it (the file position is the register number), the writers of the parameter
// registers, the initialisation with one reset and retry, and the read-back of the registers
// the R8C owns.
//
// mgr_state.r8c_regs holds the whole file at the registers' own positions: 0-52 as last read,
// 53-78 as mgrd means them. Every access is one seek and one transfer followed by a 10 ms
// pause, which gives the serial window protocol time to finish. All of it runs in the mgrd
// thread.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

// Register numbers (u16 values little-endian, low byte at the number).
constexpr int R8C_VERSION = 0, R8C_INTERRUPT = 2, R8C_MSR_INFO_CLAMP = 3,
              R8C_MSR_INFO_REMOTE = 4, R8C_MSR_FLTR_TEMP = 9, R8C_MSR_FLTR_BATT = 11,
              R8C_MAX_VNPE = 23, R8C_FLG_START = 52;
constexpr int R8C_LOOP_INFORMATION = 53, R8C_INVERT_LN = 54, R8C_INTGR_HIGH_VOLTAGE = 55,
              R8C_ENABLE_INTERRUPT = 56, R8C_BOUND_VOLTAGE = 57, R8C_AMPLITUDE_ADJUST = 59,
              R8C_PASSWD_ADJUST = 60, R8C_START_ADJUST = 62, R8C_BOUND_TEMP = 63,
              R8C_BOUND_BATT = 65, R8C_MAXVOLTAGERESET = 67, R8C_ALERT_DEFAULT = 68,
              R8C_ALERT_RATIO = 70, R8C_DEUXFILS = 72, R8C_RESERVE2 = 74, R8C_RESERVE3 = 76,
              R8C_IRQ_QUERY = 78;
constexpr int R8C_RES_COUNT = 53;       // registers 0-52, read
constexpr int R8C_PRM_FIRST = 53;       // registers 53-78, written
constexpr int R8C_READBACK_COUNT = 25;  // registers 53-77 read back by mgr_r8c_read

// Interrupt register bits.
constexpr uint8_t R8C_IRQ_ALARM_LPE = 0x01, R8C_IRQ_ALARM_NPE = 0x08, R8C_IRQ_STOP = 0x10,
                  R8C_IRQ_POWER_OFF = 0x40, R8C_IRQ_MASK_REQUEST = 0x80;
// enable_interrupt: the idle mask, and the bit that arms the high-voltage integration.
constexpr uint8_t R8C_MASK_IDLE = 0xC0, R8C_MASK_HIGH_VOLTAGE = 0x20;

// Start values of the parameter registers.
constexpr uint16_t R8C_BOUND_VOLTAGE_DEFAULT = 158, R8C_BOUND_TEMP_DEFAULT = 403,
                   R8C_BOUND_BATT_DEFAULT = 1026;
constexpr uint8_t R8C_AMPLITUDE_DEFAULT = 100;
// A version of this or below is an R8C whose registers must be written again.
constexpr uint16_t R8C_VERSION_REWRITE = 524;
// Counts of msr_fltr_batt per volt of the battery; touch-voltage volts to bound_voltage counts.
constexpr float R8C_BATT_COUNTS_PER_VOLT = 128.2153f;
constexpr float R8C_BOUND_COUNTS_PER_VOLT = 3.1571493f;

// The number of mgr_r8c_init calls since start (debug).
extern int32_t r8c_rewrite_count;

uint16_t mgr_r8c_u16(const mgr_state *s, int reg);
void mgr_r8c_put_u16(mgr_state *s, int reg, uint16_t value);

// The writers: seek r8c_wr_fd to the first register, write from the copy, wait 10 ms.
// Result: 0 every byte written, 1 a short write (a write that took nothing included: it is no
// success), -1 an error; each clears data_fresh bit 0 only when all its bytes went. mgr_r8c_write_alarm_mask first sets
// intgr_high_voltage (1 when the mask arms it and res_volt.vln_rms is 300 V or more) and
// writes registers 55 and 56 one after the other; its result is the second write's.
int mgr_r8c_write_alarm_mask(gui_ctx *ctx);
// bound_voltage, then bound_temp and bound_batt: -1 when either write failed, else the
// second's result.
int mgr_r8c_write_bounds(gui_ctx *ctx);
int mgr_r8c_write_maxvoltagereset(gui_ctx *ctx);
int mgr_r8c_write_loop_info(gui_ctx *ctx);  // loop_information, invert_ln, intgr_high_voltage
int mgr_r8c_write_deuxfils(gui_ctx *ctx);
int mgr_r8c_write_flg_start(gui_ctx *ctx);
// Puts bound_batt back to its start value when it differs: the write's result, else 0.
int mgr_r8c_restore_batt_bound(gui_ctx *ctx);
// Writes the parameter registers, resets the R8C once when it does not answer and writes them
// again, then reads registers 0-52 back. 0 when it answered, 1 when it did not.
int mgr_r8c_init(gui_ctx *ctx);
// Reads registers 53-77 back and keeps the ones the R8C owns (the adjustments, the alert
// values and the reserves). 0.
int mgr_r8c_read(gui_ctx *ctx);

}  // namespace korvex
