// sdcard.cpp - the memory card in the MCI slot: an SD card (standard capacity of version 2,
// high capacity, or a first-version card) or an MMC, kept in card.img.
//
// The card runs the identification and data-transfer states of the SD and MMC protocols: idle,
// ready, ident, stby, tran, data, rcv and prg. What each kind answers:
//   CMD8     SDSC v2 and SDHC echo the voltage and check pattern (R7); v1 cards and MMCs are
//            silent.
//   CMD55    SD cards answer (R1 with APP_CMD) and take the next command as an application
//            command; an MMC is silent, so its ACMD41 never comes.
//   ACMD41   SD cards report busy twice, then ready (OCR bit 31), with CCS (bit 30) for SDHC; an
//            SDHC card asked without HCS (bit 30 of the argument) stays busy. The OCR has no
//            CRC, so the host sees a response CRC error with it.
//   CMD1     MMC only: busy twice, then ready.
//   CMD2, CMD3, CMD9, CMD13, CMD7, ACMD6, CMD16, CMD17/18, CMD24/25, CMD12 as the protocols
//   give them; SD cards publish their RCA in the R6 of CMD3 (0x5A5A here), an MMC takes the one
//   in the argument. SDHC addresses blocks, the others bytes (a multiple of 512).
// A command the card does not know in its state gets no answer.
//
// The capacity is the image size rounded up to what the CSD can express: units of 512 KiB for
// SDHC (CSD version 2), of 256 KiB (READ_BL_LEN 9) or 512 KiB (READ_BL_LEN 10, above 1 GiB)
// for the others, at most 4096 units (2 GiB). The card's kind comes from card.type. A missing
// image is made at the size of a new card; a short one is extended to the least the firmware's
// layout needs (its flag bytes at 0x0CA00000), a larger one kept.
//
// Blocks are read from and written to card.img with pread and pwrite: a written block is in
// the file when the card has received it, and stays there if the image is killed afterwards.
// Each write command (CMD24, CMD25) counts as a write for a power cut armed at one
// (power_cut_arm): the armed command gets no answer and writes nothing.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "board_internal.h"
#include "sdcard.h"

namespace {

enum class card_state { idle, ready, ident, stby, tran, data, rcv, prg };

constexpr uint32_t ST_APP_CMD = 1u << 5, ST_READY_FOR_DATA = 1u << 8;
constexpr uint32_t ST_ADDRESS_ERROR = 1u << 30, ST_OUT_OF_RANGE = 1u << 31;
constexpr uint32_t OCR_VOLTAGES = 0x00FF8000, OCR_CCS = 1u << 30, OCR_READY = 1u << 31;
constexpr uint32_t ARG_HCS = 1u << 30;
constexpr uint16_t SD_RCA = 0x5A5A;
constexpr int OP_COND_BUSY_ANSWERS = 2;
constexpr size_t TRACE_MAX = 8192;
constexpr uint64_t UNIT_256K = 256u << 10, UNIT_512K = 512u << 10;

struct sd_card {
    sd_kind kind;
    int fd;                 // card.img
    uint64_t capacity;      // bytes the card reports
    card_state state;
    bool app;               // the last command was CMD55
    int op_cond_answers;    // ACMD41 or CMD1 answers given
    bool ccs;               // high capacity (block addressing)
    uint16_t rca;
    // the data phase
    sd_data data;
    uint64_t next;          // byte address of the next block
    uint64_t busy_until;    // programming busy on the data line
    sd_fault fault;
    char trace[TRACE_MAX];
};

sd_card s_card = {sd_kind::none, -1, 0, card_state::idle, false, 0, false, 0, sd_data::none, 0, 0,
                  sd_fault::none, {}};

const char *const KIND_NAMES[] = {"none", "sdsc", "sdhc", "sdv1", "mmc"};

bool is_sd(const sd_card &c) { return c.kind == sd_kind::sdsc || c.kind == sd_kind::sdhc || c.kind == sd_kind::sdv1; }

void trace_command(uint32_t index, bool app) {
    size_t len = strlen(s_card.trace);
    if (len + 8 < TRACE_MAX)
        snprintf(s_card.trace + len, TRACE_MAX - len, app ? "a%u " : "%u ", (unsigned)index);
}

// Puts `value` into bits [lo, lo + width) of a 128-bit register held as four words, bits
// 127-96 in word 0.
void put_bits(uint32_t r[4], int lo, int width, uint32_t value) {
    for (int i = 0; i < width; i++) {
        int bit = lo + i;
        uint32_t &w = r[3 - bit / 32];
        uint32_t m = 1u << (bit % 32);
        w = (value >> i & 1) ? (w | m) : (w & ~m);
    }
}

// CRC7 of the register's first 15 bytes, into bits 7-1; bit 0 is the end bit.
void seal(uint32_t r[4]) {
    uint8_t crc = 0;
    for (int byte = 0; byte < 15; byte++) {
        uint8_t b = (uint8_t)(r[byte / 4] >> (24 - 8 * (byte % 4)));
        for (int i = 7; i >= 0; i--) {
            bool top = (crc >> 6 & 1) ^ (b >> i & 1);
            crc = (uint8_t)((crc << 1) & 0x7F);
            if (top)
                crc ^= 0x09;
        }
    }
    put_bits(r, 0, 8, (uint32_t)crc << 1 | 1);
}

void make_cid(uint32_t r[4]) {
    memset(r, 0, 16);
    put_bits(r, 120, 8, 0x4B);                       // manufacturer
    put_bits(r, 104, 16, 'K' << 8 | 'X');            // OEM
    const char *name = "KVSIM";
    for (int i = 0; i < 5; i++)
        put_bits(r, 96 - 8 * i, 8, (uint8_t)name[i]);
    put_bits(r, 56, 8, 0x10);                        // revision 1.0
    put_bits(r, 24, 32, 0x20240001);                 // serial number
    put_bits(r, 8, 12, 0x181);                       // made 2024-01
    seal(r);
}

void make_csd(const sd_card &c, uint32_t r[4]) {
    memset(r, 0, 16);
    put_bits(r, 112, 8, 0x0E);   // TAAC 1 ms
    put_bits(r, 96, 8, 0x32);    // TRAN_SPEED 25 MHz
    put_bits(r, 84, 12, 0x5B5);  // command classes
    put_bits(r, 22, 4, 9);       // WRITE_BL_LEN 512
    if (c.kind == sd_kind::sdhc) {
        put_bits(r, 126, 2, 1);
        put_bits(r, 80, 4, 9);
        put_bits(r, 48, 22, (uint32_t)(c.capacity / UNIT_512K - 1));
    } else {
        bool big = c.capacity > 4096 * UNIT_256K;
        put_bits(r, 126, 2, c.kind == sd_kind::mmc ? 2 : 0);
        put_bits(r, 80, 4, big ? 10 : 9);
        put_bits(r, 62, 12, (uint32_t)(c.capacity / (big ? UNIT_512K : UNIT_256K) - 1));
        put_bits(r, 47, 3, 7);   // C_SIZE_MULT: x512
    }
    seal(r);
}

// Whole units of the CSD, enough to hold the image (a card is never smaller than its image
// file; the part past the file's end reads as zeros until written).
uint64_t capacity_of(sd_kind kind, uint64_t image) {
    uint64_t unit = kind == sd_kind::sdhc || image > 4096 * UNIT_256K ? UNIT_512K : UNIT_256K;
    uint64_t units = (image + unit - 1) / unit;
    if (kind != sd_kind::sdhc && units > 4096)
        units = 4096;
    return units * unit;
}

uint32_t status(const sd_card &c) {
    uint32_t s = (uint32_t)c.state << 9;
    if (c.state == card_state::stby || c.state == card_state::tran)  // its buffer is empty
        s |= ST_READY_FOR_DATA;
    if (c.app)
        s |= ST_APP_CMD;
    return s;
}

sd_answer r1(uint32_t v) { return sd_answer{true, false, 1, {v, 0, 0, 0}}; }
sd_answer silent() { return sd_answer{false, false, 0, {0, 0, 0, 0}}; }

// Programming over: the card is back in tran.
void settle(sd_card &c) {
    if (c.state == card_state::prg && cpu_now_ns() >= c.busy_until)
        c.state = card_state::tran;
}

// A data command at `arg`; the answer and, when the address is good, the data phase.
sd_answer data_command(sd_card &c, uint32_t index, uint32_t arg) {
    if (c.state != card_state::tran)
        return silent();
    uint32_t st = status(c);
    uint64_t at = c.ccs ? (uint64_t)arg * SD_BLOCK : arg;
    if (at % SD_BLOCK)
        return r1(st | ST_ADDRESS_ERROR);
    if (at >= c.capacity)
        return r1(st | ST_OUT_OF_RANGE);
    bool reading = index == 17 || index == 18;
    if (!reading && power_cut_write(cut_part::card))  // the supply goes as the command comes
        return silent();
    c.next = at;
    c.data = index == 17 ? sd_data::read_one : index == 18 ? sd_data::read_many
             : index == 24 ? sd_data::write_one : sd_data::write_many;
    c.state = reading ? card_state::data : card_state::rcv;
    return r1(st);
}

sd_answer app_command(sd_card &c, uint32_t index, uint32_t arg) {
    if (index == 41 && c.state == card_state::idle) {
        bool can = c.kind != sd_kind::sdhc || (arg & ARG_HCS);
        bool ready = can && ++c.op_cond_answers > OP_COND_BUSY_ANSWERS;
        uint32_t ocr = OCR_VOLTAGES | (c.ccs ? OCR_CCS : 0);
        if (ready) {
            ocr |= OCR_READY;
            c.state = card_state::ready;
        }
        return sd_answer{true, true, 1, {ocr, 0, 0, 0}};
    }
    if (index == 6 && c.state == card_state::tran)
        return r1(status(c) | ST_APP_CMD);
    return silent();
}

sd_answer card_command(sd_card &c, uint32_t index, uint32_t arg) {
    if (c.kind == sd_kind::none || c.fault == sd_fault::silent)
        return silent();
    settle(c);
    bool app = c.app;
    c.app = false;
    trace_command(index, app);
    if (index == 0) {
        c.state = card_state::idle;
        c.data = sd_data::none;
        c.op_cond_answers = 0;
        c.rca = 0;
        return silent();  // CMD0 has no response
    }
    if (app && is_sd(c))
        return app_command(c, index, arg);
    switch (index) {
    case 1:
        if (c.kind != sd_kind::mmc || c.state != card_state::idle)
            return silent();
        if (++c.op_cond_answers > OP_COND_BUSY_ANSWERS) {
            c.state = card_state::ready;
            return sd_answer{true, true, 1, {OCR_VOLTAGES | OCR_READY, 0, 0, 0}};
        }
        return sd_answer{true, true, 1, {OCR_VOLTAGES, 0, 0, 0}};
    case 2:
        if (c.state != card_state::ready)
            return silent();
        c.state = card_state::ident;
        {
            sd_answer a{true, false, 4, {}};
            make_cid(a.r);
            return a;
        }
    case 3:
        if (c.state != card_state::ident && c.state != card_state::stby)
            return silent();
        if (c.kind == sd_kind::mmc) {
            uint32_t st = status(c);
            c.rca = (uint16_t)(arg >> 16);
            c.state = card_state::stby;
            return r1(st);
        }
        c.rca = SD_RCA;
        c.state = card_state::stby;
        return r1((uint32_t)c.rca << 16 | (uint32_t)card_state::ident << 9);
    case 7:
        if ((arg >> 16) != c.rca) {  // another card selected: this one goes back to stby
            if (c.state == card_state::tran)
                c.state = card_state::stby;
            return silent();
        }
        if (c.state != card_state::stby)
            return silent();
        {
            uint32_t st = status(c);
            c.state = card_state::tran;
            return r1(st);
        }
    case 8:
        if ((c.kind != sd_kind::sdsc && c.kind != sd_kind::sdhc) || c.state != card_state::idle)
            return silent();
        c.ccs = c.kind == sd_kind::sdhc;
        return r1(arg & 0xFFF);
    case 9:
        if ((arg >> 16) != c.rca || c.state != card_state::stby)
            return silent();
        {
            sd_answer a{true, false, 4, {}};
            make_csd(c, a.r);
            return a;
        }
    case 12:
        if (c.state != card_state::data && c.state != card_state::rcv)
            return silent();
        {
            uint32_t st = status(c);
            c.state = c.state == card_state::rcv ? card_state::prg : card_state::tran;
            c.data = sd_data::none;
            settle(c);
            return r1(st);
        }
    case 13:
        if ((arg >> 16) != c.rca || c.state < card_state::stby)
            return silent();
        return r1(status(c));
    case 16:
        if (c.state != card_state::tran)
            return silent();
        return r1(status(c) | (arg == SD_BLOCK || c.ccs ? 0 : 1u << 29));  // BLOCK_LEN_ERROR
    case 17: case 18: case 24: case 25:
        return data_command(c, index, arg);
    case 55:
        if (!is_sd(c) || c.state == card_state::ident)
            return silent();
        c.app = true;
        return r1(status(c) | ST_APP_CMD);
    default:
        return silent();
    }
}

sd_kind kind_from_state() {
    char path[PATH_MAX], text[16] = {};
    snprintf(path, sizeof path, "%s/%s", state_dir(), STATE_CARD_TYPE);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return sd_kind::sdhc;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n < 0)
        n = 0;
    text[n] = '\0';
    text[strcspn(text, " \r\n")] = '\0';
    sd_kind k;
    if (!sd_kind_parse(text, &k)) {
        fprintf(stderr, "sdcard: %s holds no card kind (%s): an SDHC card is fitted\n",
                STATE_CARD_TYPE, text);
        return sd_kind::sdhc;
    }
    return k;
}

}  // namespace

const char *sd_kind_name(sd_kind k) { return KIND_NAMES[(int)k]; }

bool sd_kind_parse(const char *text, sd_kind *out) {
    for (int i = 0; i < 5; i++)
        if (!strcmp(text, KIND_NAMES[i])) {
            *out = (sd_kind)i;
            return true;
        }
    return false;
}

sd_kind sdcard_kind() { return s_card.kind; }

int sdcard_attach() {
    sd_card &c = s_card;
    if (c.fd >= 0)
        close(c.fd);
    c = sd_card{sd_kind::none, -1, 0, card_state::idle, false, 0, false, 0, sd_data::none, 0, 0,
                sd_fault::none, {}};
    sd_kind kind = kind_from_state();
    if (kind == sd_kind::none)
        return 0;
    char path[PATH_MAX];
    struct stat st;
    snprintf(path, sizeof path, "%s/%s", state_dir(), STATE_CARD);
    // An image of any size from the least on is the card as it stands (its capacity follows its
    // size); a shorter one is extended to the least, a missing one made a new card's size.
    uint64_t least = (STATE_CARD_MIN_SIZE + SD_BLOCK - 1) / SD_BLOCK * SD_BLOCK;
    uint64_t size = STATE_CARD_SIZE;
    if (stat(path, &st) == 0)
        size = (uint64_t)st.st_size > least ? (uint64_t)st.st_size : least;
    c.fd = state_open(STATE_CARD, size, 0, nullptr);
    if (c.fd < 0)
        return -1;
    c.kind = kind;
    c.capacity = capacity_of(kind, (uint64_t)lseek(c.fd, 0, SEEK_END));
    return 0;
}

sd_answer sdcard_command(uint32_t index, uint32_t arg) { return card_command(s_card, index, arg); }

sd_data sdcard_data() { return s_card.data; }

bool sdcard_read_block(uint8_t *out, bool *crc_bad) {
    sd_card &c = s_card;
    *crc_bad = false;
    if (c.data != sd_data::read_one && c.data != sd_data::read_many)
        return false;
    if (c.next >= c.capacity || c.fault == sd_fault::silent)
        return false;
    ssize_t n = pread(c.fd, out, SD_BLOCK, (off_t)c.next);
    if (n < (ssize_t)SD_BLOCK)
        memset(out + (n > 0 ? n : 0), 0, SD_BLOCK - (size_t)(n > 0 ? n : 0));
    c.next += SD_BLOCK;
    if (c.fault == sd_fault::data_crc) {  // the block arrives damaged
        c.fault = sd_fault::none;
        *crc_bad = true;
    }
    return true;
}

void sdcard_write_block(const uint8_t *in, uint64_t busy_until) {
    sd_card &c = s_card;
    if (c.next < c.capacity && pwrite(c.fd, in, SD_BLOCK, (off_t)c.next) != (ssize_t)SD_BLOCK)
        fprintf(stderr, "sdcard: cannot write %s: %s\n", STATE_CARD, strerror(errno));
    c.next += SD_BLOCK;
    c.busy_until = c.fault == sd_fault::stuck_busy ? UINT64_MAX : busy_until;
}

void sdcard_data_end() {
    sd_card &c = s_card;
    if (c.data == sd_data::write_one)
        c.state = card_state::prg;
    else if (c.data == sd_data::read_one)
        c.state = card_state::tran;
    c.data = sd_data::none;
    settle(c);
}

uint64_t sdcard_busy_until() { return s_card.busy_until; }

void sdcard_set_fault(sd_fault f) { s_card.fault = f; }
const char *sdcard_trace() { return s_card.trace; }
void sdcard_trace_clear() { s_card.trace[0] = '\0'; }
