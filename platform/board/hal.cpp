// hal.cpp - the hardware layer's clock functions, reading the controller through the bus as
// the firmware's own hardware layer does on the instrument.
#include "hal.h"
#include "board.h"
#include "bus.h"

constexpr uint32_t PMC_MCKR = 0xFFFFFC30;

uint32_t hal_master_clock_hz() { return pmc_clock_of_mckr(hw_read32(PMC_MCKR)); }

uint32_t hal_baud_divisor(uint32_t baud) {
    if (!baud)
        return 0;
    uint64_t div = 16ull * baud;
    return (uint32_t)((hal_master_clock_hz() + div / 2) / div);
}
