// harm.h - the harmonics position: the harmonics 1 to 51 of the L-N voltage (record type 21) or
// of a clamp's current (type 22) with their RMS value and THD, shown as a bar graph with a
// cursor (61) or as a paged table (78), with the main screen (59), the record view (110) and
// the choice pages of the kind (60), the display (75) and the THD reference (76).
//
// The co-processor sends a res_fft block continuously while the acquisition runs (prm_acq
// sub-function 3 or 4); the pages show every block, never judge (marks 0 and 255) and keep the
// range messages in error_message. All of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_screen.h"
#include "measure/display_slots.h"
#include "measure/measure_widgets.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t HARM_SCREEN_MAIN = 59, HARM_SCREEN_KIND = 60, HARM_SCREEN_BARS = 61,
                  HARM_SCREEN_SCALE = 75, HARM_SCREEN_THD = 76, HARM_SCREEN_TABLE = 78,
                  HARM_SCREEN_VIEW = 110;
constexpr int32_t HARM_TYPE_VOLTAGE = 21, HARM_TYPE_CURRENT = 22;
constexpr uint8_t HARM_FUNCTION_MONITOR = 0, HARM_FUNCTION_VOLTAGE = 3, HARM_FUNCTION_CURRENT = 4;
constexpr int16_t HARM_MSG_FREQ_LOW = 41, HARM_MSG_FREQ_HIGH = 42, HARM_MSG_N = 54,
                  HARM_MSG_U_HIGH = 59, HARM_MSG_NO_CLAMP = 65, HARM_MSG_CLAMP = 72,
                  HARM_MSG_U_LOW = 74, HARM_MSG_I_FREQ_LOW = 108, HARM_MSG_I_LOW = 110,
                  HARM_MSG_I_HIGH = 127;
constexpr uint32_t HARM_REFUSED = 0x10000, HARM_REFUSED_WARNING = 0x20000;
constexpr int32_t HARM_KIND_VOLTAGE = 0, HARM_KIND_CURRENT = 1;
constexpr int32_t HARM_SCALE_LINEAR = 0, HARM_SCALE_LOG = 1, HARM_SCALE_TABLE = 2;
constexpr int HARM_BARS = 50;      // harmonic 51 is measured but has no bar
constexpr int HARM_CHECK_SKIPS = 3;  // text refreshes before the range checks run

// Widget ids.
constexpr int32_t HARM_KEY_KIND = 1, HARM_KEY_SCALE = 2, HARM_KEY_THD = 3;
constexpr int32_t HARM_ICON = 180, HARM_WARNING = 181;
constexpr int32_t HARM_NUMBER = 120, HARM_AMPLITUDE = 121, HARM_THD_TEXT = 122,
                  HARM_PERCENT = 123, HARM_RMS = 124;
constexpr int32_t HARM_GRAPH = 130, HARM_SCALE_LIN_PICTURE = 131, HARM_SCALE_LOG_PICTURE = 132;
constexpr int32_t HARM_TABLE_LINE = 120, HARM_TABLE_LAST = 130, HARM_TABLE_FIRST = 131,
                  HARM_TABLE_MIDDLE = 132, HARM_TABLE_MARKER = 133;
constexpr int32_t HARM_CHOICE = 107;

constexpr int HARM_SLOTS = 4;  // A: L-N voltage or harmonic number, B: amplitude, C, D
extern display_slot harm_slots[HARM_SLOTS];
extern display_slot harm_rms_slot;  // the RMS value of the bar page

extern int32_t harm_bars[FFT_HARMONICS];  // bar heights, the data of widget 130
extern int32_t harm_cursor;               // 0 to 49: harmonic harm_cursor + 1
extern float harm_log_max;
extern int32_t harm_choice;               // the list of the choice pages

extern const gui_image harm_warning_img, harm_present_img, harm_plain_img;

// ---- values of a res_fft block (harm_compute.cpp)
// The largest of h01 to h51.
uint32_t harm_largest(const res_fft &r);
// Bar heights: linear h x 100 / M (nothing changes when M is 0); logarithmic: the integer
// part of log10(h) x 100 / L with L the largest log10(h) (starting from *log_max), h 0 giving
// 0, nothing changing unless L > 0.
void harm_bars_linear(const res_fft &r, uint32_t largest, int32_t *bars);
void harm_bars_log(const res_fft &r, float *log_max, int32_t *bars);
// The bars of the display choice from a block; returns M. Shows the scale picture.
uint32_t harm_compute_bars(gui_ctx *ctx, const res_fft &r);
// Amplitude of harmonic n (1 to 51) in volts or amperes.
float harm_amplitude(const res_fft &r, int n);
// "THDF= %5.1f %" or "THDR= %5.1f %" by the THD reference.
void harm_thd_text(char *out, int size, const res_fft &r, int32_t thd_ref);
// The range checks of a live block: the message code, 0 for a valid block, -1 when a current
// block's clamp is not the harmonics clamp. Values that are not numbers fail.
int16_t harm_range_code(const res_fft &r, bool current, uint8_t clamp_kind);

// ---- screens and their texts
void harm_voltage_monitor(int reset, gui_ctx *ctx);
// 0 ready, 1 refused with a message (or, between the frequency bounds' ends, without one),
// 2 refused by the voltage block.
int harm_voltage_check(mgr_state *s);
void harm_bar_text(int reset, gui_ctx *ctx);
void harm_record_text(gui_ctx *ctx);
// res_fft, the R8C registers and the message words into the current record; result stored.
void harm_store(mgr_state *s);
// The record type and soft-key captions from the live choices.
void harm_keys(mgr_state *s, bool from_record);
void harm_start(gui_ctx *ctx);

int harm_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);
int harm_bar_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);
int harm_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                       uint32_t count);
int harm_kind_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);
int harm_scale_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                      uint32_t count);
int harm_thd_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);

// ---- the table page (harm_table.cpp)
struct harm_table_state {
    int32_t page;       // P, 0 to 6
    int32_t next;       // K: index of the next harmonic to print
    int32_t rendered;   // the page last rendered, -1 none
    int32_t line;       // S, 0 to 7
    int32_t marker_x, marker_y, marker_width, marker_height, marker_on;
    int32_t rms_row;
};
extern harm_table_state harm_table;
constexpr int HARM_TABLE_LINES = 8, HARM_TABLE_TEXT = 40;
extern char harm_table_text[HARM_TABLE_LINES][HARM_TABLE_TEXT];
void harm_table_render(gui_ctx *ctx, int32_t page);
void harm_table_line(int32_t line);
int harm_table_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                      uint32_t count);

bool harm_stored(const mgr_state *s);
void harm_stop(gui_ctx *ctx);

extern gui_widget *const harm_main_list[];
extern const uint32_t HARM_MAIN_COUNT;
extern gui_widget *const harm_bar_list[];
extern const uint32_t HARM_BAR_COUNT;
extern gui_widget *const harm_table_list[];
extern const uint32_t HARM_TABLE_COUNT;
extern gui_widget *const harm_kind_list[];
extern gui_widget *const harm_scale_list[];
extern gui_widget *const harm_thd_list[];
extern const uint32_t HARM_CHOICE_COUNT;

}  // namespace korvex
