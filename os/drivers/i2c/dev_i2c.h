// dev_i2c.h - i2c0, the I2C bus master made in software on PA7 (SDA) and PA8 (SCL), and hd
// (driver name "eeprom_24xxx_0"), the 32 KiB EEPROM at bus address 0x50 as a block device.
//
// A read or write of i2c0 carries one whole bus transaction described by an i2c_request at the
// start of the caller's buffer; the bus mutex makes each transaction atomic between the kernel's
// own use (the EEPROM driver, through the start-up's open of /dev/i2c0) and programs. A write
// ends with a 10 ms pause that covers the EEPROM's write cycle, outside the mutex.
//
// hd moves at most 64 bytes a call (a write never crosses more than one page boundary: it is
// split into two transactions there). Positions run from 0 to 32768; a seek outside that range
// fails and leaves the position alone, and transfers at the end move nothing. Each transfer
// builds its request in its own buffer, so two tasks never share one; hd accounts its own
// transfers in io_stats.
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

extern const device_desc dev_i2c0_desc;
extern const device_desc dev_eeprom_desc;

// The caller's buffer of an i2c0 transfer (the i2c_request): byte 0 the 7-bit device address,
// byte 1 the number n (1 or 2) of register address bytes, then the register address high byte
// first, then the data (sent by a write, received by a read). The transfer's length counts the
// whole buffer: the data count is length - n - 2.
constexpr int I2C_REQUEST_HEADER = 2;

constexpr uint32_t EEPROM_SIZE = 32768;
constexpr uint8_t EEPROM_ADDRESS = 0x50;
constexpr uint32_t EEPROM_PAGE_SIZE = 64;
constexpr cyg_tick_count_t I2C_WRITE_PAUSE = 10;  // ticks after every write transaction

// The bus transactions (i2c_bus.cpp), under the bus mutex. Write: the register bytes and data
// sent; 0, or -1 when a byte was not acknowledged. Read: the register bytes sent, then after a
// repeated start `count` data bytes received into data (the last one not acknowledged); the
// count, or -1.
int i2c_bus_init();  // the mutex (made anew) and the lines; 0
int i2c_write_transaction(uint8_t device, const uint8_t *reg, int reg_count, const uint8_t *data,
                          int count);
int i2c_read_transaction(uint8_t device, const uint8_t *reg, int reg_count, uint8_t *data,
                         int count);

}  // namespace korvex
