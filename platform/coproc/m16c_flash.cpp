// m16c_flash.cpp - the measurement co-processor's program flash (m16c_store.h), kept in the
// state folder's m16c_flash.bin: a 16-byte header, then the program area and the two data
// blocks as the chip holds them.
//
// A file whose header lacks the magic word is a new co-processor: it gets the factory's
// firmware, which the model stands for by its identifier text at the start of the program
// area, every other byte erased. The measurement engine reads the version it carries from
// there; the resident bootloader erases and programs blocks.
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include "board.h"
#include "m16c_store.h"

constexpr uint32_t M16C_FLASH_MAGIC = 0x46363134;  // "416F"
constexpr uint32_t M16C_PROGRAM_BLOCK = 0x10000, M16C_DATA_BLOCK = 0x1000;
constexpr int M16C_PROGRAM_BLOCKS = 8;
constexpr char M16C_FACTORY_TEXT[] = "M16C measurement model ";

struct m16c_flash_file {
    uint32_t magic;
    uint32_t reserved[3];
    uint8_t program[M16C_PROGRAM_SIZE];  // from M16C_PROGRAM_FIRST
    uint8_t data[M16C_DATA_SIZE];        // from M16C_DATA_FIRST
};
static_assert(sizeof(m16c_flash_file) == STATE_M16C_FLASH_SIZE, "m16c_flash.bin layout");

static m16c_flash_file *s_flash;

// The factory's content: everything erased, the firmware's identifier first.
static void m16c_flash_factory(m16c_flash_file *f) {
    memset(f->program, 0xFF, sizeof f->program);
    memset(f->data, 0xFF, sizeof f->data);
    char text[64];
    int n = snprintf(text, sizeof text, "%s%s", M16C_FACTORY_TEXT, M16C_FACTORY_VERSION);
    memcpy(f->program, text, (size_t)n + 1);
    f->magic = M16C_FLASH_MAGIC;
}

int m16c_flash_attach() {
    if (s_flash)
        munmap(s_flash, sizeof *s_flash);
    s_flash = (m16c_flash_file *)state_map(STATE_M16C_FLASH, sizeof(m16c_flash_file), 0, nullptr,
                                           true, nullptr);
    if (!s_flash)
        return -1;
    if (s_flash->magic != M16C_FLASH_MAGIC)
        m16c_flash_factory(s_flash);
    return 0;
}

// Block b's bytes and length; nullptr for no such block.
static uint8_t *m16c_block(int b, uint32_t *length) {
    if (b >= 0 && b < M16C_PROGRAM_BLOCKS) {
        *length = M16C_PROGRAM_BLOCK;
        return s_flash->program + (uint32_t)b * M16C_PROGRAM_BLOCK;
    }
    if (b >= M16C_PROGRAM_BLOCKS && b < M16C_BLOCKS) {
        *length = M16C_DATA_BLOCK;
        return s_flash->data + (uint32_t)(b - M16C_PROGRAM_BLOCKS) * M16C_DATA_BLOCK;
    }
    return nullptr;
}

int m16c_flash_erase(int block) {
    uint32_t n;
    uint8_t *p = m16c_block(block, &n);
    if (!p)
        return -1;
    memset(p, 0xFF, n);
    return 0;
}

static bool m16c_all_erased(const uint8_t *p, uint32_t n) {
    for (uint32_t i = 0; i < n; i++)
        if (p[i] != 0xFF)
            return false;
    return true;
}

bool m16c_flash_is_blank(int block) {
    uint32_t n;
    const uint8_t *p = m16c_block(block, &n);
    return p && m16c_all_erased(p, n);
}

static bool m16c_bit(const uint8_t *bits, uint32_t i) { return bits[i / 8] >> (i % 8) & 1; }

int m16c_flash_program(const uint8_t *image, const uint8_t *written, uint32_t *at) {
    for (uint32_t i = 0; i < M16C_PROGRAM_SIZE; i++)
        if (m16c_bit(written, i) && s_flash->program[i] != 0xFF) {
            *at = M16C_PROGRAM_FIRST + i;
            return -1;
        }
    for (uint32_t i = 0; i < M16C_PROGRAM_SIZE; i++)
        if (m16c_bit(written, i))
            s_flash->program[i] = image[i];
    return 0;
}

bool m16c_flash_has_firmware() {
    return s_flash && !m16c_all_erased(s_flash->program, M16C_PROGRAM_SIZE);
}

static bool m16c_is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// "vNNrNNbNN" at p (at least M16C_VERSION_LENGTH bytes).
static bool m16c_is_version(const uint8_t *p) {
    static const char shape[] = "v##r##b##";
    for (int i = 0; i < M16C_VERSION_LENGTH; i++)
        if (shape[i] == '#' ? !m16c_is_digit(p[i]) : p[i] != (uint8_t)shape[i])
            return false;
    return true;
}

bool m16c_flash_version(char *out) {
    if (!s_flash)
        return false;
    for (uint32_t i = 0; i + M16C_VERSION_LENGTH <= M16C_PROGRAM_SIZE; i++)
        if (s_flash->program[i] == 'v' && m16c_is_version(s_flash->program + i)) {
            memcpy(out, s_flash->program + i, M16C_VERSION_LENGTH);
            out[M16C_VERSION_LENGTH] = '\0';
            return true;
        }
    return false;
}
