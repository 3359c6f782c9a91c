// dev_sd.h - sd, the memory card as a block device: one 8 MiB window of the card, the
// current bank, stacked over the SD/MMC host device (DEV_LINK with an open /dev/mci).
//
// Two banks exist, at card bytes 0 and 0x06400000; the bank record on the card says which one
// is current, so that a complete new image can be written into the other bank and only then
// made current (toggle, write the window, store the bank). A one-byte flag for the application
// lives on the card too. The link initialises the card (SD standard or high capacity, or MMC)
// and chooses the bank. One device mutex serialises every transfer, seek and bank or flag
// request of all descriptors; the card record, the command block and the two block buffers
// lie in memory the controller's DMA reaches.
#pragma once
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

extern const device_desc dev_sd_desc;

constexpr uint32_t SD_WINDOW = 8u << 20;         // bytes of a bank
constexpr uint32_t SD_BANK1 = 0x06400000;        // card byte of bank 1 (bank 0 at 0)
constexpr uint32_t SD_BANK_RECORD = 0x0C900000;  // sd_bank_record
constexpr uint32_t SD_FLAG = 0x0CA00000;         // sd_card_flag
constexpr int32_t SD_TRANSFER_MAX = 61440;       // bytes a read or write moves at most
constexpr uint32_t SD_BLOCK_SIZE = 512;
constexpr uint32_t SD_BUFFER_BLOCKS = 121;

// sd_bank_record: "banksd0" and a zero byte, then the current bank's base (u32, little-endian).
struct sd_bank_record {
    char mark[8];
    uint32_t base;
};
static_assert(sizeof(sd_bank_record) == 12, "the record on the card");

enum class sd_card_type : uint8_t { none = 0, sd = 1, sdhc = 2, mmc = 3 };

// The card record.
struct sd_card {
    struct mci_command *command;  // the card's command block
    uint16_t rca;
    uint32_t csd[4];              // bits 127-96 first
    sd_card_type type;
    uint32_t capacity_bytes;      // truncated to 32 bits for cards of 4 GiB and more
    uint32_t capacity_blocks;
};

// A failed block command, for inspection: the last 16 in a ring.
struct sd_error_record {
    int16_t attempts_left;
    int16_t command;
    int32_t result;
    int32_t zero;
};
constexpr int SD_ERROR_LOG = 16;
extern sd_error_record sd_error_log[SD_ERROR_LOG];

// Control requests (21 and any other: -1).
constexpr uint32_t SD_GET_SIZE = 1;      // {uint32_t *}: capacity in bytes
constexpr uint32_t SD_GET_BLOCKS = 10;   // {uint32_t *}: capacity in blocks
constexpr uint32_t SD_TOGGLE_BANK = 12;  // the other bank becomes current (not stored)
constexpr uint32_t SD_STORE_BANK = 13;   // the current bank into the bank record
constexpr uint32_t SD_SET_FLAG = 14;     // {uint8_t *}: 0 or 1 into sd_card_flag
constexpr uint32_t SD_GET_FLAG = 15;     // {uint8_t *}: sd_card_flag, when it is 0 or 1
constexpr uint32_t SD_GET_TYPE = 19;     // {uint32_t *}: sd_card_type

// The card side (sd_card.cpp): one command through the host entry `host`: 0 done, 1 no
// answer (or the host gave up), 2 data time-out, 3 controller error, 4 CRC error. And the
// probe of a link: the card initialised, selected and clocked for data; 0, or -1.
extern sd_card sd_card_record;
int sd_command(int16_t host, uint32_t index, uint32_t arg, uint8_t response_type,
               uint32_t *response);
int sd_probe(int16_t host);

// Block transfers (sd_block.cpp) at card byte `at` through `host`: 0, or the last attempt's
// result after five failures.
int sd_block_read(int16_t host, uint32_t at, void *buf, uint32_t length);
int sd_block_write(int16_t host, uint32_t at, const void *data, uint32_t length);

}  // namespace korvex
