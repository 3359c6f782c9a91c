// loop_screens.h - the loop position's screens: the main screens of the loop test (21) and of
// the earth by the loop method (20, when an earth rod is seen), their terminal-voltage
// monitors, the soft-key and start helpers the family shares, the loop result pages (28, 29),
// the earth-by-loop result pages (30, 31, 104) and the device choice page (136).
//
// Handlers follow the toolkit's conventions (gui_screen.h) and run in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_screen.h"

namespace korvex {

// Soft-key, connection and page pictures of the family.
extern const gui_image key_test_current, key_high_current, key_lead_on, key_lead_off, key_tools,
    key_smooth_on, key_smooth_off, key_blank, icon_rod, page_arrows, hint_ok;
// Indexed by bit 10 + 2 x bit 11 of res_volt.warning.
extern const gui_image *const plug_pictures[4];

// Widget ids shared by the family's screens.
constexpr int32_t LOOP_KEY_CURRENT = 1, LOOP_KEY_LEADS = 2, LOOP_KEY_SETTINGS = 3;
constexpr int32_t MAIN_WIDGET_PLUG = 180;

// Soft key 1: the test current (6, 9, 12 mA: " 6 mA" ...) or the high current (" UFk " when
// the fault voltage is measured, else " -x-").
void loop_current_key(int16_t current, int use_uf);
// Soft key 2: the leads compensated or not.
void loop_lead_key(int on);
// Soft key 1 of the smoothing pages: off for 1 or less, else on.
void loop_smoothing_key(int16_t value);
// The R8C's start mode of a loop test: mask 248 with L and N reversed, else 249, two-wire
// with the N terminal flagged; of an earth-by-loop test: 248 reversed, else 249.
void loop_start(gui_ctx *ctx);
void earth_loop_start(gui_ctx *ctx);

// The terminal-voltage monitors: mode 1 resets, mode 0 updates from res_volt.
constexpr int MONITOR_UPDATE = 0, MONITOR_RESET = 1;
void loop_voltage_monitor(int mode, gui_ctx *ctx);
void loop_earth_monitor(int mode, gui_ctx *ctx);

int loop_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);
int loop_earth_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                      uint32_t count);
int loop_high_result_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                            uint32_t count);
int loop_low_result_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                           uint32_t count);
int loop_earth_uf_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                         uint32_t count);
int loop_earth_ra_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                         uint32_t count);
int loop_earth_sel_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                          uint32_t count);
int pdt_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);

// The widget lists of the screens (the screen table's rows).
extern gui_widget *const loop_main_list[];
extern const uint32_t LOOP_MAIN_COUNT;
extern gui_widget *const loop_earth_main_list[];
extern const uint32_t LOOP_EARTH_MAIN_COUNT;
extern gui_widget *const loop_result_list[];
extern const uint32_t LOOP_RESULT_COUNT;
extern gui_widget *const loop_earth_result_list[];
extern const uint32_t LOOP_EARTH_RESULT_COUNT;
extern gui_widget *const pdt_list_widgets[];
extern const uint32_t PDT_WIDGET_COUNT;

}  // namespace korvex
