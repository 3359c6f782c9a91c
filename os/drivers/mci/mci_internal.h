// mci_internal.h - the host record and the controller side of the mci driver (mci_host.cpp).
#pragma once
#include <cstdint>
#include "drivers/device.h"
#include "drivers/mci/dev_mci.h"

namespace korvex {

constexpr uint32_t MCI_BASE = 0xFFFA8000;
constexpr cyg_vector_t MCI_VECTOR = 9;
constexpr cyg_priority_t MCI_PRIORITY = 3;

// The controller's registers and status bits the driver uses.
constexpr uint32_t MCI_CR = 0x00, MCI_MR = 0x04, MCI_DTOR = 0x08, MCI_SDCR = 0x0C,
                   MCI_ARGR = 0x10, MCI_CMDR = 0x14, MCI_RSPR = 0x20, MCI_SR = 0x40,
                   MCI_IER = 0x44, MCI_IDR = 0x48, MCI_IMR = 0x4C, MCI_RPR = 0x100,
                   MCI_RCR = 0x104, MCI_TPR = 0x108, MCI_TCR = 0x10C, MCI_PTCR = 0x120;
constexpr uint32_t SR_CMDRDY = 0x1, SR_BLKE = 0x8, SR_NOTBUSY = 0x20, SR_ENDRX = 0x40,
                   SR_RXBUFF = 0x4000, SR_TXBUFE = 0x8000, SR_RINDE = 0x10000,
                   SR_RDIRE = 0x20000, SR_RCRCE = 0x40000, SR_RENDE = 0x80000,
                   SR_RTOE = 0x100000, SR_DCRCE = 0x200000, SR_DTOE = 0x400000,
                   SR_OVRE = 0x40000000, SR_UNRE = 0x80000000;
constexpr uint32_t SR_ERRORS = 0xC07F0000;
constexpr uint32_t PTCR_RX_ON = 1, PTCR_RX_OFF = 2, PTCR_TX_ON = 0x100, PTCR_TX_OFF = 0x200;

struct mci_host {
    uint32_t base;
    cyg_vector_t vector;
    cyg_priority_t priority;
    // the command in flight; the service and deferred routines and MCI_COMMAND share these,
    // changed by a task only with interrupts disabled
    mci_command *current;
    volatile uint8_t done;      // the command has finished: the deferred routine wakes the task
    uint8_t stopped;            // the command an automatic stop followed (0: none)
    // the entries of the two sides (-1: closed) and the interrupt object
    int16_t write_side, read_side;
    bool irq_made;
    dev_interrupt irq;
    cyg_sem_t done_sem;         // posted by the deferred routine
};
extern mci_host mci_host_record;

uint32_t mci_reg(uint32_t reg);
void mci_set(uint32_t reg, uint32_t value);
// Programs the controller for `cmd` and sends it; -1 (nothing sent) when the controller has no
// command register value for its index.
int mci_start(mci_command *cmd);
uint32_t mci_service(cyg_vector_t vector, cyg_addrword_t data);
void mci_deferred(cyg_vector_t vector, cyg_uint32 count, cyg_addrword_t data);

}  // namespace korvex
