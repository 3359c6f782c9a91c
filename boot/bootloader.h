// bootloader.h - the boot-mode program: the boot firmware's identifier on the splash, the
// power-source marker "/var/.pres" and the switch-off at the rotary switch's OFF position.
#pragma once
#include <cstdint>

namespace korvex {

// The board status byte on the external bus; bits 0 and 1 are the power source's state:
// 0 external supply, not charging; 2 external supply, charging; 1 or 3 battery.
constexpr uint32_t BOOTLOADER_STATUS = 0x70000004;
constexpr uint8_t BOOTLOADER_STATE_MASK = 0x03;

// The supply modes a state gives (as the measurement manager takes the same bits).
constexpr int SUPPLY_BATTERY = 0, SUPPLY_MAINS = 1, SUPPLY_CHARGING = 2;

constexpr int BOOTLOADER_TEXT_X = 200, BOOTLOADER_TEXT_Y = 32;
constexpr long BOOTLOADER_PASS_US = 100000;
constexpr int BOOTLOADER_REFRESH_PASSES = 500;
constexpr char BOOTLOADER_OFF_KEY = '0';  // the rotary switch's first position
constexpr const char *BOOTLOADER_MARKER = "/var/.pres";

// Reads the power source's state, drives PA25 from it (high for state 0, low otherwise),
// stores the supply mode through mode and returns 0 when the state is the one seen last, -1
// (and remembers it) when it changed. The first call after bootloader_main starts always
// reports a change.
int bootloader_poll_power(int *mode);
// Issues a board request (BOARD_PA25_HIGH or BOARD_PA25_LOW, argument 0) on "/dev/board"
// opened for writing; any other request issues nothing. Nothing when the board cannot be
// opened.
void bootloader_set_output(int request);

}  // namespace korvex
