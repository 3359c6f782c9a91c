// sbar.h - the status bar: 18 slots, each bound to one child of the two status areas (top: date
// and time, limits, frequency, charger, battery; bottom: the function's title and nine
// settings icons). A slot holds an icon number of sbar_icons (0 none) or a marker; the bar is
// computed from the live state or, while a stored test record is shown, from that record, and
// then painted into the children.
//
// The tick callback calls sbar_update at the end of every run. All of it runs in the mgrd
// thread.
#pragma once
#include <cstdint>
#include "gui/gui_graphics.h"
#include "gui/gui_loop.h"
#include "mgr/mgr_state.h"

namespace korvex {

constexpr int SBAR_SLOTS = 18;
constexpr int SBAR_ICON_COUNT = 57;     // indexes 1 to 56 (0: none)
constexpr int SBAR_TITLE_COUNT = 18;
constexpr int SBAR_TITLE_LENGTH = 14;

// Slots: 0 date and time, 1 bell, 2 first limit text, 3 limit text, 4 frequency, 5 spare,
// 6 charger plug, 7 battery, 8 title, 9-17 settings icons.
constexpr int SBAR_SLOT_CLOCK = 0, SBAR_SLOT_BELL = 1, SBAR_SLOT_FIRST_LIMIT = 2,
              SBAR_SLOT_LIMIT = 3, SBAR_SLOT_FREQUENCY = 4, SBAR_SLOT_PLUG = 6,
              SBAR_SLOT_BATTERY = 7, SBAR_SLOT_TITLE = 8, SBAR_SLOT_SETTINGS = 9;

// The 57 built-in pictures by slot value; [0] is none (no picture).
extern const gui_image *const sbar_icons[SBAR_ICON_COUNT];

// The picture of a slot value; null for 0 and for any value outside the table.
const gui_image *sbar_icon_of_value(int32_t value);

extern int32_t sbar_slots[SBAR_SLOTS];    // the values computed last
extern int32_t sbar_painted[SBAR_SLOTS];  // the values at the last paint, -1 to repaint
extern int32_t sbar_last_position;        // rotary code of the previous live computation
extern int16_t sbar_last_type;            // record type of the previous update, -1 live
extern int16_t sbar_blink;                // countdown 10 to 1, a step a second
extern char sbar_clock_text[];            // slot 0's date and time (SBAR_TEXT_SIZE bytes)

// Recomputes and paints the bar; force makes a record view paint again.
void sbar_update(gui_ctx *ctx, int force);
void sbar_invalidate(int slot);
void sbar_invalidate_all();
void sbar_invalidate_alarm();   // slots 3 and 1
int sbar_invalidate_title();    // slot 8; returns 8
// The title of a function code ("" for a code not in the list); a language other than 0
// reloads the titles from that language's "fct_msg.rc" first.
const char *sbar_function_title(int32_t code, int32_t language);
// The title into widget 502 without repainting.
void sbar_show_title(int32_t code, int32_t language);
// The frequency text of source 0-7 into widget 519.
void sbar_frequency_text(mgr_state *s, int source);
// The frequency text of a frequency (Hz) into out (at least 9 bytes).
void sbar_format_frequency(float hz, char *out, int size);
void sbar_compute_live(gui_ctx *ctx);
void sbar_compute_record(mgr_state *s);
void sbar_paint(mgr_state *s, const char *first_limit_text, const char *limit_text,
                int frequency_source, int record_mode);

}  // namespace korvex
