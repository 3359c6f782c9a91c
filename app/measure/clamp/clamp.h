// clamp.h - the current-clamp position: the AC current in a conductor through a clamp on the
// clamp input, with its alarm threshold. Screens: the main screen (51) monitoring the terminal
// voltages, the measurement page (52), the alarm page (77) and the record views (95 of page 52,
// 96 of screen 51).
//
// The board supervisor reports the clamp kind plugged in (R8C register 3); the family derives
// the clamp ratio code the co-processor scales by, the range checks of a reading and the range
// of the alarm page from it (clamp_kind_row). The co-processor measures with the acquisition's
// clamp sub-function (prm_acq, msr_type 4) and returns res_amp; page 52 judges each reading
// against the threshold and keeps the current record (type 17, marks 0 pass and 1 fail) up to
// date. The harmonics and power screens call clamp_range before an acquisition with the clamp.
// All of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_screen.h"
#include "measure/display_slots.h"
#include "measure/measure_widgets.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t CLAMP_SCREEN_MAIN = 51, CLAMP_SCREEN_RESULT = 52, CLAMP_SCREEN_ALARM = 77,
                  CLAMP_SCREEN_VIEW_RESULT = 95, CLAMP_SCREEN_VIEW_MAIN = 96;
constexpr int32_t CLAMP_TYPE = 17;
constexpr int16_t CLAMP_MSG_NONE = 65, CLAMP_MSG_FREQUENCY = 108, CLAMP_MSG_NEGATIVE = 125,
                  CLAMP_MSG_ABOVE_21 = 126, CLAMP_MSG_ABOVE_210 = 127;
constexpr uint8_t CLAMP_ALARM_BIT = 1u << 2;  // limit_enable2: the clamp alarm is on
constexpr float CLAMP_FREQ_MIN = 15.8f, CLAMP_FREQ_MAX = 450.0f;
constexpr uint8_t CLAMP_ACQ_FUNCTION = 1;     // prm_acq.iv_function: clamp current

// Widget ids.
constexpr int32_t CLAMP_KEY_ALARM = 3, CLAMP_ICON = 180, CLAMP_RATIO = 214, CLAMP_ARROWS = 130;
constexpr int32_t CLAMP_TEXT_A = 210, CLAMP_UNIT_A = 216;

// Kinds the harmonics and power positions name: 0 or 1 no clamp; 3 the clamp they measure with.
constexpr uint8_t CLAMP_KIND_NONE = 1, CLAMP_KIND_POWER = 3;

// What a clamp kind means to this family. Kinds past the table take its last row.
enum class clamp_check : uint8_t {
    none,       // every reading is judged
    absent,     // no clamp: page 52 is refused
    upto_21,    // negative: 125; above 21 A: 126
    upto_210,   // negative: 125; above 210 A: 127
};
struct clamp_kind_row {
    uint8_t ratio;     // the ratio code sent in prm_acq.iv_clamp
    clamp_check check;
};
const clamp_kind_row &clamp_kind_info(uint8_t kind);

// The kind the board supervisor reports (R8C register 3).
uint8_t clamp_kind(const mgr_state *s);
// The ratio code of the kind plugged in, stored in prm_acq.iv_clamp of s (not sent).
uint8_t clamp_range(mgr_state *s);
// The five-character text of a ratio code: "x100 ", "x1000", "x10K ", "x100K", else blanks.
const char *clamp_ratio_text(uint8_t code);

// The alarm page's range for a ratio code: its largest threshold in A, the printf format of
// the A text (five characters), and the value a down step that passes the maximum on any digit
// but the first leaves (the first digit's step leaves the maximum).
struct clamp_alarm_range {
    float max;
    const char *format;
    float down_value;
};
const clamp_alarm_range &clamp_alarm_range_of(uint8_t ratio);

constexpr int CLAMP_SLOTS = 1;
extern display_slot clamp_slots[CLAMP_SLOTS];
extern char clamp_ratio_buffer[8];   // widget 214

extern const gui_image clamp_pass, clamp_fail, clamp_unjudged, clamp_plain, clamp_key_alarm_on,
    clamp_key_alarm_off;

// reset 1 clears the reading and skips the next two; 0 processes the res_amp copy in result.
void clamp_compute(int reset, gui_ctx *ctx);
void clamp_fill_record(gui_ctx *ctx);
void clamp_record_compute(gui_ctx *ctx);
// The readings still to skip (the first two after a start or restart).
int16_t clamp_skip_count();

void clamp_keys(gui_ctx *ctx, bool alarm_on);
// TEST released on a screen that may start a measurement: page 52, or message 65.
void clamp_start(gui_ctx *ctx);

int clamp_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);
int clamp_result_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);
int clamp_result_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                               uint32_t count);
int clamp_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);
int clamp_alarm_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                       uint32_t count);

extern gui_widget *const clamp_main_list[];
extern const uint32_t CLAMP_MAIN_COUNT;
extern gui_widget *const clamp_result_list[];
extern const uint32_t CLAMP_RESULT_COUNT;
extern gui_widget *const clamp_alarm_list[];
extern const uint32_t CLAMP_ALARM_COUNT;

extern int32_t clamp_alarm_choice;   // widget 107 of page 77: 0 off, 1 on
extern int32_t clamp_unit_choice;    // widget 108 of page 77: 0 mA, 1 A
extern char clamp_alarm_text[8];     // widget 101 of page 77

}  // namespace korvex
