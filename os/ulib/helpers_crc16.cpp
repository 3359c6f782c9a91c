// CRC-16 with the reflected polynomial 0xA001, one byte per step through a 256-entry table
// built at compile time (the table of the MODBUS check: 0x0000, 0xC0C1, 0xC181, 0x0140, ...).

#include "ulib/helpers.h"

namespace korvex {

namespace {

constexpr std::array<uint16_t, 256> crc16_make_table()
{
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; i++) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
        t[i] = uint16_t(crc);
    }
    return t;
}

} // namespace

constexpr std::array<uint16_t, 256> crc16_table = crc16_make_table();
static_assert(crc16_table[1] == 0xC0C1 && crc16_table[255] == 0x4040, "the MODBUS table");

uint16_t crc16_update(uint16_t crc, uint8_t byte)
{
    return uint16_t(crc16_table[(crc ^ byte) & 0xFF] ^ (crc >> 8));
}

} // namespace korvex
