// line_monitor.h - the terminal-voltage monitor of the line position's main screens (also
// used by the voltage-drop and clamp main screens), its twin for a record's stored voltages,
// and the board supervisor's mode for a line test. Rows: L-PE (value 210, unit 216), L-N
// (211, 217), N-PE (212, 218); the connection picture in widget 180.
#pragma once
#include "gui/gui_loop.h"

namespace korvex {

// mode MONITOR_RESET (1): the rows cleared to their no-value form, the L/N code forgotten so the
// next one is sent; MONITOR_UPDATE (0): the rows from res_volt, the L/N code sent to the board
// supervisor when it changed; a voltage block with an error opens the error page instead.
void line_voltage_monitor(int mode, gui_ctx *ctx);
// The same rows from the voltage block of the current record; nothing is sent.
void line_record_voltages(gui_ctx *ctx);
// The board supervisor set for a line test: two-wire (mask 241) when PE is flagged, else 240.
void line_r8c_test_mode(gui_ctx *ctx);

}  // namespace korvex
