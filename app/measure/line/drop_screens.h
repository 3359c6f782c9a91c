// drop_screens.h - the voltage-drop screens of the line position: the main screen 128 (terminal
// voltages and the choice of the reference Zref), the reference measurement 129, the drop
// measurement 130, the settings menu 131, the limit page 132 and the record views 133
// (terminal voltages), 134 (a reference record) and 135 (a drop record).
//
// The line position opens 128 instead of the line screen while zidvToggle is 1. Where Zref
// comes from is setup_values.drop_zref_mode (ZREF_MEASURED, ZREF_ZERO, ZREF_STORED,
// drop_result.h). Handlers follow the toolkit's conventions (gui_screen.h) and run in the mgrd
// thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_screen.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int32_t SCREEN_DROP_ZREF = 129, SCREEN_DROP_RESULT = 130, SCREEN_DROP_SETTINGS = 131,
                  SCREEN_DROP_LIMIT = 132, SCREEN_DROP_VIEW_VOLTAGES = 133,
                  SCREEN_DROP_VIEW_ZREF = 134, SCREEN_DROP_VIEW_RESULT = 135;

// Widgets of the voltage-drop screens beyond the loop family's: the hints of screen 129 (and
// 134) in one place, and page 132's percent sign.
constexpr int32_t DROP_HINT_LEADS = 130, DROP_HINT_ZREF = 131, DROP_LIMIT_SIGN = 203;
// The drop limit runs from 0 to 40 % in steps of 0.25 %.
constexpr float DROP_LIMIT_MAX = 40.0f, DROP_LIMIT_STEP = 0.25f;
constexpr int DROP_LIMIT_TEXT_LENGTH = 5;  // "05.50"

// Soft-key pictures of the voltage-drop screens and pages.
extern const gui_image key_zi_dv, key_zref, key_zref_off, hint_press_zref, key_fuse_in;
// Page 131's network-voltage key (the line settings page has one of its own).
extern const gui_image drop_key_uref;

int drop_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int drop_zref_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int drop_result_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int drop_settings_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int drop_limit_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int drop_view_voltages_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                              uint32_t count);
int drop_view_zref_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
int drop_view_result_screen(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags,
                            uint32_t count);

// Soft key 1 of the voltage-drop screens: key_zi_dv with the drop limit ("3.00%") when it is
// on, else four blanks.
void drop_show_zi_key(const mgr_state *s);
// Soft key 1 of page 131: key_fuse_in with the chosen device's rating (" 6A ", " 16 A",
// "125 A", "1000A").
void drop_show_in_key(const mgr_state *s);
// Soft key 2 of the voltage-drop screens: key_zref with the reference z in ohm, or
// key_zref_off with a blank caption (off).
void drop_show_zref_key(bool on, float z);

// Page 132's program-wide state: the list choice (0 no limit, 1 limit), the edited value and
// the edit field's five characters.
struct drop_limit_page {
    int32_t choice;
    float value;
    char text[8];
};
extern drop_limit_page drop_limit_state;
// The edit text of a limit: "%05.2f" of it, kept within 0 to 40 % first (a limit that no
// validation checked never runs past the field).
void drop_limit_text(float value);
// The edit field and the percent sign shown only while the limit is chosen.
void drop_limit_show();

// The stored values of the current record: a reference (Zref, Ri, Li, Ik) or a drop (dV, Zref,
// Zline, In) with its verdict picture.
void drop_view_zref(gui_ctx *ctx);
void drop_view_result(gui_ctx *ctx);

// The names of the three small rows of 129 and 134 (Zref, Ri, Li) or of 130 and 135 (Zref,
// Zline, In), on the screen on show.
void drop_name_rows(bool reference);

// Widget lists of the screen table's rows (128 and 133 use the loop main screen's list).
extern gui_widget *const drop_zref_list[];
extern const uint32_t DROP_ZREF_COUNT;
extern gui_widget *const drop_result_list[];
extern const uint32_t DROP_RESULT_COUNT;
extern gui_widget *const drop_settings_list[];
extern const uint32_t DROP_SETTINGS_COUNT;
extern gui_widget *const drop_limit_list[];
extern const uint32_t DROP_LIMIT_COUNT;

}  // namespace korvex
