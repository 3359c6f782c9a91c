// line_screens.h - the line position's screens: the main screen (32) with its terminal-voltage
// monitor, the result screen (36) that runs one line-impedance test, the record views of a line
// record (120 its terminal voltages, 117 its result), the settings menu (33), the
// network-voltage page (34) and the line limit page (35).
//
// The screens use the loop family's widget lists (the main screen's rows, the result page's
// rows, the settings, network and limit pages) and its soft keys. Handlers follow the
// toolkit's conventions (gui_screen.h) and run in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_screen.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t SCREEN_LINE_NETWORK = 34, SCREEN_LINE_LIMITS = 35;
constexpr int32_t SCREEN_LINE_VIEW_RESULT = 117, SCREEN_LINE_VIEW_VOLTAGES = 120;

// Soft key 1 of the line screens: to the voltage-drop screens (their tab in front).
extern const gui_image key_dv_zi;

// Soft key 1 := key_dv_zi when the voltage-drop screens are offered (drop_option), else blank.
void line_show_drop_key(const mgr_state *s);

int line_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int line_result_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int line_view_voltages_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                              uint32_t count);
int line_view_result_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                            uint32_t count);
// The stored result of the current record in the result layout: Zi, Ri, Li and Ik with the
// verdict picture; a record holding a message shows the no-value forms and no result.
void line_view_result(gui_ctx *ctx);

int line_settings_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int line_network_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
// Page 35: 1, or 0 when an up or down key changed the mode (the page was repainted).
int line_limit_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
// Page 35 prepared for the mode of its list (limit_page_state.mode): the value of that mode
// (lineAlarm0 to lineAlarm2, the active limit for no limit) clamped to what the edit field's
// six characters hold, its text, and the widgets the mode shows.
void line_limit_prepare(mgr_state *s);
// Page 35's widget list on instruments with the protective-device limit (the mode list with
// the device's choice, on the upper row); the rotary switch installs it.
gui_widget *const *mgr_rcdb_list_35(uint32_t *count);

}  // namespace korvex
