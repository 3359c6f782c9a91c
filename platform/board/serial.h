// serial.h - the controller's serial lines (USART0-2 and the debug unit) as the board's other
// models see them: a peer at the far end of a line sends bytes into a unit's receiver and is
// handed every byte the unit's transmitter sends.
//
// The line carries bytes, not bits: each byte takes one frame time (start bit, data bits,
// parity, stop bits; 10 bit times for 8N1) at the sender's rate, and reaches the other side at
// the end of its stop bit. A peer either runs its own line at a fixed rate in 8N1 (a
// co-processor) or follows whatever the unit is set to (the console adapter). When a fixed-rate
// peer and the unit disagree by more than 5 % in rate, or the unit is not in 8N1, every byte
// is garbled: the unit flags a framing error and drops what it received, and the peer is not
// handed what the unit sent. Bytes also cross only while the unit's RXD and TXD pins are given
// to it (peripheral A of their PIO port), as on the board.
//
// Everything here runs on the CPU thread (see board.h).
#pragma once
#include <cstdint>

enum class serial_port { us0, us1, us2, dbgu };
constexpr int SERIAL_PORTS = 4;
// Bytes a peer may have in flight towards one unit; serial_send takes no more.
constexpr int SERIAL_LINE_MAX = 4096;
// A fixed-rate peer and the unit disagree when their rates differ by more than this.
constexpr double SERIAL_RATE_TOLERANCE = 0.05;

struct serial_peer {
    void *ctx;
    // The peer's own rate in bit/s, 8N1; 0: it follows the unit's rate and format. Read at
    // each byte, so a peer may change it (a co-processor's bootloader runs at another rate).
    uint32_t rate;
    // A byte the unit sent; at_ns is the end of its stop bit (at or before the CPU's now).
    void (*receive)(void *ctx, uint8_t byte, uint64_t at_ns);
    // Every byte the peer sent has reached the unit: the line has room again. May be nullptr.
    void (*line_idle)(void *ctx);
    // The firmware changed the unit's rate or frame format. May be nullptr.
    void (*settings)(void *ctx);
};

// Connects a peer to a line, replacing an earlier one; nullptr leaves the line open (what the
// unit sends goes nowhere). The record must live as long as the connection.
void serial_connect(serial_port p, const serial_peer *peer);

// Puts bytes on the line towards the unit, back to back after those already in flight, the
// first starting no earlier than from_ns (which may lie before the CPU's now, when a peer
// answers a byte it was handed late). Returns how many were taken: all, or the room left
// (SERIAL_LINE_MAX in flight). With no rate on the line (the peer follows a unit whose baud
// clock is off) the bytes are taken and lost, as on a real line.
int serial_send(serial_port p, const uint8_t *data, int n, uint64_t from_ns);
int serial_room(serial_port p);  // how many bytes serial_send would take now

// The unit's frame format as its registers set it.
struct serial_format {
    double rate;     // bit/s; 0 when its baud clock is off
    int data_bits;   // 5-9
    char parity;     // 'N', 'E', 'O', 'M' (mark) or 'S' (space)
    int stop_halves; // stop bits x 2: 2, 3 or 4
};
serial_format serial_get_format(serial_port p);
