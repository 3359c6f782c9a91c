// storage_test_util.cpp - the storage fixture, the flash command cycles and the I2C master.
#include "storage_test_util.h"
#include <cstdio>

// Returns "" when the file is missing, and fewer than count bytes when the file ends before offset
// + count.
std::string storage_fixture::state(const char *name, uint64_t offset, size_t count) const {
    std::string bytes(count, '\0');
    FILE *f = fopen(path(name).c_str(), "rb");
    if (!f)
        return "";
    fseeko(f, (off_t)offset, SEEK_SET);
    bytes.resize(fread(&bytes[0], 1, count, f));
    fclose(f);
    return bytes;
}

// word is a word index, so the bus address doubles it: 0x555 becomes base + 0xAAA.
void flash_cycle(uint32_t base, uint32_t word, uint16_t value) { hw_write16(base + 2 * word, value); }

void flash_unlock(uint32_t base) {
    flash_cycle(base, 0x555, 0xAAAA);
    flash_cycle(base, 0x2AA, 0x5555);
}

// Has no read limit and returns at least 2; a chip that keeps toggling, such as after a failed
// program, keeps it looping.
int flash_wait(uint32_t addr) {
    int reads = 0;
    for (;;) {
        uint16_t a = hw_read16(addr), b = hw_read16(addr);
        reads += 2;
        if (((a ^ b) & 0x40) == 0)
            return reads;
    }
}

// ---- I2C master
constexpr uint32_t SDA = 1u << 7, SCL = 1u << 8;

// SDA is open drain: high only disables the output, and low clears the output latch before
// enabling the output, so the pin never drives high.
static void sda(bool high) {
    if (high) {
        hw_write32(PIOA + PIO_ODR, SDA);  // released: the pull-up, or the chip's low
    } else {
        hw_write32(PIOA + PIO_CODR, SDA);
        hw_write32(PIOA + PIO_OER, SDA);
    }
}
// SCL is always driven, and the master never reads it back.
static void scl(bool high) { hw_write32(PIOA + (high ? PIO_SODR : PIO_CODR), SCL); }
static bool sda_level() { return hw_read32(PIOA + PIO_PDSR) & SDA; }

// Both pins go to the PIO without multi-drive; SCL is driven high first, and SDA is left released,
// so the bus starts idle.
void i2c_init() {
    hw_write32(PIOA + PIO_PER, SDA | SCL);
    hw_write32(PIOA + PIO_MDDR, SDA | SCL);
    hw_write32(PIOA + PIO_SODR, SCL);
    hw_write32(PIOA + PIO_OER, SCL);
    sda(true);
}

// Start is SDA falling while SCL is high; SCL then goes low, ready for data.
void i2c_start() {
    sda(true);
    scl(true);
    sda(false);
    scl(false);
}

// Stop is SDA rising while SCL is high, which leaves both lines high.
void i2c_stop() {
    sda(false);
    scl(true);
    sda(true);
}

// Sends MSB first, then releases SDA for a ninth clock; a low on SDA during that clock is the
// acknowledge.
bool i2c_send(uint8_t b) {
    for (int i = 7; i >= 0; i--) {
        sda(b >> i & 1);
        scl(true);
        scl(false);
    }
    sda(true);
    scl(true);
    bool ack = !sda_level();
    scl(false);
    return ack;
}

// SDA is released so the chip can drive it; then one extra clock sends ACK (SDA low) or, when
// last, NACK (released high).
uint8_t i2c_receive(bool last) {
    sda(true);
    uint8_t b = 0;
    for (int i = 0; i < 8; i++) {
        scl(true);
        b = (uint8_t)(b << 1 | sda_level());
        scl(false);
    }
    sda(last);
    scl(true);
    scl(false);
    sda(true);
    return b;
}

bool i2c_write(uint8_t dev, uint16_t at, const std::string &data) {
    i2c_start();
    bool ok = i2c_send((uint8_t)(dev << 1)) && i2c_send((uint8_t)(at >> 8)) &&
              i2c_send((uint8_t)at);
    for (size_t i = 0; ok && i < data.size(); i++)
        ok = i2c_send((uint8_t)data[i]);
    // The stop is sent even after a failure, giving traces like "S A0- P ".
    i2c_stop();
    return ok;
}

bool i2c_read(uint8_t dev, uint16_t at, size_t n, std::string *out) {
    i2c_start();
    bool ok = i2c_send((uint8_t)(dev << 1)) && i2c_send((uint8_t)(at >> 8)) &&
              i2c_send((uint8_t)at);
    if (ok) {
        // A repeated start with no stop in between turns the address phase into a random read.
        i2c_start();
        ok = i2c_send((uint8_t)(dev << 1 | 1));
    }
    out->clear();
    // Only the final byte is not acknowledged, which the trace shows as "FF>-"; after a failure
    // out stays empty.
    for (size_t i = 0; ok && i < n; i++)
        out->push_back((char)i2c_receive(i + 1 == n));
    i2c_stop();
    return ok;
}
