// dev_eeprom.cpp - hd: the 32 KiB EEPROM as a block device, through the kernel's open entry
// of i2c0 (kernel_i2c_desc, kernel_i2c_entry).
//
// A transfer moves at most 64 bytes from the position, cut at the end of the EEPROM. A write
// whose bytes lie in two pages goes out as two write transactions, the bytes up to the page
// end, then the rest at the next page's start, each followed by i2c0's pause for the write
// cycle. A failed transaction returns -1 and leaves the position alone (the first part of a
// split write may have been written). The request of each transfer is built on the caller's
// stack: {0x50, 2, address high, address low, up to 64 data bytes}.
//
// Positions stay from 0 to 32768: a seek to a target outside that range fails and keeps the
// position (a negative or too large position would make the cut at the end negative).
#include <cstring>
#include "drivers/i2c/dev_i2c.h"
#include "kernel/startup.h"
#include "ulib/io_stats.h"

namespace korvex {

constexpr int32_t EEPROM_CHUNK = 64;
constexpr int EEPROM_REQUEST = I2C_REQUEST_HEADER + 2;  // header and address bytes

static void request_at(uint8_t *req, uint32_t at) {
    req[0] = EEPROM_ADDRESS;
    req[1] = 2;
    req[2] = (uint8_t)(at >> 8);
    req[3] = (uint8_t)at;
}

static int32_t bus_read(uint32_t at, uint8_t *out, int32_t n) {
    const device_desc *bus = kernel_i2c_desc;
    if (!bus || !bus->read)
        return -1;
    uint8_t req[EEPROM_REQUEST + EEPROM_CHUNK];
    request_at(req, at);
    if (bus->read(kernel_i2c_entry, req, EEPROM_REQUEST + n) != n)
        return -1;
    memcpy(out, req + EEPROM_REQUEST, (size_t)n);
    return n;
}

static int bus_write(uint32_t at, const uint8_t *data, int32_t n) {
    const device_desc *bus = kernel_i2c_desc;
    if (!bus || !bus->write)
        return -1;
    uint8_t req[EEPROM_REQUEST + EEPROM_CHUNK];
    request_at(req, at);
    memcpy(req + EEPROM_REQUEST, data, (size_t)n);
    return bus->write(kernel_i2c_entry, req, EEPROM_REQUEST + n) == 0 ? 0 : -1;
}

// The count of a transfer of `count` at `position`: cut at the end and to 64 bytes.
static int32_t chunk(uint32_t position, int32_t count) {
    if (count <= 0 || position >= EEPROM_SIZE)
        return 0;
    int32_t n = count < (int32_t)(EEPROM_SIZE - position) ? count : (int32_t)(EEPROM_SIZE - position);
    return n > EEPROM_CHUNK - 1 ? EEPROM_CHUNK : n;
}

static void account(open_file *f, int op, int32_t n) {
    uint16_t e = io_elapsed(f->stamp, io_timer_now());
    f->stamp = e;
    io_stats_account(f->device, &dev_eeprom_desc, op, n, e);
}

// The probe: a read of 7 bytes at address 0 answers when the EEPROM is fitted.
static int eeprom_load(int) {
    uint8_t probe[7];
    return bus_read(0, probe, (int32_t)sizeof probe) < 0 ? -1 : 0;
}

static int eeprom_open(int16_t e, uint32_t) {
    open_file *f = vfs_entry(e);
    if (!f || !kernel_i2c_desc)
        return -1;
    f->position = 0;
    return 0;
}

static int eeprom_close(int16_t) { return 0; }

static int32_t eeprom_read(int16_t e, void *buf, int32_t count) {
    open_file *f = vfs_entry(e);
    if (!f || !buf)
        return -1;
    int32_t n = chunk(f->position, count);
    if (n == 0)
        return 0;
    f->stamp = io_timer_now();
    if (bus_read(f->position, (uint8_t *)buf, n) < 0)
        return -1;
    f->position += (uint32_t)n;
    account(f, IO_READ, n);
    return n;
}

static int32_t eeprom_write(int16_t e, const void *data, int32_t count) {
    open_file *f = vfs_entry(e);
    if (!f || !data)
        return -1;
    int32_t n = chunk(f->position, count);
    if (n == 0)
        return 0;
    f->stamp = io_timer_now();
    uint32_t p = f->position;
    const uint8_t *src = (const uint8_t *)data;
    if ((p + n - 1) / EEPROM_PAGE_SIZE == p / EEPROM_PAGE_SIZE) {
        if (bus_write(p, src, n) < 0)
            return -1;
    } else {
        int32_t k = (int32_t)(EEPROM_PAGE_SIZE - p % EEPROM_PAGE_SIZE);
        if (bus_write(p, src, k) < 0 || bus_write(p + (uint32_t)k, src + k, n - k) < 0)
            return -1;
    }
    f->position += (uint32_t)n;
    account(f, IO_WRITE, n);
    return n;
}

static int32_t eeprom_seek(int16_t e, int32_t offset, int whence) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    int64_t target;
    switch (whence) {
    case 0: target = offset; break;
    case 1: target = (int64_t)f->position + offset; break;
    case 2: target = (int64_t)EEPROM_SIZE + offset; break;
    default: return (int32_t)f->position;
    }
    if (target < 0 || target > (int64_t)EEPROM_SIZE)
        return -1;
    f->position = (uint32_t)target;
    return (int32_t)target;
}

constexpr device_desc dev_eeprom_desc = [] {
    device_desc d{};
    d.name = "hd\0eeprom_24xxx_0";
    d.kind = NODE_BLOCK;
    d.load = eeprom_load;
    d.open = eeprom_open;
    d.close = eeprom_close;
    d.read = eeprom_read;
    d.write = eeprom_write;
    d.seek = eeprom_seek;
    return d;
}();

}  // namespace korvex
