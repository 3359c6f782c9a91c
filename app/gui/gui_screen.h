// gui_screen.h - the numbered screens, their handlers, the dispatch of the loop's events and
// the widget operations that screen handlers call.
//
// The screen table holds 143 screens (0 to 142), each a widget list and a handler. A handler
// acts on one event per call (the codes of gui_widget.h): 352 when its screen opens, before
// anything is painted; 101 to 116 for released keys, after the focused widget has taken the
// key and been repainted (except on screens 35 and 40, below); 117 while TEST is held before
// the repeat point; -1 for a tick (GUI_EV_TICK, count: ticks since the last key) or a readable
// descriptor (GUI_EV_FD, after the tick callback). It draws only through the toolkit and
// never refreshes the LCD: the loop does after every callback. Its result is ignored except
// for released keys on screens 35 and 40, where non-zero asks for the focused widget to be
// repainted.
//
// Modal modes (gui_ctx.modal_mode): 0 normal, an opening clears the display first; 2 overlay,
// an opening paints over what is shown; 3 keys only, an opening only calls the handler with
// 352 and the dispatch passes only released hard keys, straight to the handler. A pop-up
// remembers the screen it came from as the return screen and ends with gui_return.
//
// Later screens replace their row of gui_screen_table (gui_screen_table.cpp): one line each.
#pragma once
#include <cstdint>
#include "gui/gui_loop.h"
#include "gui/gui_widget.h"

namespace korvex {

using gui_handler = int(gui_ctx *ctx, int32_t code, uint8_t kb_code, uint32_t flags,
                        uint32_t count);

struct gui_screen {
    uint32_t count;               // widgets in the list
    gui_widget *const *widgets;
    gui_handler *handler;
};

constexpr int GUI_SCREEN_COUNT = 143;
constexpr int32_t GUI_SCREEN_EMPTY = 0, GUI_SCREEN_HELP = 1, GUI_SCREEN_ERROR = 2;
constexpr int32_t GUI_SCREEN_MEMORY_TREE = 90, GUI_SCREEN_MEMORY_NAME = 91;
constexpr int32_t GUI_MODAL_NONE = 0, GUI_MODAL_OVERLAY = 2, GUI_MODAL_KEYS = 3;

// The program's screen table.
extern gui_screen gui_screen_table[GUI_SCREEN_COUNT];
// The table in use (gui_screen_table until another is installed).
extern gui_screen *gui_screens;
// How many screen openings there have been: a handler that opened one during an event.
extern uint32_t gui_open_count;

// ---- screens

// Installs a table of GUI_SCREEN_COUNT screens: 0; -1 for none (the old table stays).
int gui_install_screens(gui_screen *table);
// Replaces one screen's list and count: 0; -1 for a screen outside 0 to 142.
int gui_set_widget_list(int32_t screen, gui_widget *const *list, uint32_t count);
// Modal mode 0, no extra focus steps, the graphics engine opened (when it is not), the default
// font, the display cleared, screen 0 opened. The result of that opening.
int gui_start(gui_ctx *ctx);
// Opens screen n: bitmaps reset, the results memory written back when it changed (not between
// screens 90 and 91), the handler called with 352, the display cleared in mode 0, every
// widget painted (not in mode 3), the first focusable widget focused and the extra steps
// taken, the LCD refreshed. 0; -1 for a screen outside 0 to 142 (nothing changes).
int gui_open_screen(gui_ctx *ctx, int32_t n);
// Modal mode 0, then gui_open_screen. -1 (nothing changes) for a screen outside the table.
int gui_switch_screen(gui_ctx *ctx, int32_t n);
// Repaints every widget of the current screen and refreshes the LCD.
void gui_repaint_screen(gui_ctx *ctx);
// Return screen = the current screen; modal mode = mode.
void gui_set_modal(gui_ctx *ctx, int32_t mode);
// For a mode other than 0: return screen = the current screen, modal mode = mode, the screen
// opened. Mode 0, or a screen outside the table: nothing. The opening's result, or 0 / -1.
int gui_open_popup(gui_ctx *ctx, int32_t screen, int32_t mode);
// Modal mode 0, then the return screen opened. -1 (nothing changes) when the return screen is
// outside the table.
int gui_return(gui_ctx *ctx);
// The extra focus steps of the next opening.
void gui_set_initial_focus(uint16_t steps);
// Routes one event of the loop: the tick callback (on a descriptor event and when count
// modulo 100 is 1), the keys to the focused widget and the handler, the ticks to the handler,
// then the periodic widgets. 0.
int gui_dispatch(gui_ctx *ctx, uint8_t kb_code, uint32_t flags, uint32_t count);

// The handler codes of kb_code values: hard keys 109 to 116, soft keys 101 to 108; 0 for none.
int32_t gui_hard_key_code(uint8_t kb_code);
int32_t gui_soft_key_code(uint8_t kb_code);

// ---- widget operations (on the current screen; -1 for an id not in its list or a widget of
// another type than the operation expects)

int gui_widget_index(int32_t id);
int gui_focused_index();
// 1 when index is not -1 and the widget is visible and focusable, else 0.
int gui_is_focusable(int32_t screen, int index);
// The next (previous) focusable index after (before) the current one, wrapping; -1 for none.
int gui_next_focusable();
int gui_prev_focusable();
// The edit-in-progress bit (1 or 0); 0 when there is no current index.
int gui_edit_active();
// Moves the focus: the new focused id, or -1 (nothing changes) when index is not focusable.
int gui_focus(int index);
// Text label (7): the text copied into its buffer (cut to fit) and the label painted.
int gui_set_text(int32_t id, const char *text);
// Marker box (17): the value stored in its state word and the box painted.
int gui_set_marker(int32_t id, int32_t value);
// Soft key (10): the image into its holder, the caption into its buffer, painted released.
int gui_set_softkey(int32_t id, const gui_image *image, const char *caption);
// Icon (9): the image (or none) into its holder, the caption into its buffer, painted even
// while hidden.
int gui_set_icon(int32_t id, const gui_image *image, const char *caption);
// Gauge bar (13): painted.
int gui_repaint_gauge(int32_t id);
// Sets or clears the widget's visibility bit and makes it the current index; hiding paints
// the erase event 356 (which clears an edit field or a radio list). 0.
int gui_show_widget(int32_t id, int on);
// Text label, bitmap or icon: blinking on or off and the widget repainted; other types: 0 and
// nothing. 0.
int gui_blink_widget(int32_t id, int on);
// Repaints one widget as it stands (focused when it is the current one); the painter's result,
// -1 for an index outside the list.
int gui_repaint_widget(int index);
// One child of a status area (15 or 16): an icon takes the image, a text label a copy of the
// text; repaint 1 repaints the whole area. 0 (nothing changes for an item id that is not
// among its children); -1 when the area is not in the list or is no status area.
int gui_set_status_item(int32_t area_id, int32_t item_id, const gui_image *image,
                        const char *text, int repaint);

}  // namespace korvex
