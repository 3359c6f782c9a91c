// dev_slip.cpp - net/slip over the entry's lower read and lower write entries.
//
// The device keeps no receive buffer: a read pulls bytes one by one from the lower device while
// it decodes, waiting on the calling task's wait semaphore while the lower device has nothing.
// A write encodes the packet into the entry's frame buffer (END, the escaped packet, END) and
// hands the whole frame to the lower device in one write, so it goes out as one burst. A frame
// that would not fit the frame buffer or one write of the port is refused whole (-1), never
// sent cut. The lower entry's read (write) lock serialises the transfers through it.
#include "drivers/slip/dev_slip.h"
#include "kernel/object.h"
#include "kernel/sync.h"
#include "kernel/task.h"

namespace korvex {

constexpr uint32_t SLIP_WRITE_MAX = 2047;  // what one write of the serial port takes

struct slip_block {
    uint8_t frame[SLIP_FRAME_MAX];
    uint32_t fill;
};

static int slip_load(int) { return 0; }

static int slip_open(int16_t e, uint32_t) {
    open_file &f = open_file_table[e];
    if (f.readers || f.writers || f.driver_word)
        return 0;
    slip_block *b = (slip_block *)kernel_malloc(sizeof *b);
    if (!b)
        return -1;
    b->fill = 0;
    f.driver_word = (uintptr_t)b;
    return 0;
}

static int slip_close(int16_t e) {
    open_file &f = open_file_table[e];
    if (f.readers == 0 && f.writers == 0 && f.driver_word) {
        kernel_free((void *)f.driver_word);
        f.driver_word = 0;
    }
    return 0;
}

static int slip_lower_ready(int16_t lower, bool read) {
    open_file *l = vfs_entry(lower);
    if (!l || !l->dev)
        return -1;
    int (*ready)(int16_t, open_file *) = read ? l->dev->read_ready : l->dev->write_ready;
    return ready ? ready(lower, open_file_table) : -1;
}

static int slip_read_ready(int16_t e, open_file *) {
    return slip_lower_ready(open_file_table[e].lower_read, true);
}

static int slip_write_ready(int16_t e, open_file *) {
    return slip_lower_ready(open_file_table[e].lower_write, false);
}

// One byte from the lower entry: 1, or 0 (nothing: its read timer ran out) or -1. A
// non-blocking lower entry gives -1; with `wait` the calling task sleeps while it has nothing.
static int slip_fetch(int16_t lower, bool wait, uint8_t *b) {
    open_file &l = open_file_table[lower];
    const device_desc *d = l.dev;
    if ((l.flags & OPEN_NONBLOCK) || !d || !d->read)
        return -1;
    if (wait && d->read_ready) {
        kernel_task *me = kernel_current_task();
        while (d->read_ready(lower, open_file_table) != 0)
            if (!me || kernel_sem_wait(&me->wait_sem) < 0)
                return -1;
    }
    return (int)d->read(lower, b, 1);
}

// Decodes one frame into buf: its length, or the fetch's 0 or -1 (the partial frame lost).
static int32_t slip_decode(int16_t lower, uint8_t *buf, int32_t length) {
    int32_t count = 0;
    for (bool first = true;; first = false) {
        uint8_t b;
        int r = slip_fetch(lower, !first, &b);
        if (r <= 0)
            return r;
        if (b == SLIP_END) {
            if (count)
                return count;
            continue;  // a leading END
        }
        if (b == SLIP_ESC) {
            if ((r = slip_fetch(lower, true, &b)) <= 0)
                return r;
            b = b == SLIP_ESC_END ? SLIP_END : b == SLIP_ESC_ESC ? SLIP_ESC : b;
        }
        if (count >= length)
            return count;  // the byte is dropped; the rest of the frame comes next
        buf[count++] = b;
    }
}

static int32_t slip_read(int16_t e, void *buf, int32_t length) {
    int16_t lower = open_file_table[e].lower_read;
    if (!vfs_entry(lower) || !buf || length < 0 || dev_lower_claim(lower, true) < 0)
        return -1;
    int32_t r = slip_decode(lower, (uint8_t *)buf, length);
    dev_lower_release(lower, true);
    return r;
}

// Encodes a packet into the frame buffer; false when the frame would not fit.
static bool slip_encode(slip_block *b, const uint8_t *p, int32_t length) {
    uint32_t n = 0;
    b->frame[n++] = SLIP_END;
    for (int32_t i = 0; i < length; i++) {
        bool escaped = p[i] == SLIP_END || p[i] == SLIP_ESC;
        if (n + (escaped ? 2 : 1) + 1 > SLIP_WRITE_MAX)
            return false;
        if (escaped) {
            b->frame[n++] = SLIP_ESC;
            b->frame[n++] = p[i] == SLIP_END ? SLIP_ESC_END : SLIP_ESC_ESC;
        } else {
            b->frame[n++] = p[i];
        }
    }
    b->frame[n++] = SLIP_END;
    b->fill = n;
    return true;
}

static int32_t slip_write(int16_t e, const void *packet, int32_t length) {
    open_file &f = open_file_table[e];
    int16_t lower = f.lower_write;
    slip_block *b = (slip_block *)f.driver_word;
    open_file *l = vfs_entry(lower);
    if (!l || !b || (!packet && length) || length < 0 || dev_lower_claim(lower, false) < 0)
        return -1;
    int32_t r = length;
    if (!(l->flags & OPEN_NONBLOCK)) {
        if (!slip_encode(b, (const uint8_t *)packet, length)) {
            r = -1;
        } else if (l->dev && l->dev->write) {
            l->dev->write(lower, b->frame, (int32_t)b->fill);
        }
        b->fill = 0;
    }
    dev_lower_release(lower, false);
    return r;
}

static int32_t slip_seek(int16_t, int32_t, int) { return -1; }

static int slip_ioctl(int16_t, uint32_t request, intptr_t *) {
    return request == DEV_LINK ? 0 : -1;
}

constexpr device_desc dev_slip_desc = [] {
    device_desc d{};
    d.name = "net/slip\0";
    d.kind = NODE_CHAR;
    d.load = slip_load;
    d.open = slip_open;
    d.close = slip_close;
    d.read_ready = slip_read_ready;
    d.write_ready = slip_write_ready;
    d.read = slip_read;
    d.write = slip_write;
    d.seek = slip_seek;
    d.ioctl = slip_ioctl;
    return d;
}();

}  // namespace korvex
