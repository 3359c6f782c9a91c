// power.h - the power position: the active power P, the voltage U, the current I (through a
// clamp) and the power factor PF of a load, with the main screen (55), the network-type page
// (57), the result page (58), the waveform page (56) and the record views (108, 109).
//
// The co-processor measures as acquisition sub-function 2 (res_watt, and with iv_trace_out
// the two 256-sample curves res_curvl and res_curvn). The family never judges: its records
// (type 19 single-phase, 20 three-phase) keep the marks 0 and 255 and the range message in
// error_message. All of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_screen.h"
#include "measure/display_slots.h"
#include "measure/measure_widgets.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t POWER_SCREEN_MAIN = 55, POWER_SCREEN_WAVE = 56, POWER_SCREEN_NETWORK = 57,
                  POWER_SCREEN_RESULT = 58, POWER_SCREEN_VIEW_MAIN = 108,
                  POWER_SCREEN_VIEW_RESULT = 109;
constexpr int32_t POWER_TYPE_SINGLE = 19, POWER_TYPE_THREE = 20;
constexpr uint8_t POWER_FUNCTION_MONITOR = 0, POWER_FUNCTION_MEASURE = 2;
constexpr int16_t POWER_MSG_FREQ_LOW = 41, POWER_MSG_FREQ_HIGH = 42, POWER_MSG_L = 53,
                  POWER_MSG_N = 54, POWER_MSG_VIEW_N = 56, POWER_MSG_U_HIGH = 59,
                  POWER_MSG_NO_CLAMP = 65, POWER_MSG_WAVE_FREQ = 70, POWER_MSG_CLAMP = 71,
                  POWER_MSG_U_LOW = 75, POWER_MSG_I_LOW = 124, POWER_MSG_I_HIGH = 127;

// Widget ids.
constexpr int32_t POWER_KEY_NETWORK = 1, POWER_KEY_WAVE = 2;
constexpr int32_t POWER_ICON = 180, POWER_WARNING = 181, POWER_ARROWS = 130, POWER_CHOICE = 107,
                  POWER_PF_TEXT = 214;
constexpr int32_t POWER_WAVE_U = 130, POWER_WAVE_I = 131, POWER_WAVE_I_UP = 132,
                  POWER_WAVE_I_DOWN = 133;

// Slots A to E: A the L-N voltage or P, B L-PE or U, C L-N or I, D N-PE, E PF.
constexpr int POWER_SLOTS = 5;
extern display_slot power_slots[POWER_SLOTS];

extern const gui_image power_warning_img, power_empty_img;

// ---- checks and computing (power_compute.cpp)
// 41 below 15.8 Hz, 42 above 65.05 Hz or between 17.5 and 44.95 Hz, else 0; a frequency that
// is not a number gives 41.
int16_t power_freq_check(float hz);
// The power factor as shown: values just beyond 1 in magnitude (below 1.05) are taken as 1.
float power_pf_clamp(float pf);
void power_voltage_monitor(int mode, gui_ctx *ctx);
void power_prepare_record(gui_ctx *ctx);
// mode 1 prepares page 58; other modes judge and format the res_watt block in mgr_state.
void power_compute(int mode, gui_ctx *ctx);
// The res_watt block, the message words and (unless not r8c) the R8C registers into the record.
void power_fill_record(mgr_state *s, bool r8c);
// The checks of TEST on screen 55 and on the record views: the message code or 0.
int16_t power_test_check(const mgr_state *s, bool views, bool view_result);
// The checks of the waveform key on screen 55: the message code or 0.
int16_t power_wave_check(const mgr_state *s);
void power_keys(uint8_t triphase);
void power_message(gui_ctx *ctx, int16_t code);
void power_help(gui_ctx *ctx);

// ---- the waveform page (power_wave.cpp)
constexpr int POWER_CURVES = 4;
extern int32_t power_curve[POWER_CURVES][CURVE_SAMPLES];  // widgets 130 to 133
extern int16_t power_shown_message;
// mode 1 prepares the page; other modes draw the newest curve blocks.
void power_wave_compute(int mode, gui_ctx *ctx);
// The point of a voltage sample: 96 x s / 128, truncated toward zero.
int32_t power_wave_point(int8_t sample);
// The current curve from its samples: centred on their mean, scaled by 96/128 and, when it
// reaches beyond 96, rescaled to fill -96 to +96.
void power_current_curve(const uint8_t *samples, int32_t *out);

// ---- record views (power_views.cpp)
void power_record_voltages(gui_ctx *ctx);
void power_record_compute(gui_ctx *ctx);

int power_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);
int power_network_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                         uint32_t count);
int power_result_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);
int power_wave_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                      uint32_t count);
int power_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);
int power_result_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                               uint32_t count);

extern int32_t power_choice;  // widget 107 of page 57

extern gui_widget *const power_main_list[];
extern const uint32_t POWER_MAIN_COUNT;
extern gui_widget *const power_result_list[];
extern const uint32_t POWER_RESULT_COUNT;
extern gui_widget *const power_network_list[];
extern const uint32_t POWER_NETWORK_COUNT;
extern gui_widget *const power_wave_list[];
extern const uint32_t POWER_WAVE_COUNT;

// Text lines of the waveform page.
constexpr int POWER_WAVE_TEXT = 24;
extern char power_wave_text[4][POWER_WAVE_TEXT];  // Urms, Umax, Irms, Imax

}  // namespace korvex
