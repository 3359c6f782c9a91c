// dev_head.cpp - the forwarding device: every operation goes to the devices stacked under the
// entry with DEV_LINK, reads and read readiness to the read side, writes and write readiness
// to the write side; seek and control requests to both sides (once when they are one entry).
//
// DEV_LINK and DEV_UNLINK reach this driver after the kernel has changed the links, so they
// pass on to the device just linked, or about to be unlinked: a lower device that refuses the
// link makes the link fail.
#include "drivers/misc/dev_misc.h"

namespace korvex {

static int head_none(int) { return 0; }
static int head_open(int16_t, uint32_t) { return 0; }
static int head_close(int16_t) { return 0; }

// The lower entry of one side and its device, or null.
static const device_desc *lower(int16_t e, bool read, int16_t *out) {
    const open_file &f = open_file_table[e];
    *out = read ? f.lower_read : f.lower_write;
    open_file *l = vfs_entry(*out);
    return l ? l->dev : nullptr;
}

static int head_read_ready(int16_t e, open_file *table) {
    int16_t r;
    const device_desc *d = lower(e, true, &r);
    return d && d->read_ready ? d->read_ready(r, table) : -1;
}

static int head_write_ready(int16_t e, open_file *table) {
    int16_t w;
    const device_desc *d = lower(e, false, &w);
    return d && d->write_ready ? d->write_ready(w, table) : -1;
}

static int32_t head_read(int16_t e, void *buf, int32_t count) {
    int16_t r;
    const device_desc *d = lower(e, true, &r);
    return d && d->read ? d->read(r, buf, count) : -1;
}

static int32_t head_write(int16_t e, const void *buf, int32_t count) {
    int16_t w;
    const device_desc *d = lower(e, false, &w);
    return d && d->write ? d->write(w, buf, count) : -1;
}

static int32_t head_seek(int16_t e, int32_t offset, int whence) {
    const open_file &f = open_file_table[e];
    int16_t r, w;
    const device_desc *rd = lower(e, true, &r), *wd = lower(e, false, &w);
    int32_t result = -1;
    if (f.flags & OPEN_READ) {
        result = rd && rd->seek ? rd->seek(r, offset, whence) : -1;
        if (r == w || !(f.flags & OPEN_WRITE))
            return result;
    }
    if (f.flags & OPEN_WRITE)
        result = wd && wd->seek ? wd->seek(w, offset, whence) : -1;
    return result;
}

// A missing lower entry answers 0 here; a lower device without ioctl answers -1.
static int side_ioctl(int16_t l, const device_desc *d, uint32_t request, intptr_t *args) {
    if (l < 0)
        return 0;
    return d && d->ioctl ? d->ioctl(l, request, args) : -1;
}

static int head_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    const open_file &f = open_file_table[e];
    int16_t r, w;
    const device_desc *rd = lower(e, true, &r), *wd = lower(e, false, &w);
    int result = 0;
    if (f.flags & OPEN_READ) {
        result = side_ioctl(r, rd, request, args);
        if (r == w || !(f.flags & OPEN_WRITE))
            return result;
    }
    if (f.flags & OPEN_WRITE)
        result = side_ioctl(w, wd, request, args);
    return result;
}

constexpr device_desc dev_head_desc = [] {
    device_desc d{};
    d.name = "head\0";
    d.kind = NODE_CHAR;
    d.load = head_none;
    d.open = head_open;
    d.close = head_close;
    d.read_ready = head_read_ready;
    d.write_ready = head_write_ready;
    d.read = head_read;
    d.write = head_write;
    d.seek = head_seek;
    d.ioctl = head_ioctl;
    return d;
}();

}  // namespace korvex
