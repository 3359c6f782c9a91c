// tty_dbgu.cpp - ttydbgu, the debug unit's serial line (DRXD PA9, DTXD PA10): the terminal
// layer of the USART ports in a simpler form.
//
// Reception is per character: the receive interrupt (RXRDY) puts each one into a ring of 2048
// bytes, and the first one into an empty ring wakes the reader. Transmission takes up to 2047
// bytes per write, one byte per TXRDY interrupt with THR refilled at once; after the last one
// the transmitter is awaited empty and the writer woken. Settings, the read timer, the ready
// operations and the sides of the entries are those of the USART ports (tty_port.cpp); the
// unit has no flush and no hardware handshake, and its speed table lacks 400000 bit/s.
//
// The unit's interrupt is its share of the controller's system interrupt, vector 38. The
// record is allocated at the first load and handed to the interrupt directly. A full ring
// (2047 unread characters) drops what comes until the reader frees room, as an overrun would,
// rather than running over the unread ones.
#include <algorithm>
#include <cstring>
#include <new>
#include "bus.h"
#include "drivers/tty/tty_port.h"
#include "hal.h"
#include "kernel/errors.h"
#include "kernel/object.h"
#include "kernel/sync.h"

namespace korvex {

constexpr uint32_t DBGU = 0xFFFFF200;
constexpr uint32_t DBGU_CR = DBGU + 0x00, DBGU_MR = DBGU + 0x04, DBGU_IER = DBGU + 0x08,
                   DBGU_IDR = DBGU + 0x0C, DBGU_IMR = DBGU + 0x10, DBGU_SR = DBGU + 0x14,
                   DBGU_RHR = DBGU + 0x18, DBGU_THR = DBGU + 0x1C, DBGU_BRGR = DBGU + 0x20;
constexpr uint32_t DBGU_PID = 1;                   // its clock bit
constexpr cyg_vector_t DBGU_VECTOR = 38;           // its share of the system interrupt
constexpr uint32_t DBGU_PINS = 1u << 9 | 1u << 10; // DRXD, DTXD: peripheral A of PIO A
constexpr uint32_t DBGU_RECEIVE_IRQS = US_RXRDY | US_OVRE;  // 0x21
constexpr uint32_t DBGU_RING = 2048;
constexpr int DBGU_SPEED_CODES = 20;
constexpr int DBGU_STATUS_POLLS = 250000;  // as the USART ports: one frame at 50 bit/s

// The USART ports' pairs without 0x1004.
static const tty_speed_code s_dbgu_speeds[DBGU_SPEED_CODES] = {
    {0, 0},          {1, 50},          {2, 75},          {3, 110},    {4, 134},
    {5, 150},        {6, 200},         {7, 300},         {8, 600},    {9, 1200},
    {10, 1800},      {11, 2400},       {12, 4800},       {13, 9600},  {14, 19200},
    {15, 38400},     {0x1001, 57600},  {0x1002, 115200}, {0x1003, 230400},
    {0x1005, 460800},
};

// The device's record. head, the wake flag and the busy flag belong to the interrupt side and
// tasks change them with interrupts disabled; the mutex serialises read and write calls.
struct tty_dbgu {
    uint32_t mode;  // the open flags of every open, ORed
    volatile uint32_t wake_reader, wake_writer;
    cyg_mutex_t mutex;
    uint8_t ring[DBGU_RING];
    volatile uint32_t head, tail;  // write index (interrupt side), read index; equal: empty
    uint8_t tx[TTY_WRITE_MAX + 1];
    volatile int32_t tx_pos;  // -1 idle
    uint32_t tx_len;
    volatile int16_t reading, writing;  // the entries the device wakes, -1 none
    driver_alarm timer;
    driver_alarm_setup timer_setup;
    volatile uint8_t countdown;  // read-timer tenths left
    termios settings;
    volatile uint8_t busy;
    dev_interrupt irq;
};

static tty_dbgu *s_dbgu;

static bool dbgu_ring_is_empty(const tty_dbgu *d) { return d->head == d->tail; }

static bool dbgu_wait_status(uint32_t bit) {
    for (int i = 0; i < DBGU_STATUS_POLLS; i++)
        if (hw_read32(DBGU_SR) & bit)
            return true;
    return false;
}

static tty_dbgu *dbgu_of(int16_t e) {
    open_file *f = vfs_entry(e);
    return f ? (tty_dbgu *)f->driver_word : nullptr;
}

// The read timer's alarm, as on the USART ports.
static void dbgu_timer_tick(cyg_handle_t, cyg_addrword_t data) {
    tty_dbgu *d = (tty_dbgu *)data;
    if (!d->countdown)
        return;
    if (--d->countdown == 0 && dbgu_ring_is_empty(d))
        if (open_file *f = vfs_entry(d->reading))
            dev_wake(f->reader);
}

static int dbgu_load(int) {
    if (s_dbgu)
        return 0;
    void *mem = kernel_malloc(sizeof(tty_dbgu));
    if (!mem)
        return -ERR_NOMEM;
    tty_dbgu *d = new (mem) tty_dbgu{};  // every word zero, as the kernel objects begin
    hw_write32(DBGU_IDR, 0xFFFFFFFF);
    d->reading = d->writing = -1;
    tty_default_settings(&d->settings);
    d->timer_setup = {TTY_TIMER_TICKS, dbgu_timer_tick, (uint32_t)(uintptr_t)d};
    dev_alarm_create(&d->timer, &d->timer_setup);
    kernel_mutex_init(&d->mutex, nullptr);
    s_dbgu = d;
    return 0;
}

// ---------------------------------------------------------------- the interrupt
static void dbgu_take(tty_dbgu *d) {
    uint8_t c = (uint8_t)hw_read32(DBGU_RHR);
    uint32_t next = (d->head + 1) % DBGU_RING;
    if (next == d->tail)
        return;  // full: the character is lost, the unread ones are kept
    d->ring[d->head] = c;
    if (d->reading >= 0 && dbgu_ring_is_empty(d))
        d->wake_reader = 1;
    d->head = next;
    d->countdown = d->settings.c_cc[TTY_VTIME];
}

static void dbgu_transmit_next(tty_dbgu *d) {
    if (d->tx_pos < 0)
        return;  // idle
    if ((uint32_t)d->tx_pos < d->tx_len)
        d->tx_pos++;
    if ((uint32_t)d->tx_pos < d->tx_len) {
        hw_write32(DBGU_THR, d->tx[d->tx_pos]);
        hw_write32(DBGU_IER, US_TXRDY);
    } else if (d->busy) {  // the last byte is in: once per write
        dbgu_wait_status(US_TXEMPTY);
        d->wake_writer = d->writing >= 0;
        hw_write32(DBGU_IDR, US_TXRDY);
        d->busy = 0;
    }
}

// One pass over the status; true when something was handled. The unit's share of the system
// interrupt is a level: whatever it asks for is answered here, whoever opened the device, or
// the interrupt would come back for ever (an overrun with only a writer, a write through an
// entry that is not the writing entry).
static bool dbgu_service(tty_dbgu *d) {
    bool handled = false;
    uint32_t sr = hw_read32(DBGU_SR);
    if (sr & US_OVRE) {
        hw_write32(DBGU_CR, US_CR_RSTSTA);  // the character that overran is lost
        handled = true;
    }
    while (sr & hw_read32(DBGU_IMR) & US_RXRDY) {
        dbgu_take(d);
        handled = true;
        sr = hw_read32(DBGU_SR);
    }
    while (d->busy && (sr & hw_read32(DBGU_IMR) & US_TXRDY)) {
        dbgu_transmit_next(d);
        handled = true;
        sr = hw_read32(DBGU_SR);
    }
    return handled;
}

static cyg_uint32 dbgu_isr(cyg_vector_t v, cyg_addrword_t data) {
    tty_dbgu *d = (tty_dbgu *)data;
    cyg_interrupt_mask(v);
    while (dbgu_service(d)) {
    }
    d->countdown = d->settings.c_cc[TTY_VTIME];
    cyg_interrupt_acknowledge(v);
    return DEV_ISR_DONE;
}

static void dbgu_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t data) {
    tty_dbgu *d = (tty_dbgu *)data;
    if (d->wake_reader) {
        if (open_file *f = vfs_entry(d->reading))
            dev_wake(f->reader);
        d->wake_reader = 0;
    }
    if (d->wake_writer) {
        if (open_file *f = vfs_entry(d->writing))
            dev_wake(f->writer);
        d->wake_writer = 0;
    }
    cyg_interrupt_unmask(v);
}

// ---------------------------------------------------------------- open and close
// The first open powers the unit: its pins (taking PA9 back from the keypad's clock), 8N1 at
// 9600 bit/s, receiver and transmitter on.
static void dbgu_power_up() {
    hw_write32(PIOA + PIO_ASR, DBGU_PINS);
    hw_write32(PIOA + PIO_PDR, DBGU_PINS);
    hw_write32(DBGU_CR, 0xAC);
    hw_write32(DBGU_MR, US_MR_8N1);
    hw_write32(DBGU_BRGR, hal_baud_divisor(TTY_DEFAULT_RATE));
    hw_write32(DBGU_CR, US_CR_RSTSTA);
    hw_write32(DBGU_CR, 0x50);
}

static int dbgu_open(int16_t e, uint32_t flags) {
    tty_dbgu *d = s_dbgu;
    if (!d)
        return -1;  // not loaded
    open_file_table[e].driver_word = (uintptr_t)d;
    d->wake_reader = d->wake_writer = 0;
    d->mode |= flags;
    if (d->reading < 0 && d->writing < 0)
        dbgu_power_up();
    if ((flags & OPEN_READ) && d->reading < 0) {
        d->head = d->tail = 0;
        d->reading = e;
        d->settings.c_cc[TTY_VTIME] = 0;
        d->countdown = 0;
        hw_write32(DBGU_IER, DBGU_RECEIVE_IRQS);
    }
    if ((flags & OPEN_WRITE) && d->writing < 0) {
        d->tx_pos = -1;
        d->tx_len = 0;
        d->writing = e;
        hw_write32(DBGU_IER, US_OVRE);
    }
    dev_interrupt_setup(&d->irq, DBGU_VECTOR, TTY_PRIORITY, (cyg_addrword_t)d, dbgu_isr,
                        dbgu_dsr, false);
    return 0;
}

static int dbgu_close(int16_t e) {
    open_file &f = open_file_table[e];
    tty_dbgu *d = (tty_dbgu *)f.driver_word;
    if (!d)
        return 0;
    if ((f.flags & OPEN_READ) && f.readers == 0) {
        hw_write32(DBGU_IDR, DBGU_RECEIVE_IRQS);
        dev_alarm_disable(&d->timer);
        d->settings.c_cc[TTY_VTIME] = 0;
        d->countdown = 0;
        d->reading = -1;
    }
    if ((f.flags & OPEN_WRITE) && f.writers == 0) {
        hw_write32(DBGU_IDR, US_OVRE);
        d->writing = -1;
    }
    if (d->reading < 0 && d->writing < 0) {
        hw_write32(DBGU_IDR, 0xFFFFFFFF);
        hw_write32(DBGU_CR, 0xA0);
        hw_write32(DBGU_CR, 0x10C);
        hw_write32(PMC_PCDR, 1u << DBGU_PID);
    }
    return 0;
}

// ---------------------------------------------------------------- transfers
static int dbgu_read_ready(int16_t e, open_file *) {
    tty_dbgu *d = dbgu_of(e);
    if (!d)
        return -1;
    uint8_t t = d->settings.c_cc[TTY_VTIME];
    if (dbgu_ring_is_empty(d) && (t == 0 || d->countdown != 0))
        return -1;
    d->countdown = t;
    return 0;
}

static int dbgu_write_ready(int16_t e, open_file *) {
    tty_dbgu *d = dbgu_of(e);
    if (!d)
        return -1;
    if (d->tx_pos >= 0 && (uint32_t)d->tx_pos != d->tx_len)
        return -1;
    d->tx_pos = -1;
    return 0;
}

static int32_t dbgu_read(int16_t e, void *buf, int32_t count) {
    tty_dbgu *d = dbgu_of(e);
    if (!d || count < 0 || !buf)
        return -1;
    if (kernel_mutex_lock(&d->mutex) < 0)
        return -1;
    cyg_interrupt_disable();
    uint32_t head = d->head;
    cyg_interrupt_enable();
    uint8_t *out = (uint8_t *)buf;
    uint32_t tail = d->tail;
    int32_t got = 0;
    while (got < count && tail != head) {  // at most two runs: to the ring's end, then on
        uint32_t run = (head > tail ? head : DBGU_RING) - tail;
        uint32_t k = std::min<uint32_t>(run, (uint32_t)(count - got));
        memcpy(out + got, d->ring + tail, k);
        got += (int32_t)k;
        tail = (tail + k) % DBGU_RING;
    }
    cyg_interrupt_disable();
    d->tail = tail;
    cyg_interrupt_enable();
    kernel_mutex_unlock(&d->mutex);
    return got;
}

static int32_t dbgu_write(int16_t e, const void *data, int32_t count) {
    tty_dbgu *d = dbgu_of(e);
    if (!d || count < 0 || !data)
        return -1;
    if (count == 0)
        return 0;
    if (kernel_mutex_lock(&d->mutex) < 0)
        return -1;
    count = std::min<int32_t>(count, TTY_WRITE_MAX);
    memcpy(d->tx, data, (size_t)count);
    dbgu_wait_status(US_TXRDY);
    d->tx_pos = 0;
    d->tx_len = (uint32_t)count;
    cyg_interrupt_disable();
    d->busy = 1;
    hw_write32(DBGU_THR, d->tx[0]);
    hw_write32(DBGU_IER, US_TXRDY);
    cyg_interrupt_enable();
    kernel_mutex_unlock(&d->mutex);
    return count;
}

// ---------------------------------------------------------------- settings and requests
static int dbgu_set_attr(tty_dbgu *d, const termios *r) {
    if (!r)
        return -1;
    uint32_t code = r->c_cflag & TTY_SPEED_MASK;
    for (auto &s : s_dbgu_speeds)
        if (s.code == code && s.rate) {  // code 0 (no rate) keeps the line's rate
            hw_write32(DBGU_BRGR, hal_baud_divisor(s.rate));
            break;
        }
    if (d->reading >= 0) {
        uint8_t t = r->c_cc[TTY_VTIME];
        dev_alarm_disable(&d->timer);
        d->countdown = t;
        if (t)
            dev_alarm_enable(&d->timer);
    }
    memcpy(&d->settings, r, sizeof *r);
    return 0;
}

static int dbgu_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    tty_dbgu *d = dbgu_of(e);
    intptr_t a0 = args ? args[0] : 0;
    if (!d)
        return -1;
    switch (request) {
    case TTY_GET_ATTR:
        if (!a0)
            return -1;
        memcpy((void *)a0, &d->settings, sizeof d->settings);
        return 0;
    case TTY_SET_ATTR: case 0: case 1: case 2:
        return dbgu_set_attr(d, (const termios *)a0);
    case TTY_SET_SPEED:
        if (a0 <= 0)
            return -1;
        hw_write32(DBGU_BRGR, hal_baud_divisor((uint32_t)a0));
        return 0;
    }
    return -1;  // TTY_FLUSH and TTY_HW_HANDSHAKE among them
}

static int32_t dbgu_seek(int16_t, int32_t, int) { return 0; }

constexpr device_desc dev_ttydbgu_desc = [] {
    device_desc d{};
    d.name = "ttydbgu\0";
    d.kind = NODE_CHAR;
    d.load = dbgu_load;
    d.open = dbgu_open;
    d.close = dbgu_close;
    d.read_ready = dbgu_read_ready;
    d.write_ready = dbgu_write_ready;
    d.read = dbgu_read;
    d.write = dbgu_write;
    d.seek = dbgu_seek;
    d.ioctl = dbgu_ioctl;
    return d;
}();

}  // namespace korvex
