// eeprom.cpp - the 32 KiB I2C EEPROM on PA7 (SDA) and PA8 (SCL), bus address 0x50.
//
// The chip follows the two lines through PIO watchers and answers as a 24xx-class part: START
// (SDA falling while SCL is high) and STOP (SDA rising while SCL is high) frame a transaction;
// bits are taken on the rising edge of SCL and the chip changes SDA only while SCL is low, just
// after a falling edge. It drives SDA low or releases it to the board's pull-up resistor (a
// weak high that any low overrides), never high.
//
// Protocol: the device byte 0xA0 (write) or 0xA1 (read); after a write device byte, two address
// bytes (the top bit of the first is ignored) and data bytes into the page buffer, whose
// address wraps inside its 64-byte page. A STOP after data starts the write cycle: for
// EEPROM_WRITE_NS the chip acknowledges nothing, then the page buffer reaches eeprom.bin. A
// START before the STOP drops the data. Reads go on from the address counter (set by the
// address bytes, or one past the last byte moved), wrapping at the end of the memory, byte
// after byte as long as the master acknowledges.
//
// eeprom.bin is mapped shared: a page is in the file the moment its write cycle ends, and an
// image ended during the cycle loses that page only. Each write cycle counts as a write for a
// power cut armed at one (power_cut_arm): the armed one never starts. Without the file there is
// no chip.
//
// With "eeprom" in KORVEX_TRACE, every write cycle is told on stderr with the bytes it writes
// and how long its transaction took on the bus (from the START to the STOP that begins the
// cycle), so that a benchmark can weigh a write against what the part allows.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include "board_internal.h"
#include "storage.h"

namespace {

constexpr int SDA = 7, SCL = 8;
constexpr uint32_t EEPROM_SIZE = (uint32_t)STATE_EEPROM_SIZE;
constexpr size_t TRACE_MAX = 4096;

enum class phase {
    idle,     // waiting for a START
    rx,       // taking a byte from the master
    rx_ack,   // driving the acknowledge of the byte taken
    tx,       // sending a byte
    tx_ack,   // the master's acknowledge of the byte sent
};

enum class field { device, address_high, address_low, data };

struct eeprom_chip {
    uint8_t *mem;          // eeprom.bin, null: no chip
    // the bus as the chip sees it
    bool scl, sda;
    phase ph;
    field next;            // what the next byte taken is
    uint8_t shift;
    int bits;              // clock pulses of the current byte
    bool master_ack;
    bool reading;          // the device byte asked for a read
    uint16_t counter;      // address counter
    uint8_t sent;          // the byte being sent
    // the page buffer of a write
    uint16_t page;         // first address of the page
    uint8_t buffer[EEPROM_PAGE];
    uint64_t loaded;       // bit i: buffer[i] holds data
    // the write cycle: the page it writes
    bool busy;
    uint64_t busy_until;
    uint16_t cycle_page;
    uint8_t cycle_buffer[EEPROM_PAGE];
    uint64_t cycle_loaded;
    model_timer timer;
    char trace[TRACE_MAX];
    bool tell_cycles;      // KORVEX_TRACE holds "eeprom"
    uint64_t started;      // when the transaction began (the START after a STOP)
};

eeprom_chip s_chip;

void trace(const char *fmt, unsigned v = 0) {
    size_t len = strlen(s_chip.trace);
    if (len + 8 < TRACE_MAX)
        snprintf(s_chip.trace + len, TRACE_MAX - len, fmt, v);
}

void sda_out(bool low) { pio_drive(PIO_A, SDA, low ? pio_pull::low : pio_pull::high); }

// The write cycle ends: the page reaches the file.
void eeprom_cycle_end() {
    if (!s_chip.busy)
        return;
    for (uint32_t i = 0; i < EEPROM_PAGE; i++)
        if (s_chip.cycle_loaded >> i & 1)
            s_chip.mem[s_chip.cycle_page + i] = s_chip.cycle_buffer[i];
    s_chip.busy = false;
}

bool is_busy() {
    if (s_chip.busy && cpu_now_ns() >= s_chip.busy_until)
        eeprom_cycle_end();
    return s_chip.busy;
}

// A byte taken from the master; true to acknowledge it.
bool eeprom_take(uint8_t b) {
    eeprom_chip &c = s_chip;
    switch (c.next) {
    case field::device:
        if ((b >> 1) != EEPROM_BUS_ADDRESS || !c.mem || is_busy())
            return false;
        c.reading = b & 1;
        c.next = c.reading ? field::data : field::address_high;
        return true;
    case field::address_high:
        c.counter = (uint16_t)((b & 0x7F) << 8);
        c.next = field::address_low;
        return true;
    case field::address_low:
        c.counter = (uint16_t)(c.counter | b);
        c.page = (uint16_t)(c.counter & ~(EEPROM_PAGE - 1));
        c.loaded = 0;
        c.next = field::data;
        return true;
    case field::data: {
        uint32_t at = c.counter & (EEPROM_PAGE - 1);
        c.buffer[at] = b;
        c.loaded |= 1ull << at;
        c.counter = (uint16_t)(c.page | ((at + 1) & (EEPROM_PAGE - 1)));
        return true;
    }
    }
    return false;
}

void eeprom_start() {
    eeprom_chip &c = s_chip;
    trace("S ");
    if (c.ph == phase::idle)
        c.started = cpu_now_ns();
    c.ph = phase::rx;
    c.next = field::device;
    c.bits = 0;
    c.shift = 0;
    c.loaded = 0;  // a write not ended by a STOP is dropped
    sda_out(false);
}

void eeprom_stop() {
    eeprom_chip &c = s_chip;
    trace("P ");
    if (c.ph != phase::idle && !c.reading && c.next == field::data && c.loaded) {
        if (power_cut_write(cut_part::eeprom)) {  // the supply goes before the cycle ends
            c.loaded = 0;
            c.ph = phase::idle;
            return;
        }
        c.cycle_page = c.page;
        memcpy(c.cycle_buffer, c.buffer, sizeof c.buffer);
        c.cycle_loaded = c.loaded;
        c.loaded = 0;
        c.busy = true;
        c.busy_until = cpu_now_ns() + EEPROM_WRITE_NS;
        model_timer_at(&c.timer, c.busy_until);
        if (c.tell_cycles)
            fprintf(stderr, "eeprom: write cycle of %d bytes in page 0x%04x, %llu us on the bus\n",
                    __builtin_popcountll(c.cycle_loaded), (unsigned)c.cycle_page,
                    (unsigned long long)((cpu_now_ns() - c.started) / 1000));
    }
    c.ph = phase::idle;
    sda_out(false);
}

void eeprom_send_bit() {
    if (s_chip.bits == 0)
        s_chip.sent = s_chip.mem[s_chip.counter];
    sda_out(!(s_chip.sent >> (7 - s_chip.bits) & 1));
}

void eeprom_scl_rise() {
    eeprom_chip &c = s_chip;
    if (c.ph == phase::rx) {
        c.shift = (uint8_t)(c.shift << 1 | c.sda);
        c.bits++;
    } else if (c.ph == phase::tx) {
        c.bits++;
    } else if (c.ph == phase::tx_ack) {
        c.master_ack = !c.sda;
        trace(c.master_ack ? "%02X>+ " : "%02X>- ", c.sent);
    }
}

void eeprom_scl_fall() {
    eeprom_chip &c = s_chip;
    switch (c.ph) {
    case phase::rx:
        if (c.bits < 8)
            return;
        if (eeprom_take(c.shift)) {
            trace("%02X+ ", c.shift);
            c.ph = phase::rx_ack;
            sda_out(true);
        } else {
            trace("%02X- ", c.shift);
            c.ph = phase::idle;
        }
        return;
    case phase::rx_ack:
        c.bits = 0;
        c.shift = 0;
        c.ph = c.reading ? phase::tx : phase::rx;
        if (c.reading)
            eeprom_send_bit();
        else
            sda_out(false);
        return;
    case phase::tx:
        if (c.bits < 8) {
            eeprom_send_bit();
            return;
        }
        c.counter = (uint16_t)((c.counter + 1) % EEPROM_SIZE);
        c.ph = phase::tx_ack;
        sda_out(false);
        return;
    case phase::tx_ack:
        if (!c.master_ack) {
            c.ph = phase::idle;
            return;
        }
        c.bits = 0;
        c.ph = phase::tx;
        eeprom_send_bit();
        return;
    case phase::idle:
        return;
    }
}

void eeprom_line(void *, int, int line, bool level) {
    eeprom_chip &c = s_chip;
    if (line == SCL) {
        c.scl = level;
        if (level)
            eeprom_scl_rise();
        else
            eeprom_scl_fall();
        return;
    }
    bool was = c.sda;
    c.sda = level;
    if (c.scl && was != level) {
        if (level)
            eeprom_stop();
        else
            eeprom_start();
    }
}

// The chip is fitted when eeprom.bin exists; a short file is repaired by state_map.
bool eeprom_fitted() {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", state_dir(), STATE_EEPROM);
    struct stat st;
    return stat(path, &st) == 0;
}

}  // namespace

int eeprom_attach() {
    eeprom_chip &c = s_chip;
    if (c.mem)
        munmap(c.mem, EEPROM_SIZE);
    model_timer timer = c.timer;
    c = eeprom_chip{};
    c.timer = timer;
    const char *tell = getenv("KORVEX_TRACE");
    c.tell_cycles = tell && strstr(tell, "eeprom");
    model_timer_init(&c.timer, eeprom_cycle_end);
    if (eeprom_fitted()) {
        c.mem = (uint8_t *)state_map(STATE_EEPROM, EEPROM_SIZE, 0xFF, nullptr, true, nullptr);
        if (!c.mem)
            return -1;
    } else {
        fprintf(stderr, "eeprom: no %s in the state folder: the EEPROM is not fitted\n",
                STATE_EEPROM);
    }
    sda_out(false);  // the pull-up resistors of both lines
    pio_drive(PIO_A, SCL, pio_pull::high);
    c.scl = pio_level(PIO_A, SCL);
    c.sda = pio_level(PIO_A, SDA);
    if (pio_watch(PIO_A, SDA, eeprom_line, nullptr) < 0 ||
        pio_watch(PIO_A, SCL, eeprom_line, nullptr) < 0)
        return -1;
    return 0;
}

const char *eeprom_trace() { return s_chip.trace; }
void eeprom_trace_clear() { s_chip.trace[0] = '\0'; }
