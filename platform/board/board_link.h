// board_link.h - what a firmware image and korvex-sim agree on.
//
// korvex-sim starts an image as
//     korvex-app --state DIR --console-fd N --control-fd M [--boot-key]
// DIR is the state folder; N is the console pseudo-terminal's master side (kept open by the
// simulator across restarts); M is one end of a socket pair on which the simulator forwards
// the control-socket commands meant for the running image (one line each, one answer line
// each). --boot-key: the key combination for boot mode is held at power-on.
// The image ends with one of the exit codes below; anything else is a crash.
#pragma once

enum class board_exit_reason : int {
    power_off = 64,  // the shutdown controller switched the supply off
    standby = 65,    // power off with the standby state kept
    restart = 66,    // the reset controller restarted the processor (mailbox kept)
    watchdog = 67,   // the watchdog underflowed and reset the processor
    power_cut = 68,  // the supply vanished at once (korvex-sim's "power cut")
};

// Files of the state folder.
constexpr const char *STATE_FLASH0 = "flash0.bin";    // NOR chip at 0x10000000, 32 MiB
constexpr const char *STATE_FLASH1 = "flash1.bin";    // NOR chip at 0x30000000, 32 MiB
constexpr const char *STATE_EEPROM = "eeprom.bin";    // I2C EEPROM, 32 KiB
constexpr const char *STATE_CARD = "card.img";        // SD card image, sparse
constexpr const char *STATE_RTT = "rtt.bin";          // real-time timer and backup register
constexpr const char *STATE_BATTERY = "battery.bin";  // battery monitor
constexpr const char *STATE_MAILBOX = "sram.bin";     // internal SRAM: kept over restarts only
constexpr const char *STATE_CONSOLE_LINK = "console"; // symbolic link to the console pty
constexpr const char *STATE_CONTROL_SOCKET = "control";  // unix socket of korvex-sim
