// gui_loop.h - the screen loop's context: the one record a program running the loop (mgrd,
// xlcdd's server mode) keeps for its whole run, zeroed before the loop is set up.
#pragma once
#include <cstdint>

namespace korvex {

struct gui_ctx;
struct mgr_state;

// The flag of one callback: exactly one bit is set.
constexpr uint32_t GUI_EV_INIT = 1;     // first callback; code: the switch position, count 0
constexpr uint32_t GUI_EV_PRESS = 2;    // pressed (count 0), then every tick until the repeat point
constexpr uint32_t GUI_EV_REPEAT = 4;   // every tick while held from the repeat point on
constexpr uint32_t GUI_EV_RELEASE = 8;  // released; count: ticks it was held
constexpr uint32_t GUI_EV_TICK = 16;    // 10 ms with nothing readable and no key held
constexpr uint32_t GUI_EV_FD = 32;      // a watched descriptor other than the keys is readable

using gui_event_fn = int(gui_ctx *ctx, uint8_t kb_code, uint32_t flags, uint32_t count);
using gui_tick_fn = int(gui_ctx *ctx);

struct gui_ctx {
    uint32_t options;          // bit 0 key click on, bit 1 initialisation callback pending
    gui_event_fn *event;       // every event; its result is ignored
    gui_tick_fn *tick;         // installed by the program, called by the dispatch only
    int32_t input_fd;          // -1: keys from standard input
    int32_t board_fd;          // "/dev/board" write-only, -1 when it did not open
    int32_t max_fd;            // largest descriptor watched
    uint64_t watched;          // bit k: descriptor k is waited on
    uint64_t working;          // the watched set handed to each wait
    const uint8_t *key_table;  // 128 bytes: device byte to kb_code; null: the byte itself
    int32_t repeat_delay;      // ticks
    uint8_t cur_key;           // last kb_code delivered
    uint32_t cur_flags;
    uint32_t cur_count;
    int32_t return_screen;     // owned by the screen dispatch
    int32_t modal_mode;        // owned by the screen dispatch
    uint32_t click_hz, click_ms, click_level;  // key-click sound
    uint32_t alarm_hz, alarm_ms, alarm_level;  // failed-result and message sound
    mgr_state *state;          // the program's own state; never touched by the toolkit
};

}  // namespace korvex
