// sd_card.cpp - the card protocol of a link: initialisation of SD and MMC cards, the card
// type, and the capacity from the CSD.
//
// Initialise: CMD0; CMD8 (up to three tries while nothing answers). An answer whose low 12 bits
// are 0x1AA is a card of the second version: ACMD41 with the capacity bit until ready, high
// capacity when the OCR has CCS. No answer: ACMD41 without it (a first-version SD card, type
// 1; a set CCS leaves the type unknown, which the probe refuses), and when that fails CMD0 and
// CMD1 up to 101 times: an MMC. Then CMD2, CMD3 (an SD card gives its RCA, an MMC is given 1),
// CMD9 for the CSD, CMD13 until READY_FOR_DATA, CMD7, and the 4-bit bus (ACMD6) for SD cards.
// The OCR carries no valid CRC, so a CRC error counts as an answer to ACMD41 and CMD1.
//
// The waits the protocol leaves open are bounded here: ACMD41 at most SD_READY_TRIES times,
// CMD13 at most SD_STATUS_TRIES; a card that never gets ready fails the link.
#include <cstring>
#include "drivers/mci/dev_mci.h"
#include "drivers/sd/dev_sd.h"

namespace korvex {

constexpr uint32_t CMD8_PATTERN = 0x1AA;
constexpr uint32_t OCR_ARG = 0x001F8000, HCS = 0x40000000;
constexpr uint32_t OCR_READY = 1u << 31, OCR_CCS = 1u << 30;
constexpr uint32_t READY_FOR_DATA = 1u << 8;
constexpr uint32_t MMC_RCA_ARG = 0x00010000;
constexpr int CMD8_TRIES = 3, CMD1_TRIES = 101;
constexpr int SD_READY_TRIES = 1000, SD_STATUS_TRIES = 1000;
constexpr int NO_ANSWER = 1, CRC_ERROR = 4;

sd_card sd_card_record;
static mci_command s_command;

int sd_command(int16_t host, uint32_t index, uint32_t arg, uint8_t response_type,
               uint32_t *response) {
    mci_command *c = sd_card_record.command;
    *c = mci_command{};
    c->index = index;
    c->argument = arg;
    c->response_type = response_type;
    c->response = response;
    return vfs_ioctl(host, MCI_COMMAND, c) < 0 ? NO_ANSWER : c->status;
}

// An application command: CMD55 with the card's RCA first.
static int app_command(int16_t host, uint32_t index, uint32_t arg, uint8_t type, uint32_t *rsp) {
    uint32_t r1;
    int r = sd_command(host, 55, (uint32_t)sd_card_record.rca << 16, MCI_R1, &r1);
    return r ? r : sd_command(host, MCI_APP + index, arg, type, rsp);
}

// ACMD41 (or CMD1 for an MMC) until the OCR says ready; 0, or the failing result.
static int op_condition(int16_t host, bool mmc, uint32_t arg, int tries, uint32_t *ocr) {
    int r = NO_ANSWER;
    for (int i = 0; i < tries; i++) {
        r = mmc ? sd_command(host, 1, arg, MCI_R3, ocr) : app_command(host, 41, arg, MCI_R3, ocr);
        if (r == CRC_ERROR)
            r = 0;
        if (r)
            return r;
        if (*ocr & OCR_READY)
            return 0;
    }
    return r ? r : NO_ANSWER;
}

// The type from CMD8 and the operating condition; 0, or the failing result.
static int card_type(int16_t host) {
    sd_card &card = sd_card_record;
    uint32_t answer = 0, ocr = 0;
    int r = NO_ANSWER;
    for (int i = 0; i < CMD8_TRIES && r == NO_ANSWER; i++)
        r = sd_command(host, 8, CMD8_PATTERN, MCI_R7, &answer);
    if (r == NO_ANSWER) {
        if (op_condition(host, false, OCR_ARG, SD_READY_TRIES, &ocr) == 0) {
            if (!(ocr & OCR_CCS))
                card.type = sd_card_type::sd;
            return 0;
        }
        if ((r = sd_command(host, 0, 0, MCI_R_NONE, nullptr)) != 0)
            return r;
        if ((r = op_condition(host, true, OCR_ARG, CMD1_TRIES, &ocr)) != 0)
            return r;
        card.type = sd_card_type::mmc;
        return 0;
    }
    if (r != 0 || (answer & 0xFFF) != CMD8_PATTERN)
        return r ? r : NO_ANSWER;
    if ((r = op_condition(host, false, OCR_ARG | HCS, SD_READY_TRIES, &ocr)) != 0)
        return r;
    card.type = ocr & OCR_CCS ? sd_card_type::sdhc : sd_card_type::sd;
    return 0;
}

static int initialise(int16_t host) {
    sd_card &card = sd_card_record;
    int r = sd_command(host, 0, 0, MCI_R_NONE, nullptr);
    if (r || (r = card_type(host)) != 0)
        return r;
    bool mmc = card.type == sd_card_type::mmc;
    uint32_t rsp[4];
    if ((r = sd_command(host, 2, 0, MCI_R2, rsp)) != 0 ||
        (r = sd_command(host, 3, mmc ? MMC_RCA_ARG : 0, MCI_R6, rsp)) != 0)
        return r;
    card.rca = mmc ? 1 : (uint16_t)(rsp[0] >> 16);
    uint32_t rca = (uint32_t)card.rca << 16;
    if ((r = sd_command(host, 9, rca, MCI_R2, card.csd)) != 0)
        return r;
    uint32_t status = 0;
    for (int i = 0; !(status & READY_FOR_DATA); i++) {
        if (i == SD_STATUS_TRIES)
            return NO_ANSWER;
        if ((r = sd_command(host, 13, rca, MCI_R1, &status)) != 0)
            return r;
    }
    if ((r = sd_command(host, 7, rca, MCI_R1B, rsp)) != 0)
        return r;
    return mmc ? 0 : app_command(host, 6, 2, MCI_R1, rsp);
}

// Bits [lo, lo + width) of the CSD (bits 127-96 in word 0), width at most 32.
static uint32_t csd_bits(const uint32_t csd[4], int lo, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; i--) {
        int bit = lo + i;
        v = v << 1 | (csd[3 - bit / 32] >> (bit % 32) & 1);
    }
    return v;
}

static void capacity() {
    sd_card &card = sd_card_record;
    if (card.type != sd_card_type::mmc && csd_bits(card.csd, 126, 2) == 1) {
        uint64_t size = csd_bits(card.csd, 48, 22) + 1ull;
        card.capacity_bytes = (uint32_t)(size * 524288);
        card.capacity_blocks = (uint32_t)(size * 1024);
        return;
    }
    uint32_t c_size = csd_bits(card.csd, 62, 12), mult = csd_bits(card.csd, 47, 3);
    uint32_t bl_len = csd_bits(card.csd, 80, 4);
    uint32_t m = (c_size + 1) << (mult + 2);
    card.capacity_bytes = m << bl_len;
    card.capacity_blocks = m;
}

int sd_probe(int16_t host) {
    sd_card &card = sd_card_record;
    card = sd_card{};
    card.command = &s_command;
    if (sd_command(host, MCI_INIT_CLOCKS, 0, MCI_R_NONE, nullptr) != 0)
        return -1;
    uint32_t r1;
    if (initialise(host) != 0 ||
        (card.type == sd_card_type::sd && sd_command(host, 16, SD_BLOCK_SIZE, MCI_R1, &r1) != 0))
        return -1;
    capacity();
    if (card.type == sd_card_type::none)
        return -1;
    vfs_ioctl(host, MCI_SET_CLOCK);
    return 0;
}

}  // namespace korvex
