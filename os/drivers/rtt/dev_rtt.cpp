// dev_rtt.cpp - rtt0: the seconds since 1970 from the real-time timer and its offset word.
//
// Nothing is locked: the offset changes by one store, and a read takes the counter twice
// until two successive values agree, since it runs from the slow clock, asynchronous to the
// processor.
#include <cstring>
#include "drivers/rtt/dev_rtt.h"
#include "bus.h"

namespace korvex {

constexpr uint32_t RTT_PRESCALE_1HZ = 0x8000;  // one count a second, no restart, no interrupts

// The registers the device uses, noted at load.
static struct {
    uint32_t rtt;     // the timer's register block
    uint32_t offset;  // the backup register holding the offset word
} s_rtt;

static uint32_t rtt_counter() {
    uint32_t a = hw_read32(s_rtt.rtt + 0x08), b = hw_read32(s_rtt.rtt + 0x08);
    while (a != b) {
        a = b;
        b = hw_read32(s_rtt.rtt + 0x08);
    }
    return a;
}

static int rtt_load(int) {
    s_rtt.rtt = 0xFFFFFD20;
    s_rtt.offset = 0xFFFFFD50;
    hw_write32(s_rtt.rtt, RTT_PRESCALE_1HZ);
    return 0;
}

static int rtt_open(int16_t e, uint32_t) {
    if (open_file *f = vfs_entry(e))
        f->position = 0;
    return 0;
}

static int rtt_close(int16_t) { return 0; }

static int32_t rtt_read(int16_t, void *buf, int32_t count) {
    if (count != 4 || !buf)
        return -1;
    uint32_t seconds = rtt_counter() + hw_read32(s_rtt.offset);
    memcpy(buf, &seconds, 4);
    return 4;
}

// offset := s - counter, so a read at once gives s and later reads add the seconds since.
static int32_t rtt_write(int16_t, const void *buf, int32_t count) {
    if (count != 4 || !buf)
        return -1;
    uint32_t seconds;
    memcpy(&seconds, buf, 4);
    hw_write32(s_rtt.offset, seconds - rtt_counter());
    return 4;
}

static int32_t rtt_seek(int16_t, int32_t, int) { return -1; }

constexpr device_desc dev_rtt0_desc = [] {
    device_desc d{};
    d.name = "rtt0\0";
    d.kind = NODE_BLOCK;
    d.load = rtt_load;
    d.open = rtt_open;
    d.close = rtt_close;
    d.read = rtt_read;
    d.write = rtt_write;
    d.seek = rtt_seek;
    return d;
}();

}  // namespace korvex
