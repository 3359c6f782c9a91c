// toolkit_test_util.h - the screen toolkit driven as the manager drives it, on the whole board
// (gui_test_util.h): keys through the keypad model, the panel through the LCD model.
//
// tk_start_loop runs the screen loop in a process of its own, with kb0 as descriptor 0 and
// lcd0 as descriptor 1, the graphics engine open and the frame flipped once (LCD_CLEAR, as the
// manager does before its first picture), so that what is drawn shows at the next refresh.
// Its event callback records every event in tk_events and, when asked, passes it on to
// gui_dispatch; the test process meanwhile waits (virtual time) and moves keys.
//
// tk_open_display sets the calling process up the same way for tests that call the toolkit
// directly. tk_screens is a screen table of empty rows that tests fill; tk_handler records
// every call in tk_calls.
#pragma once
#include <cstdint>
#include <vector>
#include "gui/gui_screen.h"
#include "gui_test_util.h"

namespace korvex {

struct tk_event {
    uint8_t key;
    uint32_t flags, count;
    uint8_t shown;     // the panel's first pixel when the callback came: the mark of the one before
    uint32_t at_ms;
};

struct tk_call {
    int32_t screen, code;
    uint8_t kb;
    uint32_t flags, count;
    bool operator==(const tk_call &o) const {
        return screen == o.screen && code == o.code && kb == o.kb && flags == o.flags && count == o.count;
    }
};

struct tk_loop_options {
    bool dispatch = false;   // events go on to gui_dispatch
    bool input_pipe = false; // the alternative-input mode on a pipe the hook can write into
    int32_t screen = -1;     // opened before the loop runs (with tk_screens installed)
    bool watch_mem = false;  // a watched /dev/mem zone at TK_MEM_ZONE (tk_mem_fd)
};

constexpr int32_t TK_MEM_ZONE = 0x100;
extern std::vector<tk_event> tk_events;
extern std::vector<tk_call> tk_calls;
extern gui_ctx tk_ctx;
extern int tk_loop_result;     // gui_run's result; TK_RUNNING while it runs
constexpr int TK_RUNNING = -1000;
extern int tk_pipe_write;      // the write side of the input pipe (loop process)
extern int tk_mem_fd;          // the loop's /dev/mem descriptor
// Called by the loop's callback after each recorded event (before the dispatch).
extern void (*tk_hook)(gui_ctx *ctx, const tk_event &e);
extern struct gui_screen tk_screens[GUI_SCREEN_COUNT];

void tk_start_loop(const tk_loop_options &o);
void tk_wait(uint32_t ms);
uint32_t tk_now();
// The recorded events from index `from` on whose flags are in `mask`.
std::vector<tk_event> tk_events_of(uint32_t mask, size_t from = 0);

void tk_open_display();
// Refreshes the LCD and takes the panel.
gui_probe_picture tk_shot();
// The panel's pixel as a palette byte of the displayed frame.
uint8_t tk_pixel(int x, int y);
// Whether any pixel of the box (corners included) is black.
bool tk_any_black(int x1, int y1, int x2, int y2);
bool tk_all_black(int x1, int y1, int x2, int y2);

int tk_handler(gui_ctx *ctx, int32_t code, uint8_t kb, uint32_t flags, uint32_t count);
// tk_screens installed with screen n holding list (count widgets) and tk_handler.
void tk_screen(int32_t n, gui_widget *const *list, uint32_t count, gui_handler *h = tk_handler);

}  // namespace korvex
