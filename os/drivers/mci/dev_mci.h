// dev_mci.h - mci, the SD/MMC host controller (0xFFFA8000, vector 9): one card command at a
// time for the card device stacked on it.
//
// The card device hands each command as an mci_command block with MCI_COMMAND: the driver
// programs the controller, moves the data blocks by the controller's DMA channel, ends
// multiple-block transfers with an automatic stop command (CMD12), copies the response and
// wakes the waiting task from its deferred routine. The wait gives up after 300 ms per block
// (300 ms for a command without data); a completion that comes after that is never taken for
// the next command's. The read, write and seek operations move no data.
#pragma once
#include <cstddef>
#include <cstdint>
#include "drivers/device.h"

namespace korvex {

extern const device_desc dev_mci_desc;

// A card command, filled by the caller (zeroed first) and finished by the driver.
struct mci_command {
    uint8_t status;         // mci_status, written by the driver
    uint32_t index;         // 0-63 card command n, 64 the initialisation clocks, 64 + n ACMDn
    uint32_t argument;
    void *data;             // the data buffer of a data command
    uint16_t block_size;    // bytes per block, 0 for a command without data
    uint16_t block_count;
    uint8_t direction;      // MCI_READ from the card, MCI_WRITE to it
    uint32_t *response;     // where the response words go, null for none
    uint8_t response_type;  // mci_response
};
static_assert(sizeof(mci_command) == 32 && offsetof(mci_command, data) == 12 &&
                  offsetof(mci_command, block_size) == 16 &&
                  offsetof(mci_command, response) == 24 &&
                  offsetof(mci_command, response_type) == 28,
              "the command block");

constexpr uint8_t MCI_WRITE = 0, MCI_READ = 1;

// mci_command.status
constexpr uint8_t MCI_DONE = 0;
constexpr uint8_t MCI_RESPONSE_TIMEOUT = 1;
constexpr uint8_t MCI_DATA_TIMEOUT = 2;
constexpr uint8_t MCI_CONTROLLER_ERROR = 3;  // response index, direction or end bit, overrun, underrun
constexpr uint8_t MCI_CRC_ERROR = 4;         // of the response or of the data

// mci_command.response_type: the words copied are 1, except 4 for R2 and none for R_NONE.
constexpr uint8_t MCI_R_NONE = 0, MCI_R1 = 1, MCI_R2 = 2, MCI_R3 = 3, MCI_R1B = 4, MCI_R6 = 6,
                  MCI_R7 = 7;

// Command indexes beside the card's own numbers.
constexpr uint32_t MCI_INIT_CLOCKS = 64;
constexpr uint32_t MCI_APP = 64;  // MCI_APP + n: application command n (after CMD55)

// Control requests.
constexpr uint32_t MCI_COMMAND = 16;    // {mci_command *}: 0 completed (see its status), -1
constexpr uint32_t MCI_GET_HOST = 17;   // 0
constexpr uint32_t MCI_SET_CLOCK = 18;  // the card clock to at most 15 MHz: 0

}  // namespace korvex
