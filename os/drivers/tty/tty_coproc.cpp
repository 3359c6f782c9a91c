// tty_coproc.cpp - ttys1 and ttys2: the USART ports of the two co-processors. Each starts its
// co-processor at load, sends paced by it (the first byte of a write at once, every further one
// when the co-processor signals it took the last: a rising edge of IRQ1 from the M16C, a change
// of PC6 from the R8C) and drives its reset and mode lines on request.
//
// ttys1's ready flag is 0 while the driver waits for the M16C after a reset; the first IRQ1
// edge sets it, and while it is set every edge sends the next byte. TTY_RX_RESET lets a
// program take the port over with unpaced sending (the M16C's bootloader does not pace);
// TTY_RX_ARM goes back. The pacing entry of each port is the entry last opened for writing.
#include "bus.h"
#include "drivers/tty/tty_port.h"
#include "ulib/syscalls.h"

namespace korvex {

constexpr cyg_vector_t IRQ1_VECTOR = 30, PIOC_VECTOR = 4;
constexpr uint32_t PB6 = 1u << 6, PB22 = 1u << 22, PB30 = 1u << 30, PA15 = 1u << 15;
constexpr uint32_t PC1 = 1u << 1, PC6 = 1u << 6, PC7 = 1u << 7, PC14 = 1u << 14;
constexpr int PID_PIOA = 2, PID_PIOB = 3, PID_PIOC = 4;
constexpr long M16C_RESET_US = 500000, LINE_SETTLE_US = 100000, BOOT_START_US = 10000;
constexpr long R8C_RESET_US = 5000, R8C_START_US = 300000;
constexpr int LOAD_READY_TRIES = 2000, LINES_READY_TRIES = 2000;
constexpr long LOAD_READY_US = 10000, LINES_READY_US = 5000;
constexpr uint32_t LINE_BOOT = 0x1, LINE_RESET = 0x2, LINE_MODE = 0x4;

static struct {
    uint32_t lines;        // ttys1: the last TTY_SET_LINES word, bit 1 cleared once done
    volatile uint32_t ready;
    int16_t pacing[2];     // ttys1, ttys2: the entry last opened for writing
    dev_interrupt irq1, pioc;
} s_co = {0, 0, {-1, -1}, {}, {}};

static tty_port *ttys1() { return tty_port_of(1); }
static tty_port *ttys2() { return tty_port_of(2); }

static void line_out(uint32_t pio, uint32_t bits, bool high) {
    hw_write32(pio + PIO_PER, bits);
    hw_write32(pio + PIO_OER, bits);
    hw_write32(pio + (high ? PIO_SODR : PIO_CODR), bits);
}

// The pacing entry's port sends its next byte.
static void pace(int n) {
    if (tty_port *p = tty_port_of_entry(s_co.pacing[n]))
        tty_transmit_next(p);
}

// Waits for ttys1's ready flag: tested, then up to tries - 1 more times `us` apart.
static bool wait_ready(int tries, long us) {
    for (int i = 0; i < tries; i++) {
        if (s_co.ready)
            return true;
        if (i + 1 < tries)
            usleep(us);
    }
    return s_co.ready != 0;
}

// ---------------------------------------------------------------- ttys1: the M16C
static cyg_uint32 irq1_isr(cyg_vector_t v, cyg_addrword_t) {
    cyg_interrupt_mask(v);
    if (s_co.ready)
        pace(0);
    else
        s_co.ready = 1;
    cyg_interrupt_acknowledge(v);
    return DEV_ISR_DONE;
}

static void irq1_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t) {
    tty_wake_writer(ttys1());
    cyg_interrupt_unmask(v);
}

static void irq1_arm() {
    hw_write32(AIC_ICCR, 1u << IRQ1_VECTOR);
    cyg_interrupt_unmask(IRQ1_VECTOR);
}

static int ttys1_load(int) {
    hw_write32(PMC_PCER, 1u << PID_PIOA | 1u << PID_PIOB | 1u << PID_PIOC);
    hw_write32(PIOB + PIO_ODR, PB30);  // PB30 as IRQ1: input, peripheral B
    hw_write32(PIOB + PIO_PDR, PB30);
    hw_write32(PIOB + PIO_BSR, PB30);
    dev_interrupt_setup(&s_co.irq1, IRQ1_VECTOR, TTY_PRIORITY, 0, irq1_isr, irq1_dsr, true);
    hw_write32(PIOB + PIO_SODR, PB6);
    line_out(PIOA, PA15, false);
    hw_write32(PIOB + PIO_PER, PB22 | PB6);
    hw_write32(PIOB + PIO_OER, PB22 | PB6);
    hw_write32(PIOB + PIO_CODR, PB22);  // the M16C held in reset
    usleep(M16C_RESET_US);
    hw_write32(PIOB + PIO_SODR, PB22);
    wait_ready(LOAD_READY_TRIES, LOAD_READY_US);  // the load goes on whether it came or not
    usleep(M16C_RESET_US);
    s_co.ready = 1;
    cyg_interrupt_mask(IRQ1_VECTOR);
    return tty_load(ttys1());
}

static int ttys1_open(int16_t e, uint32_t flags) {
    tty_port *p = ttys1();
    tty_open(p, e, flags, true);
    if (flags & OPEN_WRITE) {
        s_co.pacing[0] = e;
        hw_write32(p->base + US_IDR, US_TXRDY);
        irq1_arm();
    }
    return 0;
}

static int ttys1_set_lines(uint32_t w) {
    s_co.lines = w;
    hw_write32(PIOB + ((w & LINE_BOOT) ? PIO_CODR : PIO_SODR), PB6);
    usleep(LINE_SETTLE_US);
    if (w & LINE_MODE)
        hw_write32(PIOA + PIO_SODR, PA15);
    if (!(w & LINE_RESET))
        return 0;
    s_co.lines &= ~LINE_RESET;
    if (!(w & LINE_BOOT)) {
        s_co.ready = 0;
        irq1_arm();
    }
    hw_write32(PIOB + PIO_CODR, PB22);
    usleep(LINE_SETTLE_US);
    hw_write32(PIOB + PIO_SODR, PB22);
    if (w & LINE_BOOT) {  // the bootloader starts; it gives no ready edge
        usleep(BOOT_START_US);
        return 0;
    }
    bool came = wait_ready(LINES_READY_TRIES, LINES_READY_US);
    hw_write32(AIC_ICCR, 1u << IRQ1_VECTOR);
    s_co.ready = 1;  // pacing goes on in any case
    return came ? 0 : -1;
}

// A program takes the port over: sending driven by TXRDY, the caller's entry reading.
static int ttys1_rx_reset(int16_t e) {
    tty_port *p = ttys1();
    cyg_interrupt_mask(IRQ1_VECTOR);
    p->paced = 0;
    hw_write32(p->base + US_IER, US_OVRE);
    p->received = p->consumed = 0;
    p->reading = e;
    tty_receive_reset(p);
    p->settings.c_cc[TTY_VTIME] = 0;
    p->countdown = 0;
    hw_write32(p->base + US_IER, US_RECEIVE_IRQS);
    return 0;
}

static int ttys1_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    tty_port *p = ttys1();
    intptr_t a0 = args ? args[0] : 0;
    switch (request) {
    case TTY_RX_RESET: return ttys1_rx_reset(e);
    case TTY_RX_ARM:
        p->paced = 1;
        hw_write32(p->base + US_IDR, US_TXRDY);
        irq1_arm();
        return 0;
    case TTY_GET_LINES:
        if (!a0)
            return -1;
        *(uint32_t *)a0 = s_co.lines;
        return 0;
    case TTY_SET_LINES: return ttys1_set_lines((uint32_t)a0);
    }
    return tty_ioctl(e, request, args);
}

// ---------------------------------------------------------------- ttys2: the R8C
static cyg_uint32 pioc_isr(cyg_vector_t v, cyg_addrword_t) {
    cyg_interrupt_mask(v);
    pace(1);
    cyg_interrupt_acknowledge(v);
    return DEV_ISR_DONE;
}

static void pioc_dsr(cyg_vector_t v, cyg_uint32, cyg_addrword_t) {
    tty_wake_writer(ttys2());
    cyg_interrupt_unmask(v);
    hw_read32(PIOC + PIO_ISR);  // clears the change
}

static int ttys2_load(int) {
    hw_write32(PMC_PCER, 1u << PID_PIOC);
    line_out(PIOC, PC1, false);  // the R8C held in reset
    usleep(R8C_RESET_US);
    hw_write32(PIOC + PIO_SODR, PC1);
    usleep(R8C_START_US);
    line_out(PIOC, PC7, false);
    hw_write32(PIOC + PIO_PER, PC6);
    hw_write32(PIOC + PIO_ODR, PC6);
    hw_read32(PIOC + PIO_ISR);  // old changes dropped
    hw_write32(PIOC + PIO_IER, PC6);
    dev_interrupt_setup(&s_co.pioc, PIOC_VECTOR, TTY_PRIORITY, 0, pioc_isr, pioc_dsr, true);
    return tty_load(ttys2());
}

static int ttys2_open(int16_t e, uint32_t flags) {
    tty_port *p = ttys2();
    if (p->reading < 0 && p->writing < 0) {  // TXD2 pulsed before the first open takes it back
        line_out(PIOC, PC14, true);
        hw_write32(PIOC + PIO_CODR, PC14);
        hw_write32(PIOC + PIO_SODR, PC14);
        hw_write32(PIOC + PIO_CODR, PC14);
    }
    tty_open(p, e, flags, true);
    if (flags & OPEN_WRITE) {
        s_co.pacing[1] = e;
        hw_write32(p->base + US_IDR, US_TXRDY);
        hw_write32(AIC_ICCR, 1u << PIOC_VECTOR);
        cyg_interrupt_unmask(PIOC_VECTOR);
    }
    return 0;
}

static int ttys2_ioctl(int16_t e, uint32_t request, intptr_t *args) {
    if (request == TTY_SET_LINES) {  // the R8C's reset pulse
        line_out(PIOC, PC1, false);
        usleep(LINE_SETTLE_US);
        hw_write32(PIOC + PIO_SODR, PC1);
        return 0;
    }
    return tty_ioctl(e, request, args);
}

// ---------------------------------------------------------------- the devices
static constexpr device_desc ttys_desc(const char *name, int (*load)(int),
                                       int (*open)(int16_t, uint32_t),
                                       int (*ioctl)(int16_t, uint32_t, intptr_t *)) {
    device_desc d{};
    d.name = name;
    d.kind = NODE_CHAR;
    d.load = load;
    d.open = open;
    d.close = tty_close;
    d.read_ready = tty_read_ready;
    d.write_ready = tty_write_ready;
    d.read = tty_read;
    d.write = tty_write;
    d.seek = tty_seek;
    d.ioctl = ioctl;
    return d;
}

constexpr device_desc dev_ttys1_desc = ttys_desc("ttys1\0", ttys1_load, ttys1_open, ttys1_ioctl);
constexpr device_desc dev_ttys2_desc = ttys_desc("ttys2\0", ttys2_load, ttys2_open, ttys2_ioctl);

}  // namespace korvex
