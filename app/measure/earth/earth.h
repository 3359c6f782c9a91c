// earth.h - the three-pole earth position: the earth electrode's resistance RE with the probes
// S and H (mode 1 also shows RS and RH), with the main screen (15), the result page (19), the
// record views (111, 112) and the mode, lead-compensation and limit pages (16, 17, 18).
//
// Before a test the main screen monitors U HE (the L-PE channel) and U SE (the N-PE channel)
// and refuses a test above 25 V. The co-processor measures (prm_3p, res_3p, msr_type 7); these
// screens format and judge RE against the earth limit and fill the current record (type 4,
// marks 0 pass and 1 fail). All of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_screen.h"
#include "measure/display_slots.h"
#include "measure/measure_widgets.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t EARTH_SCREEN_MAIN = 15, EARTH_SCREEN_MODE = 16, EARTH_SCREEN_LEAD = 17,
                  EARTH_SCREEN_LIMIT = 18, EARTH_SCREEN_RESULT = 19, EARTH_SCREEN_VIEW_MAIN = 111,
                  EARTH_SCREEN_VIEW_RESULT = 112;
constexpr int32_t EARTH_TYPE = 4;
constexpr int16_t EARTH_MSG_BIT2 = 48, EARTH_MSG_BIT3 = 49, EARTH_MSG_BIT1 = 50,
                  EARTH_MSG_USE = 51, EARTH_MSG_UHE = 52, EARTH_MSG_104 = 104,
                  EARTH_MSG_105 = 105, EARTH_MSG_106 = 106, EARTH_MSG_107 = 107,
                  EARTH_MSG_NEGATIVE = 202, EARTH_MSG_LEAD_VOLTAGE = 44, EARTH_MSG_LEAD_NO_N = 47;
constexpr uint32_t EARTH_REFUSED = 0x10000;
constexpr float EARTH_VOLTAGE_MAX = 25.0f;
constexpr uint8_t EARTH_LIMIT_BIT = 1u << 2, EARTH_LEAD_BIT = 1u << 2;

// Widget ids.
constexpr int32_t EARTH_KEY_MODE = 1, EARTH_KEY_LEAD = 2, EARTH_KEY_LIMIT = 3;
constexpr int32_t EARTH_ICON = 180, EARTH_STORED = 130;
constexpr int32_t EARTH_TEXT_A = 210, EARTH_UNIT_A = 216;

constexpr int EARTH_SLOTS = 3;
extern display_slot earth_slots[EARTH_SLOTS];

extern const gui_image earth_pass, earth_fail, earth_error, earth_present, earth_plain,
    earth_key_mode[2], earth_key_lead_on, earth_key_lead_off, earth_key_limit_on,
    earth_key_limit_off, earth_lead_wait, earth_lead_done;

// The result page's state (msr_done): -1 measuring, 0 judged and not in the record, 1 in the
// record, 2 its message shown.
constexpr int8_t EARTH_MEASURING = -1, EARTH_JUDGED = 0, EARTH_STORED_RESULT = 1,
                 EARTH_MESSAGE_SHOWN = 2;
int8_t earth_result_state(const mgr_state *s);
void earth_set_result_state(mgr_state *s, int8_t state);

void earth_voltage_monitor(int first, gui_ctx *ctx);
void earth_record_voltages(gui_ctx *ctx);
void earth_fill_record(gui_ctx *ctx);
// reset 1 clears the readings; 0 processes the res_3p block in mgr_state.result.
void earth_compute(int reset, gui_ctx *ctx);
void earth_record_compute(gui_ctx *ctx);
// The pre-test of TEST released; main: on screen 15 (its slot values, its message order).
// Opens screen 19 or the error page.
void earth_pretest(gui_ctx *ctx, bool main);
// The lead measurement's pre-check: 1 above 12.5 V, 2 L or PE out of range, 3 bit 2 clear, 0.
int earth_lead_check(const mgr_state *s);

void earth_error_page(gui_ctx *ctx, int32_t back);
void earth_keys(uint8_t mode, bool lead_on, bool limit_on);
void earth_show_rows(uint8_t mode);

int earth_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);
int earth_result_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);
int earth_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);
int earth_result_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                               uint32_t count);
int earth_mode_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                      uint32_t count);
int earth_lead_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                      uint32_t count);
int earth_limit_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                       uint32_t count);

// The limit page's value after a down step past 40 kohm: by the caret's digit (1 to 5 of the
// kilo-ohm text, the point not counted), or -1 when that digit keeps the value.
float earth_limit_down_value(int digit);

extern gui_widget *const earth_main_list[];
extern const uint32_t EARTH_MAIN_COUNT;
extern gui_widget *const earth_result_list[];
extern const uint32_t EARTH_RESULT_COUNT;
extern gui_widget *const earth_mode_list[];
extern const uint32_t EARTH_MODE_COUNT;
extern gui_widget *const earth_lead_list[];
extern const uint32_t EARTH_LEAD_COUNT;
extern gui_widget *const earth_limit_list[];
extern const uint32_t EARTH_LIMIT_COUNT;

extern int32_t earth_choice;       // widget 107 of pages 16 and 18
extern int32_t earth_unit_choice;  // widget 108 of page 18: 0 ohm, 1 kohm
extern char earth_limit_text[8];   // widget 101 of page 18

}  // namespace korvex
