// sdcard.h - the card in the MCI's slot as the controller model (mci.cpp) drives it: a command
// goes in and an answer comes back; data blocks then flow one at a time while the card is in
// its data state. The card keeps no time of its own: the controller says when things happen.
#pragma once
#include <cstdint>
#include "storage.h"

constexpr uint32_t SD_BLOCK = 512;

struct sd_answer {
    bool answered;    // false: no response (the host's response time-out)
    bool crc_bad;     // the response carries no valid CRC7 (the OCR of R3)
    int words;        // 1 for a 48-bit response, 4 for a 136-bit one
    uint32_t r[4];    // the content, bits 127-96 first for a 136-bit response
};

// What the card does after a command.
enum class sd_data {
    none,
    read_one, read_many,    // it sends blocks (one, or until a stop)
    write_one, write_many,  // it takes blocks (one, or until a stop)
};

int sdcard_attach();
// A command as the host sends it: the command index and argument, and whether a busy signal
// may follow the response (R1b). The answer; sdcard_data() says what follows.
sd_answer sdcard_command(uint32_t index, uint32_t arg);
sd_data sdcard_data();
// The next block the card sends; false when it has none to send (an address past its end: the
// host's data time-out follows). *crc_bad: the block arrives with a bad CRC.
bool sdcard_read_block(uint8_t *out, bool *crc_bad);
// A block the card receives: written to the card image at once; the card then programs it
// and holds the data line busy until `busy_until` (ns; later under the stuck_busy fault).
void sdcard_write_block(const uint8_t *in, uint64_t busy_until);
// The data phase of a single-block command is over: the card leaves its data state (after a
// write, once it has programmed the block).
void sdcard_data_end();
// The card holds the data line busy (programming) until this time; UINT64_MAX: for ever.
uint64_t sdcard_busy_until();
