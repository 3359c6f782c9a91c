// i2c_bus.cpp - the I2C bus in software on two lines of PIO A: SDA = PA7, SCL = PA8.
//
// SCL is always driven. SDA has multi-drive off: the master drives it high or low as an output
// and releases it (makes it an input, the pull-up holds it high) to read the slave's
// acknowledge and data. The delays are short busy loops; every register access takes time of
// its own, which keeps the clock well within what the EEPROM allows.
//
// Primitives (delay s: 3 counts, l: 18 counts):
//   start    SDA high, driven; SCL high; l; SDA low
//   stop     SDA low, driven; SCL high; l; SDA released
//   send     l; SDA driven; l; 8 bits from the top: SCL low, s, SDA = bit, l, SCL high, l;
//            then SCL low, SDA released, s, SCL high, s, acknowledge = SDA, SCL low
//   receive  SCL low, s, SDA released; 8 times: SCL high, s, shift SDA in, SCL low, l;
//            then SDA = 1 for the last byte (not acknowledged) else 0, driven, SCL high
// Every transaction runs under the bus mutex and ends with a stop, also when a byte is not
// acknowledged.
#include "drivers/i2c/dev_i2c.h"
#include "bus.h"
#include "kernel/sync.h"

namespace korvex {

constexpr uint32_t PMC_PCER = 0xFFFFFC10, PID_PIOA_BIT = 1u << 2;
constexpr uint32_t PIOA = 0xFFFFF400;
constexpr uint32_t PIO_PER = 0x00, PIO_OER = 0x10, PIO_ODR = 0x14, PIO_SODR = 0x30,
                   PIO_CODR = 0x34, PIO_PDSR = 0x3C, PIO_MDDR = 0x54;
constexpr uint32_t SDA = 0x80, SCL = 0x100;
constexpr int SHORT_DELAY = 3, LONG_DELAY = 18;

static cyg_mutex_t s_bus;
static bool s_loaded;

static void delay(int counts) {
    for (volatile int i = 0; i < counts; i = i + 1) {
    }
}

static void pio(uint32_t reg, uint32_t lines) { hw_write32(PIOA + reg, lines); }
static void sda_level(bool high) { pio(high ? PIO_SODR : PIO_CODR, SDA); }
static void sda_drive() { pio(PIO_OER, SDA); }
static void sda_release() { pio(PIO_ODR, SDA); }
static void scl(bool high) { pio(high ? PIO_SODR : PIO_CODR, SCL); }
static bool sda() { return hw_read32(PIOA + PIO_PDSR) & SDA; }

static void bus_start() {
    sda_level(true);
    sda_drive();
    scl(true);
    delay(LONG_DELAY);
    sda_level(false);
}

static void bus_stop() {
    sda_level(false);
    sda_drive();
    scl(true);
    delay(LONG_DELAY);
    sda_release();
}

// true when the slave acknowledged the byte.
static bool bus_send(uint8_t b) {
    delay(LONG_DELAY);
    sda_drive();
    delay(LONG_DELAY);
    for (int i = 7; i >= 0; i--) {
        scl(false);
        delay(SHORT_DELAY);
        sda_level(b >> i & 1);
        delay(LONG_DELAY);
        scl(true);
        delay(LONG_DELAY);
    }
    scl(false);
    sda_release();
    delay(SHORT_DELAY);
    scl(true);
    delay(SHORT_DELAY);
    bool ack = !sda();
    scl(false);
    return ack;
}

static uint8_t bus_receive(bool last) {
    scl(false);
    delay(SHORT_DELAY);
    sda_release();
    uint8_t b = 0;
    for (int i = 0; i < 8; i++) {
        scl(true);
        delay(SHORT_DELAY);
        b = (uint8_t)(b << 1 | sda());
        scl(false);
        delay(LONG_DELAY);
    }
    sda_level(last);
    sda_drive();
    scl(true);
    return b;
}

// The load comes once, at the start-up, when no transaction can be in flight: the mutex is
// made anew for every power-on.
int i2c_bus_init() {
    kernel_mutex_init(&s_bus, nullptr);
    s_loaded = true;
    hw_write32(PMC_PCER, PID_PIOA_BIT);
    pio(PIO_PER, SDA);
    pio(PIO_MDDR, SDA);
    pio(PIO_PER, SCL);
    pio(PIO_OER, SCL);
    return 0;
}

// Start, the device byte and the register bytes; false (after a stop) when one was refused.
static bool bus_address(uint8_t device, const uint8_t *reg, int reg_count) {
    bus_start();
    bool ok = bus_send((uint8_t)(device << 1));
    for (int i = 0; ok && i < reg_count; i++)
        ok = bus_send(reg[i]);
    if (!ok)
        bus_stop();
    return ok;
}

int i2c_write_transaction(uint8_t device, const uint8_t *reg, int reg_count, const uint8_t *data,
                          int count) {
    if (!s_loaded || kernel_mutex_lock(&s_bus) < 0)
        return -1;
    bool ok = bus_address(device, reg, reg_count);
    if (ok) {
        for (int i = 0; ok && i < count; i++)
            ok = bus_send(data[i]);
        bus_stop();
    }
    kernel_mutex_unlock(&s_bus);
    return ok ? 0 : -1;
}

int i2c_read_transaction(uint8_t device, const uint8_t *reg, int reg_count, uint8_t *data,
                         int count) {
    if (!s_loaded || count < 1 || kernel_mutex_lock(&s_bus) < 0)
        return -1;
    bool ok = bus_address(device, reg, reg_count);
    if (ok) {
        bus_start();  // repeated start, for reading
        ok = bus_send((uint8_t)(device << 1 | 1));
        if (ok) {
            for (int i = 0; i < count; i++)
                data[i] = bus_receive(i == count - 1);
        }
        bus_stop();
    }
    kernel_mutex_unlock(&s_bus);
    return ok ? count : -1;
}

}  // namespace korvex
