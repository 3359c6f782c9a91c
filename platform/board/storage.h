// storage.h - the board's storage parts as the tests and korvex-sim see them: the two NOR
// flash chips, the I2C EEPROM and the SD/MMC card behind the controller's MCI (the firmware
// reaches them through bus.h and hal_flash.h only).
//
// Every part keeps its contents in a state file mapped shared and writes through at the moment
// the part itself would have them: a flash word when its program cycle ends, a sector when its
// erase ends, an EEPROM page when its write cycle ends, a card block when the card has taken
// it. An image ended at any moment (korvex-sim's "power cut") leaves what the part had written
// and loses what was still in flight, as pulling the battery would.
#pragma once
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- NOR flash
// Two chips of 32 MiB, 16-bit words, 128 KiB sectors, AMD command set, at these bus addresses.
// flash0.bin and flash1.bin hold each chip's bytes inverted (stored = ~flash byte), so that a
// new state file, sparse and reading zeros, is an erased chip reading 0xFF; an erase punches
// the sector back into a hole.
constexpr uint32_t FLASH_CHIP_BASE[2] = {0x10000000, 0x30000000};
constexpr uint32_t FLASH_CHIP_SIZE = 32u << 20;
constexpr uint32_t FLASH_SECTOR_SIZE = 128u << 10;
constexpr int FLASH_CHIPS = 2;

// How long the chip is busy (virtual time). Word programming is as on the real part; erasing is
// much quicker than the real part's ~0.7 s a sector, so that erasing a whole partition takes
// well under a second of virtual time while the driver polls the toggle bits throughout.
constexpr uint64_t FLASH_PROGRAM_NS = 8000;
constexpr uint64_t FLASH_PROGRAM_LIMIT_NS = 200000;  // a word that cannot take its value: DQ5
constexpr uint64_t FLASH_SECTOR_ERASE_NS = 4000000;
constexpr uint64_t FLASH_CHIP_ERASE_NS = 40000000;

// The partitions of the firmware's flash layout, by node name: chip, byte offset in the chip,
// size. korvex-sim programs and checks images through them.
struct flash_partition {
    const char *node;  // "/dev/hd/hdb"
    int chip;
    uint32_t offset;
    uint32_t size;
};
constexpr flash_partition FLASH_HDF = {"/dev/hd/hdf", 0, 0x000000, 1u << 20};
constexpr flash_partition FLASH_HDB = {"/dev/hd/hdb", 0, 0x100000, 4u << 20};
constexpr flash_partition FLASH_HDC = {"/dev/hd/hdc", 0, 0x500000, 27u << 20};
constexpr flash_partition FLASH_HDD = {"/dev/hd/hdd", 1, 0x000000, 32u << 20};

// For tests: the chip's mode is read mode (no command sequence begun, not busy).
bool flash_is_idle(int chip);
// For tests: reads flash bytes as the chip holds them (not inverted).
void flash_peek(int chip, uint32_t offset, void *buf, size_t count);

// ---------------------------------------------------------------- I2C EEPROM
// A 24xx-class 32 KiB EEPROM at bus address 0x50 on PA7 (SDA) and PA8 (SCL): two address
// bytes, 64-byte pages, a write cycle of EEPROM_WRITE_NS after the stop. eeprom.bin holds its
// bytes; when the file is missing the chip is not fitted and nothing acknowledges.
constexpr uint8_t EEPROM_BUS_ADDRESS = 0x50;
constexpr uint32_t EEPROM_PAGE = 64;
constexpr uint64_t EEPROM_WRITE_NS = 5000000;

// What the chip saw on the bus, for tests: every START, address and data byte with the
// acknowledge it gave ("A0+", "A2-"), every byte it sent with the master's acknowledge
// ("5A>+", "5B>-"), and STOP, as text: "S A0+ 00+ 3C+ 11+ P ".
const char *eeprom_trace();
void eeprom_trace_clear();

// ---------------------------------------------------------------- SD/MMC card
// The card in the slot of the MCI: its kind, from card.type in the state folder ("sdhc" when
// the file is missing or unreadable, so a new state folder holds an SDHC card); "none" is an
// empty slot. The image is card.img, at least STATE_CARD_MIN_SIZE bytes; the capacity the card
// reports is the image size rounded up to what its CSD can express (at most 2 GiB but for SDHC).
enum class sd_kind { none, sdsc, sdhc, sdv1, mmc };
const char *sd_kind_name(sd_kind k);            // "none", "sdsc", "sdhc", "sdv1", "mmc"
bool sd_kind_parse(const char *text, sd_kind *out);
sd_kind sdcard_kind();                          // the card of this power-on

// Faults a test can put into the card for the next commands.
enum class sd_fault {
    none,
    silent,      // the card stops answering: every command times out (RTOE)
    data_crc,    // the next data block read from the card fails its CRC (DCRCE)
    stuck_busy,  // the card never ends its programming busy after a write (NOTBUSY stays 0)
};
void sdcard_set_fault(sd_fault f);
// For tests: the commands the card received, application commands marked ("0 8 55 a41 ...
// 18 12 "), and a reset.
const char *sdcard_trace();
void sdcard_trace_clear();

// ---------------------------------------------------------------- a power cut at a write
// A pulled battery at a chosen write, asked by a test or by korvex-sim's control socket
// ("power cut at eeprom-write N"): the image ends as a power cut (board_exit) when the part
// starts its n-th write from now: the n-th EEPROM page write, whose write cycle never ends, so
// that page is lost; or the n-th card write command (CMD24 or CMD25), none of whose blocks is
// written. Earlier writes are in the state files. n 0 disarms; a power-on starts disarmed.
enum class cut_part { eeprom, card };
void power_cut_arm(cut_part part, uint32_t n);
// The writes the part started in this power-on (EEPROM page writes, card write commands).
uint32_t power_cut_writes(cut_part part);

// ---------------------------------------------------------------- the board's side
// Attach functions, called by board_init after the PIO controller: each opens its state files
// and attaches its bus window. 0, or -1 (reported).
int flash_attach();
int eeprom_attach();
int mci_attach();  // the controller and the card in its slot
