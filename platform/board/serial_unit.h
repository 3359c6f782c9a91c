// serial_unit.h - the serial engine that the USART and debug-unit models share (private to
// platform/board): the transmitter, the receiver with its line from the peer, the receiver
// time-out, the peripheral DMA channel (PDC) and the interrupt output.
//
// A unit's state moves only at its events (a byte leaving the shift register, a byte arriving,
// the time-out running out). serial_update brings a unit up to the CPU's now by running every
// event that is due, in time order; every register access does so first, so a polling driver
// sees each event at its time. The unit's timer is armed for the next event that changes what
// the unit shows outside (its interrupt output, the peer's line): bytes the PDC channel takes
// one after another change nothing but memory and its counter, which only the registers show,
// so an idle CPU sleeps through them until the byte that ends the buffer or the line.
#pragma once
#include "board.h"
#include "serial.h"

// Status bits (US_CSR, DBGU_SR) and control bits (US_CR, DBGU_CR) both units share.
constexpr uint32_t SR_RXRDY = 1u << 0, SR_TXRDY = 1u << 1, SR_ENDRX = 1u << 3,
                   SR_ENDTX = 1u << 4, SR_OVRE = 1u << 5, SR_FRAME = 1u << 6,
                   SR_PARE = 1u << 7, SR_TIMEOUT = 1u << 8, SR_TXEMPTY = 1u << 9,
                   SR_TXBUFE = 1u << 11, SR_RXBUFF = 1u << 12;
constexpr uint32_t CR_RSTRX = 1u << 2, CR_RSTTX = 1u << 3, CR_RXEN = 1u << 4,
                   CR_RXDIS = 1u << 5, CR_TXEN = 1u << 6, CR_TXDIS = 1u << 7,
                   CR_RSTSTA = 1u << 8;
constexpr uint32_t CR_COMMON = 0x1FC;
constexpr uint64_t SERIAL_NEVER = UINT64_MAX;
// The receive-side interrupt sources, and how long receive events wait after one of them
// raised the interrupt for the CPU to answer it (the latency of the 1 ms tick in real time, or
// of a CPU with interrupts off).
constexpr uint32_t SR_RECEIVE_BITS = SR_RXRDY | SR_ENDRX | SR_OVRE | SR_FRAME | SR_PARE |
                                     SR_TIMEOUT | SR_RXBUFF;
constexpr uint64_t SERIAL_ANSWER_NS = 2000000;

struct serial_byte {
    uint64_t at;  // end of its stop bit
    float rate;   // the rate it was sent at, bit/s
    uint8_t value;
    bool fixed;   // sent by a fixed-rate peer, framed 8N1
    bool joined;  // sent right after the byte before it, as it was: no gap between the two
};

enum class serial_timeout { off, waiting, counting };

struct serial_unit {
    // fixed at attach
    const char *name;
    serial_port port;
    int pid;  // interrupt source; -1: the debug unit's share of the system interrupt
    int pins_port, rxd, txd;  // PIO port and lines of RXD and TXD (peripheral A)
    // clock and frame: set by the register model
    uint32_t clock_div;    // the baud clock's source is the master clock divided by this
    uint32_t sampling;     // 16, or 8 with oversampling
    uint32_t cd, fp;       // baud divisor and its eighths; cd 0: baud clock off
    serial_format format;  // rate filled in by serial_rate
    bool loopback;         // local loopback: the transmitter feeds the own receiver
    uint32_t guard_bits;   // idle bits after each transmitted byte
    uint32_t imr;  // interrupt mask
    uint64_t rx_raised;  // when a receive event raised the interrupt; SERIAL_NEVER: none waits
    // receiver
    bool rx_on;
    uint32_t status;  // latched bits: RXRDY, OVRE, FRAME, PARE, TIMEOUT
    uint8_t rhr;
    serial_byte *line;  // SERIAL_LINE_MAX bytes from the peer in flight, oldest at head
    int line_head, line_count;
    int line_run;       // bytes from the head on that arrive back to back (the head included)
    uint64_t line_end;  // when the last byte in flight ends
    // receiver time-out (bit periods; 0 off)
    uint32_t timeout_bits;
    serial_timeout timeout;
    uint64_t timeout_at;
    // transmitter
    bool tx_on, thr_full, shifting;
    uint8_t thr, shift;
    uint64_t shift_end;
    // PDC
    uint32_t rpr, rcr, rnpr, rncr, tpr, tcr, tnpr, tncr;
    bool pdc_rx, pdc_tx;
    // the far end
    const serial_peer *peer;
    bool in_update;  // running events: peer calls only queue, the update signals at its end
    cpu_timer timer;  // at the next event's exact time
};

serial_unit *serial_unit_of(serial_port p);
// The power-on state (receiver and transmitter off, 8N1, baud clock off), keeping the timer.
void serial_unit_init(serial_unit *u);
void serial_update(serial_unit *u);
// The interrupt output (status AND mask) and the timer for the next event.
void serial_signal(serial_unit *u);
// After a register write: the output as the write left it; when that answered a receive
// interrupt, the receive events that waited for the answer run now (a rise again is an edge).
void serial_answered(serial_unit *u);
uint32_t serial_status(const serial_unit *u);
// The bit rate the divisor gives now (0: the baud clock is off).
double serial_rate(const serial_unit *u);
// The common control bits of a CR write.
void serial_control(serial_unit *u, uint32_t cr);
void serial_write_thr(serial_unit *u, uint8_t value);
uint8_t serial_read_rhr(serial_unit *u);
// The receiver time-out: STTTO (wait for a byte, then count), RETTO (count from now).
void serial_timeout_start(serial_unit *u, bool at_once);
// A register of the PDC window (offsets 0x100-0x124): true when it is one.
bool serial_pdc_read(serial_unit *u, uint32_t off, uint32_t *v);
bool serial_pdc_write(serial_unit *u, uint32_t off, uint32_t v);
// After a change of divisor or frame format: a stalled byte restarts, the peer is told.
void serial_settings_changed(serial_unit *u);
