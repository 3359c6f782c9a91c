// tty_port.cpp - the USART ports' terminal layer: load, open, close, the settings and control
// requests, the ready operations, the USART's interrupt, and the ttys0 device.
//
// A port is powered from its first open to the close of its last side. Each side (reading,
// writing) belongs to the first entry that opens the port for it; the port wakes only those
// entries' tasks. The interrupt's service routine closes receive segments and, on a port that
// paces itself, sends the next byte; its deferred routine wakes the tasks.
#include <cstring>
#include "bus.h"
#include "drivers/tty/tty_port.h"
#include "hal.h"
#include "kernel/sync.h"

namespace korvex {

const tty_speed_code tty_speed_codes[TTY_SPEED_CODES] = {
    {0, 0},          {1, 50},         {2, 75},         {3, 110},        {4, 134},
    {5, 150},        {6, 200},        {7, 300},        {8, 600},        {9, 1200},
    {10, 1800},      {11, 2400},      {12, 4800},      {13, 9600},      {14, 19200},
    {15, 38400},     {0x1001, 57600}, {0x1002, 115200}, {0x1003, 230400},
    {0x1004, 400000}, {0x1005, 460800},
};


static const struct {
    uint32_t base;
    uint8_t pid, rxd, txd;
} s_wiring[3] = {
    {0xFFFB0000, 6, 9, 8},
    {0xFFFB4000, 7, 13, 12},
    {0xFFFB8000, 8, 15, 14},
};

static tty_port s_ports[3];

tty_port *tty_port_of(int n) { return n >= 0 && n < 3 ? &s_ports[n] : nullptr; }

tty_port *tty_port_of_entry(int16_t e) {
    open_file *f = vfs_entry(e);
    return f ? (tty_port *)f->driver_word : nullptr;
}

static uint32_t reg(const tty_port *p, uint32_t off) { return hw_read32(p->base + off); }
static void set_reg(const tty_port *p, uint32_t off, uint32_t v) { hw_write32(p->base + off, v); }

bool tty_is_reading(const tty_port *p) {
    open_file *f = vfs_entry(p->reading);
    return f && (f->flags & OPEN_READ);
}

bool tty_is_writing(const tty_port *p) {
    open_file *f = vfs_entry(p->writing);
    return f && (f->flags & OPEN_WRITE);
}

// The read timer's alarm: every 100 ms while it runs, a non-zero countdown goes down; when it
// reaches 0 with nothing received, the reader is woken (its read then returns 0 bytes).
static void tty_timer_tick(cyg_handle_t, cyg_addrword_t data) {
    tty_port *p = (tty_port *)data;
    if (!p->countdown)
        return;
    if (--p->countdown == 0 && tty_ring_is_empty(p))
        if (open_file *f = vfs_entry(p->reading))
            dev_wake(f->reader);
}

void tty_default_settings(termios *t) {
    t->c_iflag &= ~(TTY_IGNBRK | TTY_BRKINT | TTY_PARMRK | TTY_ISTRIP | TTY_INLCR | TTY_IGNCR |
                    TTY_ICRNL | TTY_IXON | TTY_IXOFF);
    t->c_oflag &= ~TTY_OPOST;
    t->c_lflag &= ~(TTY_ECHO | TTY_ECHONL | TTY_ICANON | TTY_ISIG | TTY_IEXTEN);
    t->c_cflag &= ~(TTY_CSIZE | TTY_PARENB | TTY_SPEED_MASK);
    t->c_cflag |= TTY_CS8 | TTY_DEFAULT_CODE;
    t->c_cc[TTY_VMIN] = 1;
    t->c_cc[TTY_VTIME] = 0;
}

int tty_load(tty_port *p) {
    if (p->initialised)
        return 0;
    p->reading = p->writing = -1;
    tty_default_settings(&p->settings);
    p->timer_setup = {TTY_TIMER_TICKS, tty_timer_tick, (uint32_t)(uintptr_t)p};
    dev_alarm_create(&p->timer, &p->timer_setup);
    p->initialised = 1;
    p->busy = p->countdown = p->overflow = 0;
    kernel_mutex_init(&p->mutex, nullptr);
    return 0;
}

// The first open powers the USART: clock, pins, 8N1 at 9600 bit/s, its AIC source.
static void tty_power_up(tty_port *p) {
    uint32_t pins = 1u << p->rxd | 1u << p->txd;
    set_reg(p, US_IDR, 0xFFFFFFFF);
    hw_write32(PMC_PCER, 1u << p->pid);
    hw_write32(PIOC + PIO_ASR, pins);
    hw_write32(PIOC + PIO_PDR, pins);
    set_reg(p, US_CR, 0xAC);
    set_reg(p, US_MR, US_MR_8N1);
    set_reg(p, US_BRGR, hal_baud_divisor(TTY_DEFAULT_RATE));
    set_reg(p, US_CR, US_CR_RSTSTA);
    set_reg(p, US_CR, 0x50);
    hw_write32(AIC_SMR + 4u * p->pid, AIC_SMR_EDGE_3);
    hw_write32(AIC_ICCR, 1u << p->pid);
    hw_write32(AIC_IECR, 1u << p->pid);
}

int tty_open(tty_port *p, int16_t e, uint32_t flags, bool paced) {
    open_file &f = open_file_table[e];
    int n = (int)(p - s_ports);
    f.driver_word = (uintptr_t)p;
    p->base = s_wiring[n].base;
    p->pid = s_wiring[n].pid;
    p->rxd = s_wiring[n].rxd;
    p->txd = s_wiring[n].txd;
    p->paced = paced;
    p->wake_reader = p->wake_writer = 0;
    p->mode |= flags;
    if (p->reading < 0 && p->writing < 0)
        tty_power_up(p);
    if ((flags & OPEN_READ) && p->reading < 0) {
        p->received = p->consumed = 0;
        p->reading = e;
        tty_receive_reset(p);
        p->settings.c_cc[TTY_VTIME] = 0;
        p->countdown = 0;
        set_reg(p, US_IER, US_RECEIVE_IRQS);
    }
    if ((flags & OPEN_WRITE) && p->writing < 0) {
        p->tx_pos = -1;
        p->tx_len = 0;
        p->writing = e;
        set_reg(p, US_IER, US_OVRE);
    }
    if (f.readers == 0 && f.writers == 0)
        dev_interrupt_setup(&p->irq, p->pid, TTY_PRIORITY, (cyg_addrword_t)p, tty_isr, tty_dsr,
                            false);
    return 0;
}

int tty_close(int16_t e) {
    open_file &f = open_file_table[e];
    tty_port *p = (tty_port *)f.driver_word;
    if (!p)
        return 0;
    // Only the entry that reads (writes) the port ends that side: another descriptor of the
    // line closing (a "stty" beside the program that owns the line) leaves it running.
    if ((f.flags & OPEN_READ) && f.readers == 0 && p->reading == e) {
        set_reg(p, US_IDR, US_RECEIVE_IRQS);
        dev_alarm_disable(&p->timer);
        p->settings.c_cc[TTY_VTIME] = 0;
        p->countdown = 0;
        p->reading = -1;
    }
    if ((f.flags & OPEN_WRITE) && f.writers == 0 && p->writing == e) {
        set_reg(p, US_IDR, US_OVRE);
        p->writing = -1;
    }
    if (p->reading < 0 && p->writing < 0) {
        set_reg(p, US_IDR, 0xFFFFFFFF);
        hw_write32(AIC_ICCR, 1u << p->pid);
        set_reg(p, US_CR, 0xA0);
        set_reg(p, US_CR, 0x10C);
        hw_write32(PMC_PCDR, 1u << p->pid);
    }
    return 0;
}

int tty_read_ready(int16_t e, open_file *) {
    tty_port *p = tty_port_of_entry(e);
    if (!p)
        return -1;
    uint8_t t = p->settings.c_cc[TTY_VTIME];
    if (tty_ring_is_empty(p) && (t == 0 || p->countdown != 0))
        return -1;
    p->countdown = t;
    return 0;
}

// 0 when no output is pending: the last write has been sent (the transmitter is then marked
// idle) or none was made.
int tty_write_ready(int16_t e, open_file *) {
    tty_port *p = tty_port_of_entry(e);
    if (!p)
        return -1;
    if (p->tx_pos >= 0 && (uint32_t)p->tx_pos != p->tx_len)
        return -1;
    p->tx_pos = -1;
    return 0;
}

int32_t tty_seek(int16_t, int32_t, int) { return 0; }

// ---------------------------------------------------------------- settings and requests
static int tty_set_attr(tty_port *p, const termios *r) {
    if (!r)
        return -1;
    uint32_t code = r->c_cflag & TTY_SPEED_MASK;
    for (auto &s : tty_speed_codes)
        if (s.code == code && s.rate) {  // code 0 (no rate) keeps the line's rate
            set_reg(p, US_BRGR, hal_baud_divisor(s.rate));
            break;
        }
    if (p->reading >= 0) {
        uint8_t t = r->c_cc[TTY_VTIME];
        dev_alarm_disable(&p->timer);
        p->countdown = t;
        if (t)
            dev_alarm_enable(&p->timer);
    }
    memcpy(&p->settings, r, sizeof *r);
    return 0;
}

int tty_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    tty_port *p = tty_port_of_entry(e);
    intptr_t a0 = args ? args[0] : 0;
    if (!p)
        return -1;
    switch (request) {
    case TTY_GET_ATTR:
        if (!a0)
            return -1;
        memcpy((void *)a0, &p->settings, sizeof p->settings);
        return 0;
    case TTY_SET_ATTR: case 0: case 1: case 2:
        return tty_set_attr(p, (const termios *)a0);
    case TTY_FLUSH:
        cyg_interrupt_disable();
        p->received = p->consumed = 0;
        tty_receive_reset(p);
        cyg_interrupt_enable();
        return 0;
    case TTY_SET_SPEED:
        if (a0 <= 0)
            return -1;
        set_reg(p, US_BRGR, hal_baud_divisor((uint32_t)a0));
        return 0;
    case TTY_HW_HANDSHAKE:
        set_reg(p, US_MR, (reg(p, US_MR) & ~US_MR_MODE) | US_MR_HANDSHAKE);
        return 0;
    }
    return -1;
}

// ---------------------------------------------------------------- the USART's interrupt
// One pass over the status: the receive side's overrun and segment ends, then, on a port that
// paces itself, the next bytes. True when something was handled.
static bool tty_service(tty_port *p) {
    bool handled = false;
    uint32_t csr = reg(p, US_CSR);
    if (tty_is_reading(p)) {
        if (csr & US_OVRE) {
            set_reg(p, US_CR, US_CR_RSTSTA);  // the byte that overran is lost
            handled = true;
        }
        while (csr & reg(p, US_IMR) & US_SEGMENT_IRQS) {
            tty_segment_end(p);
            handled = true;
            csr = reg(p, US_CSR);
        }
    }
    if (!p->paced && tty_is_writing(p)) {
        while (p->busy && (csr & reg(p, US_IMR) & US_TXRDY)) {
            tty_transmit_next(p);
            handled = true;
            csr = reg(p, US_CSR);
        }
    }
    return handled;
}

cyg_uint32 tty_isr(cyg_vector_t v, cyg_addrword_t data) {
    tty_port *p = (tty_port *)data;
    cyg_interrupt_mask(v);
    if (p->initialised) {
        while (tty_service(p)) {
        }
        p->countdown = p->settings.c_cc[TTY_VTIME];
    }
    cyg_interrupt_acknowledge(v);
    return DEV_ISR_DONE;
}

void tty_wake_writer(tty_port *p) {
    if (!p->wake_writer)
        return;
    if (open_file *f = vfs_entry(p->writing))
        dev_wake(f->writer);
    p->wake_writer = 0;
}

void tty_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t data) {
    tty_port *p = (tty_port *)data;
    if (p->wake_reader) {
        if (open_file *f = vfs_entry(p->reading))
            dev_wake(f->reader);
        p->wake_reader = 0;
    }
    tty_wake_writer(p);
    cyg_interrupt_unmask(v);
}

// ---------------------------------------------------------------- ttys0
static int ttys0_load(int) { return tty_load(&s_ports[0]); }
static int ttys0_open(int16_t e, uint32_t flags) { return tty_open(&s_ports[0], e, flags, false); }

constexpr device_desc dev_ttys0_desc = [] {
    device_desc d{};
    d.name = "ttys0\0";
    d.kind = NODE_CHAR;
    d.load = ttys0_load;
    d.open = ttys0_open;
    d.close = tty_close;
    d.read_ready = tty_read_ready;
    d.write_ready = tty_write_ready;
    d.read = tty_read;
    d.write = tty_write;
    d.seek = tty_seek;
    d.ioctl = tty_ioctl;
    return d;
}();

}  // namespace korvex
