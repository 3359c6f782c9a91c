// serial_test_util.h - driving the serial units from a test as a driver would, and a peer
// that records what a unit sends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "board_test_util.h"
#include "serial.h"

constexpr uint32_t US0 = 0xFFFB0000, US1 = 0xFFFB4000, US2 = 0xFFFB8000, DBGU = 0xFFFFF200;
constexpr uint32_t US_CR = 0x00, US_MR = 0x04, US_IER = 0x08, US_IDR = 0x0C, US_IMR = 0x10,
                   US_CSR = 0x14, US_RHR = 0x18, US_THR = 0x1C, US_BRGR = 0x20,
                   US_RTOR = 0x24, US_TTGR = 0x28;
constexpr uint32_t PDC_RPR = 0x100, PDC_RCR = 0x104, PDC_TPR = 0x108, PDC_TCR = 0x10C,
                   PDC_RNPR = 0x110, PDC_RNCR = 0x114, PDC_TNPR = 0x118, PDC_TNCR = 0x11C,
                   PDC_PTCR = 0x120, PDC_PTSR = 0x124;
constexpr uint32_t CSR_RXRDY = 1u << 0, CSR_TXRDY = 1u << 1, CSR_ENDRX = 1u << 3,
                   CSR_ENDTX = 1u << 4, CSR_OVRE = 1u << 5, CSR_FRAME = 1u << 6,
                   CSR_TIMEOUT = 1u << 8, CSR_TXEMPTY = 1u << 9, CSR_RXBUFF = 1u << 12;
constexpr uint32_t MR_8N1 = 0x8C0;
constexpr uint32_t CLOCK_MCK_HZ = CLOCK_PLLA_HZ;  // as the first-stage loader leaves it

// The unit's base address, and the rate a divisor for `rate` gives (round(MCK / 16 / rate)).
uint32_t serial_base(serial_port p);
uint32_t divisor_for(uint32_t rate);
double rate_of_divisor(uint32_t cd);
// One frame of 8N1 at the divisor's real rate, in ns (10 bit times).
uint64_t frame_ns(uint32_t rate);

// Powers the unit as a driver's first open does: clock, pins to the unit, reset, 8N1 at
// `rate`, receiver and transmitter on.
void serial_open(serial_port p, uint32_t rate, uint32_t mr = MR_8N1);
// Polls the status register (each read costs 1 us of virtual time) until a bit is set;
// false when max_ns passed first.
bool serial_wait(serial_port p, uint32_t bit, uint64_t max_ns);
// Sends bytes one by one as the transmitter takes them.
void serial_put(serial_port p, const std::string &bytes);
// Receives up to n bytes from RHR, each within max_gap_ns of the one before.
std::string serial_get(serial_port p, size_t n, uint64_t max_gap_ns);

// A peer that records the bytes a unit sends, with their times.
struct recording_peer {
    serial_peer peer;
    std::string bytes;
    std::vector<uint64_t> times;
    explicit recording_peer(uint32_t rate = 0);
};
