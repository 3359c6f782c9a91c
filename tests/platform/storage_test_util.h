// storage_test_util.h - the board fixture for the storage parts, and small masters that drive
// them through their registers and lines as a driver would, without the firmware's drivers.
#pragma once
#include <cstdint>
#include <string>
#include "board_test_util.h"
#include "storage.h"

struct storage_fixture : board_fixture {
    // count bytes of a state file from offset.
    std::string state(const char *name, uint64_t offset, size_t count) const;
};

// ---- NOR flash: 16-bit command cycles at a chip's bus address (addresses are byte offsets).
void flash_cycle(uint32_t base, uint32_t word, uint16_t value);
void flash_unlock(uint32_t base);
// Reads the word at addr until two reads agree on DQ6 (no longer toggling): the reads made.
int flash_wait(uint32_t addr);

// ---- I2C: a master on PA7 (SDA) and PA8 (SCL) through the PIO registers.
void i2c_init();
void i2c_start();
void i2c_stop();
bool i2c_send(uint8_t b);           // true: acknowledged
uint8_t i2c_receive(bool last);     // last: not acknowledged
// Whole transactions with the EEPROM's 2-byte addresses; false when a byte was not acknowledged.
bool i2c_write(uint8_t dev, uint16_t at, const std::string &data);
bool i2c_read(uint8_t dev, uint16_t at, size_t n, std::string *out);
