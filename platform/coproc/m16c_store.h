// m16c_store.h - the measurement co-processor's own memories, kept in the state folder: its
// program flash (m16c_flash.bin, m16c_flash.cpp) and the store of its firmware's production
// mode (m16c_files.bin, m16c_files.cpp). Both files are mapped shared, so every change is in
// the file at once; a file of zeros is a new co-processor, which the model fills as the
// factory left it (its firmware, identified by M16C_FACTORY_VERSION, and two volumes holding
// the adjustment file).
#pragma once
#include <cstdint>

// ---------------------------------------------------------------- flash (m16c_flash.cpp)
// Ten blocks: 0 to 7 the program area of 64 KiB each from 0x80000 to 0xFFFFF (block b from
// 0x80000 + b x 0x10000), 8 and 9 the two data blocks of 4 KiB at 0x0E000 and 0x0F000. Erased
// bytes read 0xFF; programming only clears bits, so it needs erased bytes.
constexpr uint32_t M16C_PROGRAM_FIRST = 0x80000, M16C_PROGRAM_SIZE = 0x80000;
constexpr uint32_t M16C_DATA_FIRST = 0x0E000, M16C_DATA_SIZE = 0x2000;
constexpr int M16C_BLOCKS = 10;
constexpr const char *M16C_FACTORY_VERSION = "v01r04b20";
constexpr int M16C_VERSION_LENGTH = 9;  // "vNNrNNbNN"

// Maps m16c_flash.bin (a new one gets the factory's firmware). 0, or -1 (reported).
int m16c_flash_attach();
// Erases block b (0 to 9): 0, or -1 for no such block.
int m16c_flash_erase(int block);
// Whether every byte of block b is erased.
bool m16c_flash_is_blank(int block);
// Programs the program area from a staging copy: the bytes whose bit is set in `written`
// (one bit a byte, from M16C_PROGRAM_FIRST) go into flash. 0; or -1 with the address of the
// first byte to program that is not erased in *at (nothing is programmed then).
int m16c_flash_program(const uint8_t *image, const uint8_t *written, uint32_t *at);
// Whether the program area holds anything (a firmware that can start).
bool m16c_flash_has_firmware();
// The firmware's version text "vNNrNNbNN" found in the program area, in out (10 bytes);
// false when it holds none.
bool m16c_flash_version(char *out);

// ---------------------------------------------------------------- S-records (m16c_srec.cpp)
// Reads a Motorola S-record image (text, ended by its zero byte or its length) into a staging
// copy of the program area: `image` (M16C_PROGRAM_SIZE bytes, filled with 0xFF first) and the
// bitmap `written` (M16C_PROGRAM_SIZE / 8 bytes) of the bytes records set. Records S0 to S9
// with 2, 3 or 4 address bytes; line ends anywhere; data outside the program area is not
// stored; what follows the termination record (S7, S8 or S9) is not read. 0; or -1 with the
// reason in why (64 bytes): a record that does not start with 'S', a bad hexadecimal digit or
// checksum, or no termination record.
int m16c_srec_read(const char *text, uint32_t length, uint8_t *image, uint8_t *written,
                   char *why);

// ---------------------------------------------------------------- production store (m16c_files.cpp)
// The firmware's production mode keeps a request flag and two ufs volumes, its hdb (mounted on
// /etc) and its hdc (mounted on /mnt), each a small set of files.
constexpr int M16C_VOLUMES = 2;     // 0 hdb, 1 hdc
constexpr int M16C_FILES_MAX = 8;   // files a volume holds
constexpr int M16C_NAME_MAX = 31;   // characters of a file name
constexpr int M16C_FILE_MAX = 768;  // bytes of a file
constexpr int M16C_ADJUST_SIZE = 156;

// Maps m16c_files.bin (a new one gets the factory's volumes). 0, or -1 (reported).
int m16c_files_attach();
// The production-mode request: set by the firmware when asked, taken (and cleared) by its
// next start, which then runs the production mode.
void m16c_files_request_production();
bool m16c_files_take_production();

// A volume's files, by index into its table; names of files present are non-empty.
struct m16c_file {
    char name[M16C_NAME_MAX + 1];
    uint32_t size;
    uint8_t data[M16C_FILE_MAX];
};
struct m16c_volume {
    uint8_t formatted;  // 1: a volume that mounts
    uint8_t reserved[3];
    uint32_t nodes, blocks;  // as mkfs gave them
    m16c_file files[M16C_FILES_MAX];
};
m16c_volume *m16c_files_volume(int v);  // 0 or 1; nullptr for another index

// m16c_files.bin as it lies in the state folder (little-endian words; a test reads it there).
constexpr uint32_t M16C_FILES_MAGIC = 0x53463631;  // "16FS"
struct m16c_files_file {
    uint32_t magic;
    uint8_t production;  // 1: the next start runs the production mode
    uint8_t reserved[11];
    m16c_volume volumes[M16C_VOLUMES];
};
static_assert(sizeof(m16c_file) == 804 && sizeof(m16c_volume) == 6444 &&
                  sizeof(m16c_files_file) == 16 + 2 * 6444,
              "m16c_files.bin layout");
