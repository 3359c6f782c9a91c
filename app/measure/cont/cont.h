// cont.h - the continuity position: continuity at 200 or 12 mA and the resistance test, with
// the main screen (3), the result page (10), their record views (84, 85), the settings pages
// (4, 6, 7, 8, 9) and the lead compensation (5).
//
// The test current iv_curent of prm_cont chooses the mode everywhere: 0 resistance (prm_ohm,
// res_ohm, record type 2), 12 or 200 continuity (prm_cont, res_cont, record type 1). The
// co-processor measures; these screens check the terminals before a start, format and judge
// the result block in mgr_state.result and fill the current record. All of it runs in the
// mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_screen.h"
#include "measure/display_slots.h"
#include "measure/measure_widgets.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t CONT_SCREEN_MAIN = 3, CONT_SCREEN_CURRENT = 4, CONT_SCREEN_LEAD = 5,
                  CONT_SCREEN_MENU = 6, CONT_SCREEN_REPEAT = 7, CONT_SCREEN_POLARITY = 8,
                  CONT_SCREEN_LIMIT = 9, CONT_SCREEN_RESULT = 10, CONT_SCREEN_VIEW_MAIN = 84,
                  CONT_SCREEN_VIEW_RESULT = 85;
constexpr int32_t CONT_TYPE_CONTINUITY = 1, CONT_TYPE_RESISTANCE = 2;
constexpr uint16_t CONT_MODE_OHM = 0, CONT_MODE_12MA = 12, CONT_MODE_200MA = 200;

// Messages of the family.
constexpr int16_t CONT_MSG_VOLTAGE = 44, CONT_MSG_PLUG = 45, CONT_MSG_BIT13 = 46,
                  CONT_MSG_NO_N = 47, CONT_MSG_NOT_JUDGED = 101, CONT_MSG_ERROR_BIT6 = 129,
                  CONT_MSG_NEGATIVE = 202;
// The refusal mark of a pre-test in the warning word.
constexpr uint32_t CONT_REFUSED = 0x10000;
// The largest L-PE voltage a test starts with.
constexpr float CONT_VOLTAGE_MAX = 12.5f;

// Widget ids.
constexpr int32_t CONT_KEY_CURRENT = 1, CONT_KEY_LEAD = 2, CONT_KEY_MENU = 3;
constexpr int32_t CONT_ICON = 180, CONT_WARNING = 181, CONT_ACTIVITY = 130;
constexpr int32_t CONT_TEXT_A = 210, CONT_UNIT_A = 216;

// Slots A to D: the large value and the three small rows.
constexpr int CONT_SLOTS = 4;
extern display_slot cont_slots[CONT_SLOTS];

// Pictures of the family (in memory).
extern const gui_image cont_pass, cont_fail, cont_frozen, cont_activity[2], cont_key_current,
    cont_key_lead_on, cont_key_lead_off, cont_key_blank, cont_key_menu, cont_key_repeat_on,
    cont_key_repeat_off, cont_key_alarm_on, cont_key_alarm_off, cont_key_polarity[3],
    cont_voltage_warning, cont_plain, cont_lead_wait, cont_lead_done;
// Connection pictures, by bit 10 + 2 x bit 11 of the voltage block's warning word.
extern const gui_image *const cont_plug_pictures[4];

// The soft-key caption of a mode: "  k~ ", " 12 mA", "200 mA".
const char *cont_mode_caption(uint16_t current);

// The terminal voltages of the live block into the slots and widgets (first 1: the first
// display of the main screen, 0: a refresh, which also sets the R8C's monitoring mode).
void cont_voltage_monitor(gui_ctx *ctx, int first);
// The same from the voltage block of the current record (screen 84).
void cont_record_voltages(gui_ctx *ctx);
// Prepares the current record for the mode: type, limits, leads, the parameter block (whose
// threshold and sound level it sets first), marks not judged, label 0.
void cont_fill_record(gui_ctx *ctx);
// Formats, checks and judges the result block in mgr_state.result; skip non-zero leaves the
// continuity readings unjudged.
void cont_compute(gui_ctx *ctx, int skip);
// Formats the readings stored in the current record (screen 85).
void cont_record_compute(gui_ctx *ctx);
// The R8C copy (78 bytes) into the current record.
void cont_record_r8c(mgr_state *s);
// The four message words into the current record.
void cont_record_words(mgr_state *s);

// The lead-compensation pre-test: 1 L-PE above 12.5 V, 2 the L or PE terminal out of range,
// 0 bit 2 set, else 3.
int cont_lead_check(const mgr_state *s);

// The L-PE voltage a start is checked with: |mean| when DC, else RMS.
float cont_lpe_voltage(const res_volt &v);
// Opens the error page as a pop-up returning to screen back.
void cont_error_page(gui_ctx *ctx, int32_t back);

int cont_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);
int cont_result_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                       uint32_t count);
int cont_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                       uint32_t count);
int cont_result_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                              uint32_t count);
int cont_current_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);
int cont_lead_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                     uint32_t count);
int cont_menu_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                     uint32_t count);
int cont_repeat_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                       uint32_t count);
int cont_polarity_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                         uint32_t count);
int cont_limit_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                      uint32_t count);

// The threshold page's value after a down step past the maximum: the value for the cursor
// position pos of the text, or -1 when that position keeps the value.
float cont_limit_down_value(uint16_t current, int unit_kilo, int pos);

// The widget lists.
extern gui_widget *const cont_main_list[];
extern const uint32_t CONT_MAIN_COUNT;
extern gui_widget *const cont_result_list[];
extern const uint32_t CONT_RESULT_COUNT;
extern gui_widget *const cont_current_list[];
extern gui_widget *const cont_repeat_list[];
extern gui_widget *const cont_polarity_list[];
extern const uint32_t CONT_CHOICE_COUNT;  // each of the three choice pages
extern gui_widget *const cont_menu_list[];
extern const uint32_t CONT_MENU_COUNT;
extern gui_widget *const cont_limit_list[];
extern const uint32_t CONT_LIMIT_COUNT;
extern gui_widget *const cont_lead_list[];
extern const uint32_t CONT_LEAD_COUNT;

// Page variables of the settings pages, bound to their widgets.
extern int32_t cont_choice;        // widget 107 of pages 4, 7, 8 and the enable of page 9
extern int32_t cont_unit_choice;   // widget 108 of page 9
extern char cont_limit_text[8];    // widget 101 of page 9

}  // namespace korvex
