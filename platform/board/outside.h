// outside.h - the instrument's face and hands as the world outside sees them: what the panel
// shows, the keys and the rotary switch under the user's fingers, the buzzer's tones, the
// supply and the battery; and the control channel through which korvex-sim hands the user's
// commands to the running image.
//
// Everything here runs on the CPU thread (board.h): in tests from a kernel thread or between
// runs, in an image from the control channel's handler (control.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include "board_link.h"   // SWITCH_POSITIONS

// ---------------------------------------------------------------- the LCD panel (lcdc.cpp)
constexpr int PANEL_WIDTH = 320, PANEL_HEIGHT = 240;

// Whether the panel shows the controller's frame: panel power on, the frame DMA on, the
// backlight's PWM output enabled with a non-zero level.
bool lcdc_is_lit();
// The backlight PWM level (CONTRAST_VAL, 0-255), and 0 while its output is disabled.
uint32_t lcdc_backlight();
// The panel as shown, PANEL_WIDTH x PANEL_HEIGHT pixels of red, green, blue bytes, line by
// line: the frame from DMABADDR1 through the palette while lit, black otherwise. Returns 0, or
// -1 with the reason in err (errmax bytes) when the controller's setting cannot be shown (a
// frame of another size or depth than the panel's 8-bit one, a frame address that cannot be
// read).
int lcdc_render(uint8_t *rgb, char *err, size_t errmax);
// lcdc_render written to a PNG file. 0, or -1 with the reason in err.
int lcdc_screenshot(const char *path, char *err, size_t errmax);
// The camera on the panel (lcdc_film.cpp), for tests that must see a picture shown only
// briefly. The control command line (from "film" on) and its answer (CONTROL_ANSWER_MAX):
//     film on PREFIX   "ok": from now on every picture the panel shows is written as
//                      PREFIX1.png, PREFIX2.png ... (a new film replaces the one before)
//     film             "ok film N": N pictures written so far, each whole
//     film off         the same answer, and the filming ends
// After the film stopped by itself (1000 pictures, a picture that cannot be written) the
// last two answer "error: the film stopped after N pictures: REASON".
void lcdc_film_command(const char *line, char *answer);

// ---------------------------------------------------------------- keys and switch (keypad.cpp)
constexpr int KEY_COUNT = 20;       // keys 1 to 20
// How long "key NAME press" holds the key down: well past the keypad driver's debounce.
constexpr uint64_t KEY_PRESS_MS = 150;

// The key number a name gives: "1" to "20", the key's letter on the keypad bus ("a" to "t"),
// or its function ("soft1" to "soft4", "ok", "test", "help", "up", "down", "left", "right",
// "light", "lum+", "lum-", "contrast+", "contrast-"). 0 for an unknown name.
int key_number(const char *name);
// Presses (down) or releases a key. The keypad reports the last pressed key still held.
// Returns 0, or -1 for a key number outside 1 to 20.
int key_set(int key, bool down);
// Presses a key now and releases it KEY_PRESS_MS later. 0, or -1 as key_set.
int key_press(int key);
int switch_set(int position);  // 0, or -1 outside 1 to 18
int switch_get();              // the switch's position now
int key_held();                // the key the keypad reports now (0: none)

// ---------------------------------------------------------------- buzzer (buzzer.cpp)
// A tone the buzzer played, as timer/counter 2 timed it and PB14 sounded it.
struct buzzer_tone {
    uint32_t hz;           // timer clock / RC period, rounded
    uint32_t duty_percent; // RA share of the period
    uint64_t start_ms;     // first level change of PB14
    uint64_t length_ms;    // from the first to the last level change, at least 1
};
constexpr int BUZZER_LOG_MAX = 16;
// The finished tones of this power-on, oldest first (the last BUZZER_LOG_MAX); each is also
// logged on stderr as it ends. Returns how many were copied into out.
int buzzer_tones(buzzer_tone *out, int max);
bool buzzer_is_sounding();

// ---------------------------------------------------------------- supply and battery (battery.cpp)
// The external supply (charger plug). Kept in the battery state file. The board's status
// byte (0x70000004) gives it in bits 0-1: 1 without it; with it 0 while the battery charges
// and 2 once the battery is full.
void supply_set(bool on);
bool supply_is_on();
// The battery's state of charge in percent (0-100): the monitor chip counts the change as
// charge flowing in or out, which the driver sees at its next updates. -1 outside 0 to 100.
int battery_set(int percent);
int battery_get();
// For tests of the chip's bus protocol: whether the chip answers at all (an absent chip
// leaves the bus floating high), and a register whose next reads answer the given bytes
// before its true value again (noise on the bus). n at most 8.
void battery_set_present(bool present);
void battery_glitch(char reg, const uint8_t *values, int n);
uint8_t battery_register(char reg);   // a register's true value
void battery_register_set(char reg, uint8_t value);

// ---------------------------------------------------------------- the shared panel picture
// (panel_share.cpp): what korvex-sim's panel page shows, through the memory file it shares
// (board_link.h). The "frame" command: brings the shared picture up to what the panel shows
// now and writes the answer into answer (CONTROL_ANSWER_MAX bytes),
//     "ok frame N switch S supply on|off battery P"
// or "error: ..." when no picture is shared or the controller's setting cannot be shown.
void panel_share_frame(char *answer);

// ---------------------------------------------------------------- control lines (control.cpp)
constexpr size_t CONTROL_LINE_MAX = 256;     // without the newline
constexpr size_t CONTROL_ANSWER_MAX = 320;
// Runs one command line (without its newline) and writes its one-line answer, "ok" or
// "error: ..." (no newline), into answer (CONTROL_ANSWER_MAX bytes):
//     screenshot FILE | key NAME down|up|press | switch N | supply on|off | battery PERCENT |
//     power cut at eeprom-write|card-write N | writes | starts | set KEY VALUE | get KEY |
//     scenario reload | frame | film on PREFIX | film off | film
void control_run(const char *line, char *answer);
