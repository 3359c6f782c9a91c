// sd_block.cpp - byte ranges of the card moved as whole 512-byte blocks.
//
// A read covers exactly the blocks the range touches with one command (CMD17 for one block,
// CMD18 for several) into the read buffer and copies the range out. A write that does not cover
// whole blocks first reads the blocks it touches into the write buffer (read before write),
// copies the data in, and writes them back with one command (CMD24 or CMD25).
// Before each command the card must be in its transfer state without error bits (and, for a
// write, ready for data): CMD13 until it is (at most SD_TRANSFER_TRIES times; a failing CMD13
// ends the transfer). A failed data command is logged in sd_error_log and tried again, five
// times in all. Block addresses are block numbers for SDHC, byte addresses for the others.
// Callers hold the device mutex (or are the link): the buffers are the device's.
#include <cstring>
#include "drivers/mci/dev_mci.h"
#include "drivers/sd/dev_sd.h"

namespace korvex {

sd_error_record sd_error_log[SD_ERROR_LOG];
static int s_error_next;

// The block buffers the controller's DMA fills and empties.
static uint8_t s_read_buffer[SD_BUFFER_BLOCKS * SD_BLOCK_SIZE] __attribute__((aligned(4)));
static uint8_t s_write_buffer[SD_BUFFER_BLOCKS * SD_BLOCK_SIZE] __attribute__((aligned(4)));

constexpr int SD_ATTEMPTS = 5, SD_TRANSFER_TRIES = 1000;
constexpr uint32_t STATE_AND_ERRORS_READ = 0x0FFFFE00, TRAN_READ = 0x800;
constexpr uint32_t STATE_AND_ERRORS_WRITE = 0x0FFFFF00, TRAN_READY = 0x900;
constexpr int NO_ANSWER = 1;

static void log_failure(int attempts_left, int command, int result) {
    sd_error_log[s_error_next] = sd_error_record{(int16_t)attempts_left, (int16_t)command, result, 0};
    s_error_next = (s_error_next + 1) % SD_ERROR_LOG;
}

// CMD13 until (status AND mask) = want; 0, or the failing result.
static int wait_transfer_state(int16_t host, uint32_t mask, uint32_t want) {
    uint32_t rca = (uint32_t)sd_card_record.rca << 16;
    for (int i = 0; i < SD_TRANSFER_TRIES; i++) {
        uint32_t status = 0;
        int r = sd_command(host, 13, rca, MCI_R1, &status);
        if (r)
            return r;
        if ((status & mask) == want)
            return 0;
    }
    return NO_ANSWER;
}

static uint32_t block_address(uint32_t block) {
    return sd_card_record.type == sd_card_type::sdhc ? block : block * SD_BLOCK_SIZE;
}

// One data command over `blocks` blocks from `block`, tried up to five times.
static int data_command(int16_t host, bool read, uint32_t block, uint32_t blocks, uint8_t *buf) {
    uint32_t index = read ? (blocks == 1 ? 17 : 18) : (blocks == 1 ? 24 : 25);
    int r = NO_ANSWER;
    for (int attempt = SD_ATTEMPTS - 1; attempt >= 0; attempt--) {
        int w = read ? wait_transfer_state(host, STATE_AND_ERRORS_READ, TRAN_READ)
                     : wait_transfer_state(host, STATE_AND_ERRORS_WRITE, TRAN_READY);
        if (w)
            return -1;
        mci_command *c = sd_card_record.command;
        uint32_t response;
        *c = mci_command{};
        c->index = index;
        c->argument = block_address(block);
        c->data = buf;
        c->block_size = SD_BLOCK_SIZE;
        c->block_count = (uint16_t)blocks;
        c->direction = read ? MCI_READ : MCI_WRITE;
        c->response = &response;
        c->response_type = MCI_R1;
        r = vfs_ioctl(host, MCI_COMMAND, c) < 0 ? NO_ANSWER : c->status;
        if (r == 0)
            return 0;
        log_failure(attempt, (int)index, r);
    }
    return r;
}

// Blocks a range of `length` bytes at offset `off` in its first block touches.
static uint32_t blocks_touched(uint32_t off, uint32_t length) {
    uint32_t first = off / SD_BLOCK_SIZE, last = (off + (length ? length : 1) - 1) / SD_BLOCK_SIZE;
    return last - first + 1;
}

int sd_block_read(int16_t host, uint32_t at, void *buf, uint32_t length) {
    uint32_t off = at % SD_BLOCK_SIZE, blocks = blocks_touched(off, length);
    if (blocks > SD_BUFFER_BLOCKS)
        return -1;
    int r = data_command(host, true, at / SD_BLOCK_SIZE, blocks, s_read_buffer);
    if (r == 0)
        memcpy(buf, s_read_buffer + off, length);
    return r;
}

int sd_block_write(int16_t host, uint32_t at, const void *data, uint32_t length) {
    uint32_t off = at % SD_BLOCK_SIZE, blocks = blocks_touched(off, length);
    uint32_t first = at / SD_BLOCK_SIZE;
    if (blocks > SD_BUFFER_BLOCKS)
        return -1;
    if (off != 0 || length % SD_BLOCK_SIZE != 0) {  // partial blocks: read before write
        int r = data_command(host, true, first, blocks, s_write_buffer);
        if (r)
            return r;
    }
    memcpy(s_write_buffer + off, data, length);
    return data_command(host, false, first, blocks, s_write_buffer);
}

}  // namespace korvex
