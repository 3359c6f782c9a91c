// dev_i2c0.cpp - i2c0: one bus transaction per read or write, described by the caller's
// i2c_request. A request with another number of register bytes than 1 or 2, or too short to
// hold them (a read: and at least one data byte), is refused without touching the bus.
#include "drivers/i2c/dev_i2c.h"

namespace korvex {

// The register byte count of a request of `length` bytes with at least `least` data bytes,
// or -1 when the request does not hold them.
static int register_bytes(const uint8_t *req, int32_t length, int least) {
    if (!req || length < I2C_REQUEST_HEADER)
        return -1;
    int n = req[1];
    if ((n != 1 && n != 2) || length - n - I2C_REQUEST_HEADER < least)
        return -1;
    return n;
}

static int i2c0_load(int) { return i2c_bus_init(); }

static int i2c0_open(int16_t e, uint32_t) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    f->position = 0;
    return 0;
}

static int i2c0_close(int16_t) { return 0; }
static int i2c0_not_ready(int16_t, open_file *) { return -1; }
static int32_t i2c0_seek(int16_t, int32_t, int) { return -1; }

static int32_t i2c0_read(int16_t, void *buf, int32_t length) {
    uint8_t *req = (uint8_t *)buf;
    int n = register_bytes(req, length, 1);
    if (n < 0)
        return -1;
    uint8_t *data = req + I2C_REQUEST_HEADER + n;
    return i2c_read_transaction(req[0], req + I2C_REQUEST_HEADER, n, data,
                                length - n - I2C_REQUEST_HEADER);
}

// 0 on success (not the length), -1; the pause follows in every case.
static int32_t i2c0_write(int16_t, const void *buf, int32_t length) {
    const uint8_t *req = (const uint8_t *)buf;
    int n = register_bytes(req, length, 0);
    if (n < 0)
        return -1;
    int r = i2c_write_transaction(req[0], req + I2C_REQUEST_HEADER, n,
                                  req + I2C_REQUEST_HEADER + n, length - n - I2C_REQUEST_HEADER);
    cyg_thread_delay(I2C_WRITE_PAUSE);
    return r;
}

constexpr device_desc dev_i2c0_desc = [] {
    device_desc d{};
    d.name = "i2c0\0";
    d.kind = NODE_BLOCK;
    d.load = i2c0_load;
    d.open = i2c0_open;
    d.close = i2c0_close;
    d.read_ready = i2c0_not_ready;
    d.write_ready = i2c0_not_ready;
    d.read = i2c0_read;
    d.write = i2c0_write;
    d.seek = i2c0_seek;
    return d;
}();

}  // namespace korvex
