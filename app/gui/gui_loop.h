// gui_loop.h - the screen loop's context: the one record a program running the loop (mgrd,
// xlcdd's server mode) keeps for its whole run, zeroed before the loop is set up.
//
// The loop is one thread: it waits on the key device (descriptor 0) and the watched
// descriptors with a 10 ms time-out, turns key-device bytes into kb_code values with press,
// hold, repeat and release flags, makes a tick every 10 ms when nothing else happens, and
// calls the program's event callback for each; after every callback it refreshes the LCD
// (LCD_REFRESH on descriptor 1), so a callback only draws and never flips the frame itself.
//
// Key state: idle (GUI_EV_TICK) -> pressed (GUI_EV_PRESS, on a byte with bit 7 set) ->
// repeating (GUI_EV_REPEAT, from the hold count half the repeat delay on) -> idle (after the
// release callback). Ticks and holds share one counter: the count a GUI_EV_TICK callback gets
// is the number of ticks since the last key event; it goes from 0xFFFFFFFF on to 1, never 0.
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

constexpr uint32_t GUI_OPT_CLICK = 1;         // options: key click enabled
constexpr uint32_t GUI_OPT_INIT_PENDING = 2;  // options: the GUI_EV_INIT callback is still due
constexpr int32_t GUI_REPEAT_DELAY = 100;     // ticks; repeat starts at half of it
constexpr int GUI_WATCH_MAX = 64;             // descriptors 0 to 63 can be watched
constexpr int32_t GUI_TICK_US = 10000;        // the wait of one loop round
constexpr int GUI_KEY_READ = 5;               // key bytes taken by one read

// What gui_init takes: the event callback (may be null), the key table (null: the byte
// itself) and the input descriptor (-1: keys from standard input; any other: the
// alternative-input mode, in which only time-outs call back).
struct gui_start_params {
    gui_event_fn *event;
    const uint8_t *key_table;
    int32_t input_fd;
};

// kb_code values: what the manager's key table makes of the key device's bytes.
constexpr uint8_t KB_OK = 13;
constexpr uint8_t KB_ROTARY_OFF = 27;    // rotary positions are 27 (OFF) to 39
constexpr uint8_t KB_ROTARY_FIRST = 27, KB_ROTARY_LAST = 39;
constexpr uint8_t KB_LEFT = 42, KB_UP = 43, KB_RIGHT = 44, KB_DOWN = 45;
constexpr uint8_t KB_TEST = 46, KB_HELP = 47, KB_LIGHT = 48;
constexpr uint8_t KB_LUM_UP = 49, KB_LUM_DOWN = 50, KB_CONTRAST_UP = 51, KB_CONTRAST_DOWN = 52;
constexpr uint8_t KB_SOFT1 = 112, KB_SOFT2 = 113, KB_SOFT3 = 114, KB_SOFT4 = 115;

constexpr int GUI_KEY_TABLE_SIZE = 128;
// The measurement manager's key table: key-device byte (bit 7 cleared) to kb_code; every byte
// it does not name gives 0, which no screen acts on.
extern const uint8_t mgr_key_table[GUI_KEY_TABLE_SIZE];

// Fills the context from params with the defaults: key click on and the initialisation
// callback pending, click 2000 Hz 50 ms level 2, alarm 2000 Hz 1500 ms level 2, repeat delay
// 100; watches descriptor 0 and, in the alternative-input mode, the input descriptor. 0.
int gui_init(gui_ctx *ctx, const gui_start_params *params);
// Adds a descriptor to the watched set: 0; -1 for a negative one or one of 64 or more.
int gui_watch_fd(gui_ctx *ctx, int fd);
// Sets the key-click sound. 0.
int gui_set_key_beep(gui_ctx *ctx, uint32_t hz, uint32_t ms, uint32_t level);
// Runs the loop on the calling thread. -1 when the switch cannot be read at the start (before
// any callback); 0 when the key device reports the end of its input or an error, and, in the
// alternative-input mode, when ctrl-x arrives on the input descriptor. Never returns otherwise.
// The program has opened the graphics engine before (the loop clears the screen first).
int gui_run(gui_ctx *ctx);
// One key-device byte as one callback, on the key, flags and count the context carries (used
// by gui_run).
void gui_key_event(gui_ctx *ctx, uint8_t byte);

}  // namespace korvex
