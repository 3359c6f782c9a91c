// mgr_battery.h - battery and charger supervision: the battery block of "/dev/pwr0", the
// charger state from the board's power-source register, the small state machine that keeps
// the battery monitor's mode in step with the charger, the battery summary "/var/.pwr", and
// the charging screen (screen 73) shown at OFF while a charger is connected.
//
// Power modes of the monitor (pwr_status.mode): 1 start value of the copy, 2 on the external
// supply and charging, 4 charge complete, 8 on battery, 16 on battery at 10 % or less (set in
// the copy only; the next read brings the monitor's own mode back).
//
// All of it runs in the mgrd thread, on mgr_state and the globals below.
#pragma once
#include <cstddef>
#include <cstdint>
#include "gui/gui_loop.h"
#include "gui/gui_widget.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t SCREEN_CHARGING = 73;
// The board's power-source register: a byte on the external bus, its two low bits s.
constexpr uint32_t PWR_SOURCE_REGISTER = 0x70000004;
// Charger states (mgr_charger_state): s = 0 -> charging, s = 2 -> complete, s = 1 or 3 -> none.
constexpr int CHARGER_NONE = 0, CHARGER_CHARGING = 1, CHARGER_COMPLETE = 2;
// Mode 16 of the copy: on battery with 10 % or less.
constexpr uint8_t PWR_MODE_LOW = 16;

// "/var/.pwr": the battery summary, rewritten at every read of the battery block.
#pragma pack(push, 1)
struct pwr_info {
    uint16_t capacity_max;  // the capacity word of pwr_status
    uint16_t capa_rest;     // the charge
    uint8_t adapter;        // 1 while a charger is present
    uint8_t padding;        // 0
};
#pragma pack(pop)
static_assert(sizeof(pwr_info) == 6 && offsetof(pwr_info, adapter) == 4, "/var/.pwr layout");

// The charging screen's own state and the charger state machine's counter.
extern uint32_t charge_screen_second;  // second of the last tick handled
extern int32_t arrow_phase;            // 0/1, flips at each arrow update
extern int32_t arrow_index;            // arrow shown last, 0-5
extern int32_t full_debounce;          // consecutive "complete" checks in mode 2

// Reads the 24-byte battery block into ctx->state->pwr_status and writes "/var/.pwr". 0, or -1
// when fewer than 24 bytes were read (pwr_error = -1 when the device did not open).
int mgr_read_battery(gui_ctx *ctx);
// The charger state 0, 1 or 2 (CHARGER_*) from the board's power-source register; drives the
// charger indicator (mgr_board_ioctl 257 while charging, 258 otherwise). mgr_state.charger is
// the tick's copy, which this leaves alone.
int mgr_charger_state(gui_ctx *ctx);
// Reads the battery block and sets the monitor's mode from the charger state; sets
// charge_kind. 0 (-1 without a context).
int mgr_battery_init(gui_ctx *ctx);
// Opens "/dev/pwr0", sends one request with its argument, closes it. 0, or -1 when the device
// cannot be opened.
int mgr_pwr_command(uint32_t argument, uint32_t request);
// One step of the charger state machine on a fresh battery block. 0, or -1 when the block
// could not be read (charge 0, charge_kind 1).
int mgr_charger_step(gui_ctx *ctx);
// The picture kind of a power mode: 3 for modes 2, 8 and 16, 5 for mode 4, 1 otherwise.
uint8_t mgr_charge_kind(uint8_t mode);

// Screen 73 has no widgets: the cell picture fills the screen.
constexpr uint32_t MGR_CHARGING_COUNT = 0;
extern gui_widget *const mgr_charging_list[1];
// Screen 73's handler.
int mgr_charging_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);
// The battery-cell picture of a kind (0, 1 "cell_on.bmp", 2, 4 "cellend.bmp", 3
// "cell_hs.bmp") centred on the whole screen, then the LCD refreshed; a missing picture shows
// the file-not-found picture.
void mgr_show_battery_cell(mgr_state *s, int kind);
// Charge arrow 0-5 ("/mnt/share/locale/arrow1.bmp" to "arrow6.bmp") at (84, 72), then the LCD
// refreshed; a missing picture is not drawn.
void mgr_show_charge_arrow(mgr_state *s, int index);

}  // namespace korvex
