// display_test_util.h - what the tests of the face-and-hands models share: a PNG reader for
// the screenshots and the register addresses of the LCD controller, keypad and battery chip.
#pragma once
#include <cstdint>
#include "board_test_util.h"
#include "outside.h"
#include "png_read.h"

constexpr uint32_t LCDC = 0x00600000;
constexpr uint32_t LCDC_DMABADDR1 = LCDC + 0x000, LCDC_DMAFRMCFG = LCDC + 0x018,
                   LCDC_DMACON = LCDC + 0x01C, LCDC_LCDCON2 = LCDC + 0x804,
                   LCDC_LCDFRMCFG = LCDC + 0x810, LCDC_PWRCON = LCDC + 0x83C,
                   LCDC_CONTRAST_CTR = LCDC + 0x840, LCDC_CONTRAST_VAL = LCDC + 0x844,
                   LCDC_IDR = LCDC + 0x84C, LCDC_PALETTE = LCDC + 0xC00;
constexpr uint32_t KEYPAD_KEY = 0x70000000, KEYPAD_SWITCH = 0x70000002;
constexpr uint32_t BATTERY_COMMAND = 0x70000004, BATTERY_DATA = 0x70000006;

// The LCD controller set up as the display driver leaves it for a 320 x 240 8-bit frame at
// `frame`, with the backlight at `backlight`.
void lcdc_show(const uint8_t *frame, uint32_t backlight);

// A pulse of the keypad's latch line PB31 (made an output), then the latched key and switch.
void keypad_latch_pulse();

// One battery register through the bus protocol: write, and read with the busy poll.
void battery_write_reg(char reg, uint8_t value);
uint8_t battery_read_reg(char reg);
