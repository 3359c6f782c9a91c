// board_link.h - what a firmware image and korvex-sim agree on.
//
// korvex-sim starts an image as
//     korvex-app --state DIR --console-fd N --control-fd M [--panel-fd P] [--boot-key]
// DIR is the state folder; N is the console pseudo-terminal's master side (kept open by the
// simulator across restarts; left out while the console's cable is pulled, and then handed over
// with the control line "cable plug" as SCM_RIGHTS); M is one end of a socket pair on which the simulator forwards
// the control-socket commands meant for the running image (one line each, one answer line
// each). P, while korvex-sim serves its panel page, is the shared panel picture (below).
// --boot-key: the key combination for boot mode is held at power-on.
// --hold: the run is started ahead, while the instrument is off, so that the emulator's start
// lies behind the next "power on": the image touches nothing (no state file, no clock) until
// one byte comes on M, BOARD_GO or BOARD_GO_BOOT_KEY (the same as --boot-key); anything else,
// or the link's end, ends it with status 0.
// Tests also start an image with --virtual-time (the CPU's virtual clock instead of real time);
// --console-fd and --control-fd may then be left out.
// The image ends with one of the exit codes below; anything else is a crash.
// korvex-sim's "power off" sends the image SIGTERM (the supply goes: save what persists and
// end) and SIGKILL after a grace period; its "power cut" sends SIGKILL at once. The image runs
// in its own process group. korvex-sim holds the pseudo-terminal's slave side open in raw mode,
// so the master never reports a hang-up; what nobody reads stays in the line's buffer.
#pragma once
#include <cstdint>

enum class board_exit_reason : int {
    power_off = 64,  // the shutdown controller switched the supply off
    standby = 65,    // power off with the standby state kept
    restart = 66,    // the reset controller restarted the processor (mailbox kept)
    watchdog = 67,   // the watchdog underflowed and reset the processor
    power_cut = 68,  // the supply vanished at once (korvex-sim's "power cut")
};

constexpr char BOARD_GO = 'g', BOARD_GO_BOOT_KEY = 'b';  // --hold: "power on"

// Files of the state folder.
constexpr const char *STATE_FLASH0 = "flash0.bin";    // NOR chip at 0x10000000, 32 MiB
constexpr const char *STATE_FLASH1 = "flash1.bin";    // NOR chip at 0x30000000, 32 MiB
constexpr const char *STATE_EEPROM = "eeprom.bin";    // I2C EEPROM, 32 KiB
constexpr const char *STATE_CARD = "card.img";        // SD card image, sparse
constexpr const char *STATE_CARD_TYPE = "card.type";  // kind of card (text: "sdhc", "mmc"...)
constexpr const char *STATE_RTT = "rtt.bin";          // real-time timer and backup register
constexpr const char *STATE_BATTERY = "battery.bin";  // battery monitor
constexpr const char *STATE_MAILBOX = "sram.bin";     // internal SRAM: kept over restarts only
constexpr const char *STATE_CONSOLE_LINK = "console"; // symbolic link to the console pty
constexpr const char *STATE_CONTROL_SOCKET = "control";  // unix socket of korvex-sim
constexpr const char *STATE_SCENARIO = "scenario";    // the installation measured (text)
constexpr const char *STATE_SWITCH = "switch.bin";    // the rotary switch's position
constexpr const char *STATE_M16C_FLASH = "m16c_flash.bin";  // the M16C's program flash
constexpr const char *STATE_M16C_FILES = "m16c_files.bin";  // the M16C firmware's own store

// Sizes of the state files. korvex-sim creates a missing file at its size and extends a short one
// with a blank part (0xFF for the EEPROM, zeros elsewhere; flash and card files sparse).
constexpr uint64_t STATE_FLASH_SIZE = 32ull << 20;     // each chip
constexpr uint64_t STATE_EEPROM_SIZE = 32u << 10;
constexpr uint64_t STATE_CARD_SIZE = 256ull << 20;     // a new card; a larger image is kept
constexpr uint64_t STATE_CARD_MIN_SIZE = 0x0CA00002;   // the card data ends with its flag bytes
// rtt.bin is the backup power domain's record (platform/board/board_internal.h): the real-time
// timer, the backup registers and the reset and shutdown settings; zeros are a fresh domain.
constexpr uint64_t STATE_RTT_SIZE = 72;
constexpr uint64_t STATE_BATTERY_SIZE = 64;
// The internal SRAM file holds the boot mailbox at offset 0: marker, then boot value, each a u32
// little-endian. Zeros after a power loss.
constexpr uint64_t STATE_MAILBOX_SIZE = 8;
// switch.bin: the rotary switch's position as a u8 at offset 0, 0 for a new file (the switch
// then stands at the loop position). The switch keeps its position across power-offs: while
// the instrument is off korvex-sim turns it, and turning it away from OFF wakes the instrument.
constexpr uint64_t STATE_SWITCH_SIZE = 4;
constexpr int SWITCH_POSITIONS = 18;     // positions 1 to 18
constexpr int SWITCH_OFF = 1;            // the first position: OFF
constexpr int SWITCH_FIRST_START = 5;    // where a new instrument's switch stands: the loop
// The measurement co-processor's own memories (platform/coproc/m16c_store.h): zeros are a new
// co-processor, which its model fills as the factory left it at its first start.
constexpr uint64_t STATE_M16C_FLASH_SIZE = 16 + 0x80000 + 0x2000;
constexpr uint64_t STATE_M16C_FILES_SIZE = 16384;
constexpr uint32_t BOOT_MAILBOX_MARKER = 0xAABBCCDD;

// The shared panel picture: a memory file korvex-sim makes once for its run and hands to every
// image (--panel-fd), so that its panel page shows the LCD without a file. The image writes it
// when asked by the control command "frame" (platform/board/panel_share.cpp); korvex-sim only
// reads it. Layout, little-endian: the u32 frame count at offset 0, odd while the image is
// writing the picture and even once it is whole (a reader retries a copy that saw it odd or
// changing); then PANEL_SHARE_WIDTH x PANEL_SHARE_HEIGHT pixels of red, green, blue bytes, line
// by line, from offset PANEL_SHARE_RGB. The count goes on from where it stands across images,
// so a new picture always has a new count.
constexpr int PANEL_SHARE_WIDTH = 320, PANEL_SHARE_HEIGHT = 240;
constexpr uint64_t PANEL_SHARE_RGB = 8;
constexpr uint64_t PANEL_SHARE_SIZE =
    PANEL_SHARE_RGB + (uint64_t)PANEL_SHARE_WIDTH * PANEL_SHARE_HEIGHT * 3;
