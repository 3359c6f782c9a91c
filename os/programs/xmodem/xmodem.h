// xmodem.h - the XMODEM transfer program: the packet on the line, and the receiver and sender
// that move one file or device image over the program's standard input and output.
//
// Every wait on the line is a one-byte read that the serial driver ends after the line's read
// time-out (xmodem_main sets 5 s) without data: a result of -1 means silence or a failed read.
#pragma once
#include <cstdint>

namespace korvex {

// Control bytes.
constexpr uint8_t XMODEM_SOH = 0x01;  // 128 data bytes follow
constexpr uint8_t XMODEM_STX = 0x02;  // 1024 data bytes follow
constexpr uint8_t XMODEM_EOT = 0x04;
constexpr uint8_t XMODEM_ACK = 0x06;
constexpr uint8_t XMODEM_NAK = 0x15;
constexpr uint8_t XMODEM_CAN = 0x18;
constexpr uint8_t XMODEM_CRC_ASK = 'C';  // a receiver asks for CRC mode
constexpr uint8_t XMODEM_FILL = 0x1A;    // the last packet's bytes past the end of the file

constexpr int XMODEM_SMALL = 128;
constexpr int XMODEM_BIG = 1024;
constexpr int XMODEM_LINE_TIME = 50;  // the line's read time-out while a transfer runs, 0.1 s

// One packet: header, block number, its complement, 128 or 1024 data bytes, then the check
// right behind the data: in CRC mode CRC-16/XMODEM of the data, high byte first, then low; in
// checksum mode one byte, the data bytes' sum modulo 256.
struct xmodem_frame {
    uint8_t header;
    uint8_t block;
    uint8_t complement;         // 255 - block
    uint8_t data[XMODEM_BIG + 2];  // data, then the check
};
static_assert(sizeof(xmodem_frame) == 1029, "header, block, complement, 1024 data, 2 check");

// Transfer results besides a byte count (>= 0).
constexpr int XMODEM_CANCELLED = -1;     // CAN CAN from the peer, or the file refused a write
constexpr int XMODEM_NO_START = -2;      // receiver: no header came; sender: no request came
constexpr int XMODEM_TOO_MANY_REPEATS = -3;  // receiver: the 25th repeat in a row
constexpr int XMODEM_NOT_ACKED = -4;     // sender: 25 tries of one packet
constexpr int XMODEM_END_NOT_ACKED = -5; // sender: no EOT of 10 acknowledged

// CRC-16/XMODEM (polynomial 0x1021, from 0, no reflection) of count bytes: "123456789" gives
// 0x31C3.
uint16_t xmodem_crc_update(const uint8_t *data, int count);
// 1 when the check bytes behind data[0..len) match (CRC mode: the first check byte x 256 + the
// second; checksum mode: the 8-bit sum), else 0.
int xmodem_check_packet(int crc_mode, const uint8_t *data, int len);

// One byte from fd (0..255), or -1 when the read brings nothing (the line's time-out) or fails.
int xmodem_read_byte(int fd);
void xmodem_write_byte(int fd, uint8_t byte);
// Reads and drops bytes until a read brings none: returns after one time-out of silence.
void xmodem_flush_input(int fd);

// Receives into file_fd at its position, talking on in_fd and out_fd; with verbose a progress
// line per new packet on standard error. The number of bytes written (whole packets, the fill
// of the last one included), or XMODEM_CANCELLED, XMODEM_NO_START, XMODEM_TOO_MANY_REPEATS.
int xmodem_receive(int file_fd, int in_fd, int out_fd, int verbose);
// Sends file_fd from its position in packets of 1024 bytes (big) or 128; size is not used. The
// number of bytes sent (whole packets), or XMODEM_CANCELLED, XMODEM_NO_START, XMODEM_NOT_ACKED,
// XMODEM_END_NOT_ACKED.
int xmodem_send(int in_fd, int out_fd, int big, int file_fd, int32_t size, int verbose);

}  // namespace korvex
