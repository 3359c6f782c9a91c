// display_test_util.cpp - the register helpers of the display tests.
#include "display_test_util.h"

// Writes the registers in a fixed order, with the frame's address truncated to the 32 bits the
// register holds. The raw register values are used as they stand.
void lcdc_show(const uint8_t *frame, uint32_t backlight) {
    hw_write32(LCDC_LCDCON2, 0x80008062);
    hw_write32(LCDC_LCDFRMCFG, 0x27E000EF);
    hw_write32(LCDC_DMABADDR1, (uint32_t)(uintptr_t)frame);
    hw_write32(LCDC_DMACON, 1);
    hw_write32(LCDC_PWRCON, 0x0D);
    hw_write32(LCDC_CONTRAST_CTR, 0x0B);
    hw_write32(LCDC_CONTRAST_VAL, backlight);
}

void keypad_latch_pulse() {
    hw_write32(PIOB + PIO_PER, 1u << 31);
    hw_write32(PIOB + PIO_OER, 1u << 31);
    // Setting and then clearing PB31 makes one high pulse on the latch line.
    hw_write32(PIOB + PIO_SODR, 1u << 31);
    hw_write32(PIOB + PIO_CODR, 1u << 31);
}

void battery_write_reg(char reg, uint8_t value) {
    hw_write8(BATTERY_DATA, value);
    // The data goes first. The command with bit 7 set then marks the access as a write of reg.
    hw_write8(BATTERY_COMMAND, (uint8_t)(reg | 0x80));
}

uint8_t battery_read_reg(char reg) {
    hw_write8(BATTERY_COMMAND, (uint8_t)reg);
    // Polls the busy bit 2 of the command register at most 1000 times, then reads the data
    // register whether or not the bit has cleared.
    for (int i = 0; i < 1000 && (hw_read8(BATTERY_COMMAND) & 4); i++) {
    }
    return hw_read8(BATTERY_DATA);
}
