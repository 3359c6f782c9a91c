// dev_null.cpp - /dev/null: writes vanish, reads give zero bytes, never ready for reading.
//
// A blocking write waits for the driver to post the writing task; null takes the data at once
// and posts before it returns, so such a write completes at once.
#include <cstring>
#include "drivers/misc/dev_misc.h"

namespace korvex {

static int null_load(int) { return 0; }
static int null_open(int16_t, uint32_t) { return 0; }
static int null_close(int16_t) { return 0; }
static int null_read_ready(int16_t, open_file *) { return -1; }
static int null_write_ready(int16_t, open_file *) { return 0; }
static int32_t null_seek(int16_t, int32_t, int) { return 0; }
static int null_ioctl(int16_t, uint32_t, intptr_t *) { return 0; }

static int32_t null_read(int16_t, void *buf, int32_t count) {
    if (count <= 0)
        return 0;
    memset(buf, 0, (size_t)count);
    return count;
}

static int32_t null_write(int16_t e, const void *, int32_t count) {
    if (open_file *f = vfs_entry(e))
        dev_wake(f->writer);
    return count;
}

constexpr device_desc dev_null_desc = [] {
    device_desc d{};
    d.name = "null\0";
    d.kind = NODE_CHAR;
    d.load = null_load;
    d.open = null_open;
    d.close = null_close;
    d.read_ready = null_read_ready;
    d.write_ready = null_write_ready;
    d.read = null_read;
    d.write = null_write;
    d.seek = null_seek;
    d.ioctl = null_ioctl;
    return d;
}();

}  // namespace korvex
