// dev_pwr.cpp - pwr0: the battery monitor's register protocol, the charge update and the
// requests.
//
// Registers are named by characters. Writing one: the byte to the data port, then the
// character with bit 7 set to the command port, then a long pause. Reading one: the command
// port's value into register 'r', the character to the command port, a poll of the command
// port until its busy bit 2 clears, a long pause, then the data port. Every byte the driver
// uses is read three times and voted. The busy poll gives up after PWR_BUSY_POLLS reads (a
// chip that never answers): such a read counts as a value of its own in the vote, and a vote
// it wins gives 0, so an absent chip fails the presence test instead of hanging the load.
//
// The charge C (0 to 5800) lives in the driver from load, taken from the chip's 'k', and in
// 'k' across power-off. The driver takes no lock: one task of the application uses it.
#include <cstring>
#include "drivers/pwr/dev_pwr.h"
#include "bus.h"

namespace korvex {

constexpr uint32_t PWR_COMMAND = 0x70000004, PWR_DATA = 0x70000006, KEYPAD = 0x70000000;
constexpr uint8_t PWR_BUSY = 0x04;
constexpr int PWR_BUSY_POLLS = 10000;
constexpr int PWR_LONG_PAUSE = 1250 * 38, PWR_SHORT_PAUSE = 25 * 38;
constexpr int32_t PWR_POSITION_MAX = 128;
constexpr int32_t PWR_FAILED = -1;  // a read that got no answer

static struct {
    float charge;
    pwr_status status;
} s_pwr;

static void pwr_pause(int loops) {
    for (volatile int i = 0; i < loops; i++) {
    }
}

static void pwr_reg_write(char r, uint8_t b) {
    hw_write8(PWR_DATA, b);
    hw_write8(PWR_COMMAND, (uint8_t)(r + 0x80));
    pwr_pause(PWR_LONG_PAUSE);
}

static int32_t pwr_reg_read(char r) {
    pwr_reg_write('r', hw_read8(PWR_COMMAND));
    pwr_pause(PWR_SHORT_PAUSE);
    hw_write8(PWR_COMMAND, (uint8_t)r);
    int polls = 0;
    while (hw_read8(PWR_COMMAND) & PWR_BUSY)
        if (++polls == PWR_BUSY_POLLS)
            return PWR_FAILED;
    pwr_pause(PWR_LONG_PAUSE);
    return hw_read8(PWR_DATA);
}

// Three reads: two equal ones win, all different give 0.
static uint8_t pwr_voted(char r) {
    int32_t a = pwr_reg_read(r), b = pwr_reg_read(r), c = pwr_reg_read(r);
    int32_t v = a == b || a == c ? a : b == c ? b : 0;
    return v == PWR_FAILED ? 0 : (uint8_t)v;
}

static uint16_t pwr_voted16(char r) {
    return (uint16_t)(pwr_voted(r) | pwr_voted((char)(r + 1)) << 8);
}

static void pwr_write16(char r, uint16_t v) {
    pwr_reg_write(r, (uint8_t)v);
    pwr_pause(PWR_SHORT_PAUSE);
    pwr_reg_write((char)(r + 1), (uint8_t)(v >> 8));
}

enum class pwr_kind { normal, empty, full };

static void pwr_update(pwr_kind kind) {
    uint16_t e = pwr_voted16('e'), c = pwr_voted16('c'), v = pwr_voted16('v');
    uint16_t x = pwr_voted16('x'), a = pwr_voted16('a'), ul = pwr_voted16('_');
    uint16_t in = pwr_voted16('|'), out = pwr_voted16('~'), i = pwr_voted16('i');
    uint16_t g = pwr_voted16('g');
    int32_t d;
    if (in <= 499 && a > 65000)
        d = (in + 65536 - a) + (ul - out);
    else if (out <= 499 && ul > 65000)
        d = (in - a) + (ul - out - 65536);
    else
        d = (in - a) + (ul - out);
    float p = (float)(d * 1000 / 2.22);
    pwr_write16('e', v);
    pwr_write16('c', x);
    pwr_write16('a', in);
    pwr_write16('_', out);
    float &ch = s_pwr.charge;
    ch = kind == pwr_kind::empty ? 0.0f : kind == pwr_kind::full ? PWR_FULL : ch + p / PWR_FULL;
    if (ch > PWR_FULL)
        ch = PWR_FULL;
    if (ch <= 0)
        ch = 0;
    uint16_t capacity = g == i ? (uint16_t)(g + 1) : g;
    pwr_status &s = s_pwr.status;
    s.percent = (uint8_t)(float)(ch / PWR_FULL * 100);
    s.charge = (uint16_t)(ch + 0.5f);
    s.flag = pwr_voted('r') & 1;
    s.mode = pwr_voted('m');
    s.zero = 0;
    s.capacity = capacity;
    s.e = e, s.v = v, s.c = c, s.x = x, s.a = a, s.in = in, s.last_out = ul, s.out = out;
    pwr_write16('k', s.charge);
    if (s.charge > capacity)
        pwr_write16('g', s.charge);
}

static bool pwr_present() {
    for (int attempt = 0; attempt < 2; attempt++) {
        pwr_reg_write('o', 0xA5);
        pwr_reg_write('n', 0x5A);
        if (pwr_voted('o') == 0xA5 && pwr_voted('n') == 0x5A)
            return true;
    }
    return false;
}

static int pwr_load(int) {
    hw_read8(KEYPAD);
    if (!pwr_present())
        return -1;
    uint8_t mode = pwr_voted('m');
    if (mode != PWR_MAINS && mode != PWR_CHARGING && mode != PWR_BATTERY && mode != PWR_ACCEPTED) {
        pwr_reg_write('m', PWR_UNKNOWN);  // a chip without a valid mode: initialise it
        pwr_reg_write('^', 1);
        pwr_write16('k', 0);
        pwr_write16('g', 0);
        pwr_write16('i', 0);
        pwr_reg_write('t', 31);
        mode = PWR_UNKNOWN;
    }
    uint8_t first = pwr_voted('^');
    pwr_reg_write('u', 14);
    uint16_t saved = pwr_voted16('k');
    s_pwr.charge = saved;
    s_pwr.status = pwr_status{};
    s_pwr.status.mode = first == 1 ? PWR_UNKNOWN : mode;
    s_pwr.status.charge = saved;
    return 0;
}

static int pwr_open(int16_t e, uint32_t) {
    open_file_table[e].position = 0;
    return 0;
}

static int pwr_close(int16_t) { return 0; }
static int pwr_never_ready(int16_t, open_file *) { return -1; }

// Returns the bytes it delivered (the status from its first byte), which the position moves by.
static int32_t pwr_read(int16_t e, void *buf, int32_t count) {
    uint32_t p = open_file_table[e].position;
    int64_t n = (int64_t)p + count > 24 ? 24 - (int64_t)p : count;
    if (n > 24)
        n = 24;
    if (n == 0)
        return 0;
    if (n < 0)
        return -1;
    pwr_update(pwr_kind::normal);
    memcpy(buf, &s_pwr.status, (size_t)n);
    open_file_table[e].position += (uint32_t)n;
    return (int32_t)n;
}

// One register write, the first data byte into the register named by the position.
static int32_t pwr_write(int16_t e, const void *data, int32_t count) {
    uint32_t p = open_file_table[e].position;
    int64_t n = (int64_t)p + count > 129 ? 129 - (int64_t)p : count;
    if (n > 24)
        n = 24;
    if (n <= 0 || p > 127)
        return 0;  // nothing to write, or no register there
    pwr_reg_write((char)p, *(const uint8_t *)data);
    open_file_table[e].position += (uint32_t)n;
    return (int32_t)n;
}

static int32_t pwr_seek(int16_t e, int32_t offset, int whence) {
    open_file &f = open_file_table[e];
    int64_t to = whence == 0 ? offset : whence == 1 ? (int64_t)f.position + offset
                                      : whence == 2 ? (int64_t)f.position - offset
                                                    : (int64_t)f.position;
    if (to > PWR_POSITION_MAX || to < 0)
        return -1;
    f.position = (uint32_t)to;
    return (int32_t)to;
}

static void pwr_set_mode(uint8_t mode) {
    s_pwr.status.mode = mode;
    pwr_reg_write('m', mode);
}

static int pwr_ioctl(int16_t, uint32_t request, intptr_t *) {
    switch (request) {
    case PWR_SAVE_CHARGE: case PWR_SAVE_CHARGE_2:
        pwr_write16('k', s_pwr.status.charge);
        pwr_reg_write('m', s_pwr.status.mode);
        return 0;
    case PWR_SET_FULL:
        s_pwr.charge = PWR_FULL;
        s_pwr.status.charge = (uint16_t)PWR_FULL;
        pwr_write16('k', s_pwr.status.charge);
        return 0;
    case PWR_MODE_CHARGE:
        if (pwr_voted('^') == 1)
            pwr_reg_write('^', 0);
        pwr_reg_write('t', 13);
        pwr_write16('c', 0);
        pwr_write16('_', 0);
        pwr_update(pwr_kind::full);
        pwr_write16('k', 5800);
        pwr_write16('g', 5800);
        pwr_set_mode(PWR_CHARGING);
        return 0;
    case PWR_MODE_MAINS:
        pwr_reg_write('t', 13);
        pwr_write16('c', 0);
        pwr_write16('_', 0);
        pwr_update(pwr_kind::normal);
        pwr_write16('k', s_pwr.status.charge);
        pwr_set_mode(PWR_MAINS);
        return 0;
    case PWR_SET_EMPTY:
        pwr_reg_write('t', 22);
        pwr_write16('e', 0);
        pwr_write16('a', 0);
        pwr_update(pwr_kind::empty);
        pwr_write16('k', 0);
        pwr_write16('i', 0);
        return 0;
    case PWR_MODE_BATTERY:
        pwr_reg_write('t', 22);
        pwr_write16('e', 0);
        pwr_write16('a', 0);
        pwr_update(pwr_kind::normal);
        pwr_write16('k', s_pwr.status.charge);
        pwr_set_mode(PWR_BATTERY);
        return 0;
    }
    return -1;
}

constexpr device_desc dev_pwr0_desc = [] {
    device_desc d{};
    d.name = "pwr0\0";
    d.kind = NODE_BLOCK;
    d.load = pwr_load;
    d.open = pwr_open;
    d.close = pwr_close;
    d.read_ready = pwr_never_ready;
    d.write_ready = pwr_never_ready;
    d.read = pwr_read;
    d.write = pwr_write;
    d.seek = pwr_seek;
    d.ioctl = pwr_ioctl;
    return d;
}();

}  // namespace korvex
