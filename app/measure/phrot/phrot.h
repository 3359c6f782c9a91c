// phrot.h - the phase-rotation position: the order of the three phases of a three-phase
// network on the terminals L (phase 1), N (phase 2) and PE (phase 3). Screens: the main screen
// (53) with U12, U23, U31 and the connection diagram, the result page (54) with the rotation
// picture, and the record views (124 of screen 53, 125 of page 54).
//
// The co-processor runs the acquisition's phase-rotation sub-function as a measurement from
// the opening of screen 53 on and reports the order in info_phase of res_volt (0 direct,
// otherwise reverse); these screens check that the voltages and the frequency allow a valid
// finding (phrot_check), show it, and fill the current record (type 18, first mark 0 direct
// and 1 reverse, second mark not judged). All of it runs in the mgrd thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_screen.h"
#include "measure/display_slots.h"
#include "measure/measure_widgets.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t PHROT_SCREEN_MAIN = 53, PHROT_SCREEN_RESULT = 54, PHROT_SCREEN_VIEW_MAIN = 124,
                  PHROT_SCREEN_VIEW_RESULT = 125;
constexpr int32_t PHROT_TYPE = 18;
constexpr uint8_t PHROT_ACQ_FUNCTION = 7;  // prm_acq.iv_function: phase rotation
constexpr int16_t PHROT_MSG_VOLTAGES = 73, PHROT_MSG_HIGH = 59, PHROT_MSG_FREQ_LOW = 41,
                  PHROT_MSG_FREQ_RANGE = 42;

// Widget ids.
constexpr int32_t PHROT_PICTURE = 181, PHROT_DIAGRAM = 136, PHROT_ARROWS = 130;
constexpr int32_t PHROT_TEXT_A = 210, PHROT_UNIT_A = 216;

// Slots A, B, C: U12 (L-N), U23 (N-PE), U31 (L-PE).
constexpr int PHROT_U12 = 0, PHROT_U23 = 1, PHROT_U31 = 2, PHROT_SLOTS = 3;
extern display_slot phrot_slots[PHROT_SLOTS];

extern const gui_image phrot_direct, phrot_reverse, phrot_unknown, phrot_plain;

// mode 1: the slots cleared to the dashes; otherwise the live voltages of res_volt.
void phrot_voltage_monitor(int mode, gui_ctx *ctx);
// The conditions of a valid finding: 0, or the message code. skip: the voltages are not
// checked (debug mode), only the frequency.
int16_t phrot_check(const mgr_state *s, int skip);
// mode 1 as phrot_voltage_monitor's; otherwise page 54's update for a voltage block.
void phrot_compute(int mode, gui_ctx *ctx);
// The current record from the live block and the shown voltages.
void phrot_fill_record(gui_ctx *ctx);
void phrot_record_voltages(gui_ctx *ctx);
void phrot_record_compute(gui_ctx *ctx);

bool phrot_voltage_in(const mgr_state *s);
void phrot_keys();
// TEST on a screen that may open page 54: the check, then page 54 or the message page.
void phrot_test(gui_ctx *ctx);

int phrot_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags, uint32_t count);
int phrot_result_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);
int phrot_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);
int phrot_result_record_screen(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                               uint32_t count);

extern gui_widget *const phrot_main_list[];
extern const uint32_t PHROT_MAIN_COUNT;
extern gui_widget *const phrot_result_list[];
extern const uint32_t PHROT_RESULT_COUNT;

}  // namespace korvex
