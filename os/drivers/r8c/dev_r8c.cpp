// dev_r8c.cpp - the R8C register window over the entry's lower serial entries.
//
// A read sends {'y', index, count} and reads the answer {'y', n, n registers}; a write sends
// {'z', index, count} and the registers. The entry's position is the register index. Every
// wait for the port is bounded: 2 s at a time, after which a port that is still not ready
// fails the call. A read at register 78 of one byte first waits for the R8C's interrupt.
//
// The event flag is set by IRQ0's deferred routine and cleared, with interrupts disabled, by a
// read that covers register 2. The interrupt wakes the reader task of the interrupt entry: the
// entry that opened the device for reading, replaced by a later reading open once that entry
// has been released.
#include <algorithm>
#include "bus.h"
#include "drivers/r8c/dev_r8c.h"
#include "drivers/tty/dev_tty.h"
#include "kernel/sync.h"
#include "kernel/task.h"

namespace korvex {

constexpr cyg_vector_t IRQ0_VECTOR = 29;
constexpr cyg_priority_t R8C_PRIORITY = 3;
constexpr uint32_t PIOC = 0xFFFFF800, PIO_PDR = 0x04, PIO_ODR = 0x14, PIO_BSR = 0x74;
constexpr uint32_t PMC_PCER = 0xFFFFFC10;
constexpr int PID_PIOC = 4;
constexpr uint32_t PC2 = 1u << 2;
constexpr cyg_tick_count_t R8C_PORT_WAIT_MS = 2000;

static struct {
    bool loaded;
    volatile uint32_t event;
    int16_t irq_entry;      // whose reader the interrupt wakes, -1 none
    int16_t writing_entry;  // recorded, not used further
    uint8_t scratch[R8C_SCRATCH];
    dev_interrupt irq0;
} s_r8c = {false, 0, -1, -1, {}, {}};

static cyg_uint32 r8c_isr(cyg_vector_t v, cyg_addrword_t) {
    cyg_interrupt_mask(v);
    cyg_interrupt_acknowledge(v);
    return DEV_ISR_DONE;
}

static void r8c_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t) {
    if (open_file *f = vfs_entry(s_r8c.irq_entry)) {
        s_r8c.event = 1;
        dev_wake(f->reader);
    }
    cyg_interrupt_unmask(v);
}

static int r8c_load(int) {
    s_r8c.loaded = true;
    return 1;
}

// Whether entry e still holds an open of this device for reading (an attached stack's
// source entry does for as long as the stack is attached).
static bool r8c_is_reading_entry(int16_t e) {
    open_file *f = vfs_entry(e);
    return f && f->refs && f->dev == &dev_r8c_desc && (f->flags & OPEN_READ);
}

static int r8c_open(int16_t e, uint32_t flags) {
    if (flags & OPEN_READ) {
        if (!r8c_is_reading_entry(s_r8c.irq_entry))
            s_r8c.irq_entry = e;
        hw_write32(PMC_PCER, 1u << PID_PIOC);
        hw_write32(PIOC + PIO_ODR, PC2);
        hw_write32(PIOC + PIO_PDR, PC2);
        hw_write32(PIOC + PIO_BSR, PC2);
        dev_interrupt_setup(&s_r8c.irq0, IRQ0_VECTOR, R8C_PRIORITY, 0, r8c_isr, r8c_dsr, true);
    }
    if ((flags & OPEN_WRITE) && s_r8c.writing_entry < 0)
        s_r8c.writing_entry = e;
    return 0;
}

static int r8c_close(int16_t e) {
    const open_file &f = open_file_table[e];
    if ((f.flags & OPEN_READ) && f.readers == 0) {
        hw_write32(AIC_ICCR, 1u << IRQ0_VECTOR);
        cyg_interrupt_mask(IRQ0_VECTOR);
    }
    return 0;
}

static int r8c_read_ready(int16_t, open_file *) { return s_r8c.event ? 0 : -1; }
static int r8c_write_ready(int16_t, open_file *) { return -1; }

static int32_t r8c_seek(int16_t e, int32_t offset, int whence) {
    open_file &f = open_file_table[e];
    int32_t base = whence == 0 ? 0 : whence == 1 ? (int32_t)f.position : R8C_WINDOW;
    if (whence < 0 || whence > 2 || base + offset < 0)
        return -1;
    f.position = (uint32_t)std::min(base + offset, (int32_t)R8C_WINDOW);
    return (int32_t)f.position;
}

// The length a transfer at the entry's position may have: cut at the end of the window; -1
// for a negative one.
static int32_t r8c_clamp(const open_file &f, int32_t length) {
    int32_t p = (int32_t)f.position;
    if (length < 0 || p > R8C_WINDOW)
        return -1;
    return p + length >= R8C_WINDOW ? R8C_WINDOW - p : length;
}

// ---------------------------------------------------------------- the port below
// Waits on the calling task's semaphore while ready() says the port is not ready, 2 s in all:
// the semaphore is the task's, which other devices post too (a watched shared-memory block
// that changes), so a wake-up that finds the port still not ready waits only for the rest of
// the 2 s. 0, or -1 when the time ran out (or a wait broke) and the port was still not ready.
static int r8c_wait_port(int16_t lower, int (*ready)(int16_t, open_file *)) {
    kernel_task *me = kernel_current_task();
    cyg_tick_count_t until = cyg_current_time() + R8C_PORT_WAIT_MS;
    while (ready && ready(lower, open_file_table) != 0) {
        cyg_tick_count_t now = cyg_current_time();
        if (!me || now >= until)
            return -1;
        cyg_tick_count_t left = until - now;
        kernel_timespec wait = {(int32_t)(left / 1000), (int32_t)(left % 1000 * 1000000)};
        if (kernel_sem_timedwait(&me->wait_sem, SEM_TIME_RELATIVE, &wait) < 0 &&
            ready(lower, open_file_table) != 0)
            return -1;
    }
    return 0;
}

static int32_t r8c_lower_write(int16_t lower, const uint8_t *bytes, int32_t count) {
    const open_file &l = open_file_table[lower];
    if ((l.flags & OPEN_NONBLOCK) || !l.dev || !l.dev->write)
        return -1;
    int32_t r = l.dev->write(lower, bytes, count);
    if (r < 0 || r8c_wait_port(lower, l.dev->write_ready) < 0)
        return -1;
    return r;
}

static int32_t r8c_lower_read(int16_t lower, uint8_t *buf, int32_t count) {
    const open_file &l = open_file_table[lower];
    if (count == 0)
        return 0;
    if ((l.flags & OPEN_NONBLOCK) || !l.dev || !l.dev->read ||
        r8c_wait_port(lower, l.dev->read_ready) < 0)
        return -1;
    return l.dev->read(lower, buf, count);
}

// Exactly count bytes from the port, in as many reads as they take; false when one failed or
// brought nothing.
static bool r8c_lower_read_all(int16_t lower, uint8_t *buf, int32_t count) {
    for (int32_t got = 0; got < count;) {
        int32_t r = r8c_lower_read(lower, buf + got, count - got);
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

// Reads an announced answer of n bytes away, in pieces the scratch buffer holds.
static void r8c_discard(int16_t lower, int32_t n) {
    while (n > 0) {
        int32_t k = std::min<int32_t>(n, R8C_SCRATCH);
        if (!r8c_lower_read_all(lower, s_r8c.scratch, k))
            return;
        n -= k;
    }
}

// ---------------------------------------------------------------- read and write
// One read request with the lower read entry's lock held: the count, or -1.
static int32_t r8c_request(int16_t lower, uint8_t p, int32_t length, uint8_t *buf) {
    if (p == R8C_WINDOW - 1 && length == 1) {  // the interrupt query waits for an event
        kernel_task *me = kernel_current_task();
        while (!s_r8c.event)
            if (!me || kernel_sem_wait(&me->wait_sem) < 0)
                return -1;
    }
    const open_file &l = open_file_table[lower];
    if (l.dev && l.dev->ioctl)
        l.dev->ioctl(lower, TTY_FLUSH, nullptr);  // stale input goes
    const uint8_t request[3] = {R8C_READ_REQUEST, p, (uint8_t)length};
    if (r8c_lower_write(lower, request, 3) < 0)
        return -1;
    if (p <= R8C_INTERRUPT_REGISTER && R8C_INTERRUPT_REGISTER < p + length) {
        cyg_interrupt_disable();
        s_r8c.event = 0;
        cyg_interrupt_enable();
    }
    uint8_t header[2];
    if (!r8c_lower_read_all(lower, header, 2) || header[0] != R8C_READ_REQUEST)
        return -1;
    int32_t n = header[1];
    if (n > length) {
        r8c_discard(lower, n);
        return -1;
    }
    return r8c_lower_read_all(lower, buf, n) ? n : -1;
}

static int32_t r8c_read(int16_t e, void *buf, int32_t length) {
    open_file &f = open_file_table[e];
    int16_t lower = f.lower_read;
    if (!vfs_entry(lower) || !buf)
        return -1;
    length = r8c_clamp(f, length);
    if (length <= 0)
        return length;
    if (dev_lower_claim(lower, true) < 0)
        return -1;
    int32_t n = r8c_request(lower, (uint8_t)f.position, length, (uint8_t *)buf);
    if (n > 0)
        f.position += (uint32_t)n;
    dev_lower_release(lower, true);
    return n;
}

static int32_t r8c_write(int16_t e, const void *data, int32_t length) {
    open_file &f = open_file_table[e];
    int16_t lower = f.lower_write;
    if (!vfs_entry(lower) || !data)
        return -1;
    length = r8c_clamp(f, length);
    if (length <= 0)
        return length;
    if (dev_lower_claim(lower, false) < 0)
        return -1;
    const uint8_t request[3] = {R8C_WRITE_REQUEST, (uint8_t)f.position, (uint8_t)length};
    int32_t r = length;
    if (r8c_lower_write(lower, request, 3) < 0 ||
        r8c_lower_write(lower, (const uint8_t *)data, length) < 0)
        r = -1;
    else
        f.position += (uint32_t)length;
    dev_lower_release(lower, false);
    return r;
}

// Requests other than the link go to the port below: the read side's when the entry reads.
static int r8c_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    if (request == DEV_LINK)
        return 0;
    if (request == DEV_UNLINK)
        return -1;
    const open_file &f = open_file_table[e];
    int16_t target = -1;
    if ((f.flags & OPEN_READ) && f.lower_read >= 0)
        target = f.lower_read;
    else if ((f.flags & OPEN_WRITE) && f.lower_write >= 0)
        target = f.lower_write;
    open_file *t = vfs_entry(target);
    if (!t || !t->dev || !t->dev->ioctl)
        return -1;
    return t->dev->ioctl(target, request, args);
}

constexpr device_desc dev_r8c_desc = [] {
    device_desc d{};
    d.name = "r8c\0";
    d.kind = NODE_BLOCK;
    d.load = r8c_load;
    d.open = r8c_open;
    d.close = r8c_close;
    d.read_ready = r8c_read_ready;
    d.write_ready = r8c_write_ready;
    d.read = r8c_read;
    d.write = r8c_write;
    d.seek = r8c_seek;
    d.ioctl = r8c_ioctl;
    return d;
}();

}  // namespace korvex
