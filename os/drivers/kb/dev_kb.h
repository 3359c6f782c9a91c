// dev_kb.h - kb0: the 20 keys and the 18-position rotary switch as a stream of bytes.
//
// A key press gives the key's letter with bit 7 set, its release the letter itself, and a new
// switch position its character; each only after the reading has been stable for the debounce
// time (5 scans of 10 ms after a key change, 15 after a switch change alone).
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

extern const device_desc dev_kb0_desc;

// index = key number (0 none, 1 to 20) and switch position (0 none, 1 to 18)
extern const char kb_key_letters[21];
extern const char kb_switch_chars[19];

constexpr uint32_t KB_GET_SWITCH = 1;  // {char*}: the switch's character, read now
constexpr uint32_t KB_INJECT = 5;      // {uint16_t*}: queue one byte as if from the keypad

constexpr int KB_RING = 32;
constexpr uint32_t KB_SCAN_TICKS = 10;
constexpr uint8_t KB_DEBOUNCE_KEY = 5, KB_DEBOUNCE_SWITCH = 15;  // scans

}  // namespace korvex
