// tty_port.h - the USART port layer the three serial ports share (private to drivers/tty):
// the port record, the receive ring, transmission, and the operations ttys0 uses as they are
// and ttys1 and ttys2 wrap (tty_coproc.cpp).
#pragma once
#include <cstdint>
#include "drivers/tty/dev_tty.h"

namespace korvex {

// Registers.
constexpr uint32_t US_CR = 0x00, US_MR = 0x04, US_IER = 0x08, US_IDR = 0x0C, US_IMR = 0x10,
                   US_CSR = 0x14, US_RHR = 0x18, US_THR = 0x1C, US_BRGR = 0x20,
                   US_RTOR = 0x24, US_RPR = 0x100, US_RCR = 0x104, US_PTCR = 0x120;
constexpr uint32_t US_RXRDY = 0x01, US_TXRDY = 0x02, US_ENDRX = 0x08, US_OVRE = 0x20,
                   US_TIMEOUT = 0x100, US_TXEMPTY = 0x200;
constexpr uint32_t US_RECEIVE_IRQS = US_TIMEOUT | US_OVRE | US_ENDRX;  // 0x128
constexpr uint32_t US_SEGMENT_IRQS = US_TIMEOUT | US_ENDRX;
constexpr uint32_t US_CR_RXEN = 0x10, US_CR_RXDIS = 0x20, US_CR_RSTSTA = 0x100,
                   US_CR_STTTO = 0x800;
constexpr uint32_t US_MR_8N1 = 0x8C0, US_MR_MODE = 0xF, US_MR_HANDSHAKE = 2;
constexpr uint32_t US_TIMEOUT_BITS = 800;
constexpr uint32_t PIOA = 0xFFFFF400, PIOB = 0xFFFFF600, PIOC = 0xFFFFF800;
constexpr uint32_t PIO_PER = 0x00, PIO_PDR = 0x04, PIO_OER = 0x10, PIO_ODR = 0x14,
                   PIO_SODR = 0x30, PIO_CODR = 0x34, PIO_IER = 0x40, PIO_ISR = 0x4C,
                   PIO_ASR = 0x70, PIO_BSR = 0x74;
constexpr uint32_t PMC_PCER = 0xFFFFFC10, PMC_PCDR = 0xFFFFFC14;
constexpr uint32_t AIC_SMR = 0xFFFFF000, AIC_IECR = 0xFFFFF120;
constexpr uint32_t AIC_SMR_EDGE_3 = 0x63;  // priority 3, positive edge
constexpr cyg_priority_t TTY_PRIORITY = 3;

constexpr int TTY_SEGMENTS = 64;
constexpr uint32_t TTY_SEGMENT_SIZE = 2048;
constexpr uint32_t TTY_TIMER_TICKS = 100;                           // the read timer's period

struct tty_segment {
    uint16_t unread;  // bytes not yet read
    uint8_t *next;    // the next unread byte
};

// One USART port. Fields the interrupt side shares with tasks are changed with interrupts
// disabled (fill index, totals, read index, busy flag, transmit start); the mutex serialises
// the read and write calls of every entry of the port.
struct tty_port {
    // constants, stored by the open
    uint32_t base;
    uint8_t pid;        // clock bit and interrupt vector
    uint8_t rxd, txd;   // pins on PIO C
    uint32_t mode;      // the open flags of every open, ORed
    volatile uint32_t wake_reader, wake_writer;  // set by the interrupt side
    uint32_t initialised;
    volatile uint32_t paced;  // 0: TXRDY drives transmission; 1: the co-processor's line does
    cyg_mutex_t mutex;
    // receive ring: the PDC fills segment `fill`, the reader takes from segment `read`
    tty_segment segment[TTY_SEGMENTS];
    uint8_t ring[TTY_SEGMENTS][TTY_SEGMENT_SIZE];
    volatile uint32_t fill, read;
    volatile uint32_t received, consumed;  // wrapping; equal: the ring is empty
    // transmitter
    uint8_t tx[TTY_WRITE_MAX + 1];
    volatile int32_t tx_pos;  // -1 idle
    uint32_t tx_len;
    volatile int16_t reading, writing;  // the entries the port wakes, -1 none
    driver_alarm timer;
    driver_alarm_setup timer_setup;
    volatile uint8_t countdown;  // read-timer tenths left
    termios settings;
    volatile uint8_t busy, overflow;
    dev_interrupt irq;
};

// The USART ports by number (0-2), their records static.
tty_port *tty_port_of(int n);
tty_port *tty_port_of_entry(int16_t e);  // from the entry's driver word

// ---- operations (tty_port.cpp)
constexpr uint32_t TTY_DEFAULT_RATE = 9600;
constexpr uint32_t TTY_DEFAULT_CODE = 13;
// Raw mode as cfmakeraw makes it, 9600 bit/s, no read timer; other fields kept.
void tty_default_settings(termios *t);
int tty_load(tty_port *p);
// The open as the port's terminal layer does it; `paced` for the co-processor ports.
int tty_open(tty_port *p, int16_t e, uint32_t flags, bool paced);
int tty_close(int16_t e);
int tty_read_ready(int16_t e, open_file *table);
int tty_write_ready(int16_t e, open_file *table);
int32_t tty_seek(int16_t e, int32_t offset, int whence);
int tty_ioctl(int16_t e, uint32_t request, intptr_t *args);
bool tty_is_reading(const tty_port *p);  // it has a reading entry open for reading
bool tty_is_writing(const tty_port *p);

// ---- the receive ring (tty_ring.cpp)
void tty_receive_reset(tty_port *p);
void tty_segment_end(tty_port *p);
int32_t tty_read(int16_t e, void *buf, int32_t count);
int tty_ring_is_empty(const tty_port *p);

// ---- transmission (tty_tx.cpp)
int32_t tty_write(int16_t e, const void *data, int32_t count);
// Sends the next byte, or ends the write; from a service routine.
void tty_transmit_next(tty_port *p);
// Polls the status register until a bit is set, bounded (a stopped baud clock must not hang a
// service routine): true when it came.
bool tty_wait_status(const tty_port *p, uint32_t bit);

// ---- the USART's interrupt (tty_port.cpp)
cyg_uint32 tty_isr(cyg_vector_t v, cyg_addrword_t data);
void tty_dsr(cyg_vector_t v, cyg_uint32 count, cyg_addrword_t data);
// Posts the writing entry's writer task when the interrupt side asked for it.
void tty_wake_writer(tty_port *p);

}  // namespace korvex
