// xmodem_line.cpp - the packet check and the byte-wise line operations that both directions
// of a transfer use.
#include <array>
#include "programs/xmodem/xmodem.h"
#include "ulib/syscalls.h"

namespace korvex {

// Entry i: the CRC register after shifting i, placed in the high byte, through 8 steps.
static constexpr std::array<uint16_t, 256> xmodem_crc_make_table() {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; i++) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; bit++)
            crc = crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1;
        t[i] = (uint16_t)crc;
    }
    return t;
}

static constexpr std::array<uint16_t, 256> xmodem_crc_table = xmodem_crc_make_table();
static_assert(xmodem_crc_table[1] == 0x1021 && xmodem_crc_table[255] == 0x1EF0, "the table");

uint16_t xmodem_crc_update(const uint8_t *data, int count) {
    uint16_t crc = 0;
    for (int i = 0; i < count; i++)
        crc = (uint16_t)(crc << 8 ^ xmodem_crc_table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

int xmodem_check_packet(int crc_mode, const uint8_t *data, int len) {
    if (crc_mode)
        return xmodem_crc_update(data, len) == (data[len] << 8 | data[len + 1]);
    uint8_t sum = 0;
    for (int i = 0; i < len; i++)
        sum = (uint8_t)(sum + data[i]);
    return sum == data[len];
}

int xmodem_read_byte(int fd) {
    uint8_t b;
    return read(fd, &b, 1) == 1 ? b : -1;
}

void xmodem_write_byte(int fd, uint8_t byte) { write(fd, &byte, 1); }

void xmodem_flush_input(int fd) {
    while (xmodem_read_byte(fd) >= 0) {
    }
}

}  // namespace korvex
