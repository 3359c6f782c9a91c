// mgr_power.h - switching the instrument off: at the OFF position, on an empty battery or the
// R8C's request, at the automatic power-off (standby, which saves the state record and the
// current test record for the next power-on), and when the charger is pulled on the charging
// screen; the resume from standby; the indicator output shared by the alarm and the charger;
// the sequencing debug widget.
//
// Standby files: "/etc/.xgui" (the whole mgr_state) and "/etc/.mem" (the 740-byte current
// record) exist only between a standby and the next other power-off, which deletes them. A
// resume takes them only when the image has this build's size and layout and words
// (mgr_state_is_ours) and the switch has not moved; it keeps this run's descriptors, clock and
// record pointer, which no image may bring back. All of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

// Modes of mgr_power_off.
constexpr int POWER_OFF_SWITCH = 0, POWER_OFF_BATTERY = 1, POWER_OFF_STANDBY = 2,
              POWER_OFF_UNPLUGGED = 3;

constexpr const char *MGR_XGUI_PATH = "/etc/.xgui";
constexpr const char *MGR_MEM_PATH = "/etc/.mem";

// Indicator commands of mgr_board_ioctl (the "/dev/board" requests of the PA25 line).
constexpr uint16_t INDICATOR_RESET = 0, INDICATOR_CHARGER_ON = 257, INDICATOR_CHARGER_OFF = 258,
                   INDICATOR_ALARM_ON = 260, INDICATOR_ALARM_OFF = 264;

// Widget id of the sequencing debug text.
constexpr int32_t MGR_DEBUG_WIDGET = 233;

// Saves the setup and the battery state and switches the board off (the mode's extras above).
// Does not return when the board takes the shutdown; returns in mode 0 when the switch has
// left OFF meanwhile, and in any mode when the shutdown request fails.
void mgr_power_off(gui_ctx *ctx, int mode);
// mgr_power_off in mode 3.
void mgr_power_off_unplugged(gui_ctx *ctx);
// Restores the standby state when the standby files are this build's and the switch (the
// start key code) is where it was; may replace *key by 255 (the position is handled).
void mgr_resume(gui_ctx *ctx, uint8_t *key);
// Deletes the standby files, so that the next power-on starts afresh: every switching off but
// standby does, and so does the restart that ends a PC session, after which the setup in force
// is the one the PC left, not the one the standby image holds.
void mgr_standby_files_remove();
// One indicator command (INDICATOR_*): the alarm's commands always go to the board; a charger
// command only while the alarm does not hold the output.
void mgr_board_ioctl(uint16_t command);
// The failed-test alarm on the indicator: on takes the output, off releases it.
void mgr_alarm_output(int on);
// Shows widget 233 while debug output is on, hides it otherwise.
void mgr_show_debug_widget(gui_ctx *ctx);

}  // namespace korvex
