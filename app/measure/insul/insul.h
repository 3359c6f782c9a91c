// insul.h - the insulation position: the insulation resistance at 1000, 500, 250, 100 or 50 V
// while TEST is held, with the main screen (11), the measurement page (14), the alarm and
// test-voltage pages (12, 13) and the record views (98, 99).
//
// The co-processor measures (prm_mohm, res_mohm, msr_type 5); these screens check the
// terminals, format each reading, judge it once it is stable against the alarm threshold of the
// test voltage, drive the alarm output and tone, move the resistance gauge and fill the current
// record (type 3, marks 2 pass and 3 fail). All of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_screen.h"
#include "measure/display_slots.h"
#include "measure/measure_widgets.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t INSUL_SCREEN_MAIN = 11, INSUL_SCREEN_ALARM = 12, INSUL_SCREEN_VOLTAGE = 13,
                  INSUL_SCREEN_RESULT = 14, INSUL_SCREEN_VIEW_MAIN = 98,
                  INSUL_SCREEN_VIEW_RESULT = 99;
constexpr int32_t INSUL_TYPE = 3;
constexpr int16_t INSUL_MSG_VOLTAGE = 46, INSUL_MSG_NO_N = 47;
constexpr uint32_t INSUL_REFUSED = 0x10000, INSUL_WARN_BIT13 = 0x2000;
constexpr uint8_t INSUL_LIMIT_BIT = 1u << 1;  // of limit_enable2: the insulation alarm

// Widget ids.
constexpr int32_t INSUL_KEY_VOLTAGE = 1, INSUL_KEY_ALARM = 3;
constexpr int32_t INSUL_ICON = 180, INSUL_PRESENT = 181, INSUL_PRESS_TEST = 131,
                  INSUL_SCALE = 130, INSUL_GAUGE = 230, INSUL_MARKER = 132, INSUL_ARROWS = 133;
constexpr int32_t INSUL_TEXT_A = 210, INSUL_UNIT_A = 216;
// The marker's x is this plus the gauge position.
constexpr int32_t INSUL_GAUGE_X = 73;

constexpr int INSUL_SLOTS = 4;
extern display_slot insul_slots[INSUL_SLOTS];

// The measurement page's state: start time (seconds of the clock), elapsed seconds, the two
// previous readings (P1 the last) and the gauge position, pixels.
extern uint32_t insul_start_time;
extern float insul_elapsed;
extern float insul_previous1, insul_previous2;
extern int32_t insul_gauge;
extern int32_t insul_marker_x;

extern const gui_image insul_pass, insul_fail, insul_unjudged, insul_present, insul_blank,
    insul_key_voltage, insul_key_alarm_on, insul_key_alarm_off, insul_key_blank, insul_arrows;
extern const gui_image *const insul_plug_pictures[4];
// The press-TEST picture of the language, read by insul_show_press_test.
extern gui_image insul_press_test;

// Soft-key caption and page-12 text of a test-voltage code (code 2's above 4).
const char *insul_voltage_caption(uint8_t code);
const char *insul_voltage_text(uint8_t code);

// The gauge position of a resistance, clamped to 10 kohm .. 1 Gohm: a logarithmic scale of
// 196 pixels, 39.2 a decade, so 10 kohm gives 0, 1 Mohm 78, 1 Gohm 196.
int32_t insul_gauge_position(float ohms);

void insul_voltage_monitor(int mode, gui_ctx *ctx);
void insul_record_voltages(gui_ctx *ctx);
void insul_show_press_test(mgr_state *s);
void insul_fill_record(gui_ctx *ctx);
// One res_mohm block: readings, errors, stability, judging, icons.
void insul_compute(gui_ctx *ctx);
void insul_record_compute(gui_ctx *ctx);
// The page-14 state of a new test: P1 0, P2 -1, slot A 10 kohm, elapsed 0, the gauge at 0.
void insul_reset_readings();
// The terminal voltage after a test: widget 181 shows the voltage present above 25 V.
void insul_discharge(gui_ctx *ctx);

// Shared helpers of the screens.
bool insul_voltage_ready(const mgr_state *s);
void insul_error_page(gui_ctx *ctx, int32_t back);
bool insul_alarm_on(const mgr_state *s);
void insul_set_alarm(mgr_state *s, bool on);
void insul_place_marker(float limit);

int insul_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);
int insul_result_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);
int insul_alarm_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                       uint32_t count);
int insul_voltage_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                         uint32_t count);
int insul_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);
int insul_result_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                               uint32_t count);

// Page 12's threshold after a down step past 2000 Mohm: the value for the edited position, or
// -1 when that position keeps the value.
float insul_limit_down_value(int pos);

extern gui_widget *const insul_main_list[];
extern const uint32_t INSUL_MAIN_COUNT;
extern gui_widget *const insul_result_list[];
extern const uint32_t INSUL_RESULT_COUNT;
extern gui_widget *const insul_alarm_list[];
extern const uint32_t INSUL_ALARM_COUNT;
extern gui_widget *const insul_voltage_list[];
extern const uint32_t INSUL_VOLTAGE_COUNT;

extern int32_t insul_choice;       // widget 107 of pages 12 and 13
extern int32_t insul_unit_choice;  // widget 108 of page 12: 0 kohm, 1 Mohm
extern char insul_limit_text[8];   // widget 101 of page 12

}  // namespace korvex
