// mci_host.cpp - the controller side of mci: the command register values, starting a command,
// and the service and deferred routines that carry it to its end.
//
// A command runs as a short chain of interrupts, each enabling the next event it waits for:
//   no data        CMDRDY ends it (a stop command after a multiple-block write: then NOTBUSY)
//   read           ENDRX, then RXBUFF: the DMA channel has every block; one block ends there,
//                  several get the automatic stop
//   write          CMDRDY, then TXBUFE (the channel has handed over every block), then NOTBUSY
//                  for one block (the card has programmed it) or BLKE for several, followed by
//                  the automatic stop, which ends with its NOTBUSY
// The automatic stop refills the caller's block as CMD12 (R1b) into the same response buffer,
// keeping the data command's status; the caller wakes only when the stop has completed. An
// error bit ends the command at once with its status (a data CRC error of CMD18 or CMD25 still
// gets its stop); the response of a failed command is not copied, except after a CRC error.
// The service routine only touches the controller and the current block; the deferred routine
// copies the response and posts the done semaphore.
#include "drivers/mci/mci_internal.h"
#include "bus.h"
#include "kernel/sync.h"

namespace korvex {

mci_host mci_host_record;

constexpr uint32_t MR_PDCMODE = 0x8000, MR_CLOCKS = 0x7FF;  // CLKDIV and PWSDIV
constexpr uint32_t CR_MCIEN = 0x01;
constexpr uint32_t CMD_STOP = 12;
constexpr int MCI_COMMANDS = 117;

// MCI_CMDR values by command index; -1: refused.
static constexpr struct cmd_table {
    int32_t value[MCI_COMMANDS];
    constexpr cmd_table() : value() {
        for (int32_t &v : value)
            v = -1;
        value[0] = 0x00000000;   // CMD0, no response
        value[1] = 0x00000841;   // CMD1, 48-bit, open drain
        value[2] = 0x00000082;   // CMD2, 136-bit
        value[3] = 0x00001043;
        value[4] = 0x00001004;   // CMD4, no response
        value[7] = 0x00001047;
        value[8] = 0x00001048;
        value[9] = 0x00001089;   // CMD9, 136-bit
        value[10] = 0x0000108A;  // CMD10, 136-bit
        value[12] = 0x0002104C;  // CMD12: stop data transfer
        value[13] = 0x0000104D;
        value[15] = 0x0000000F;  // CMD15, no response
        value[16] = 0x00001050;
        value[17] = 0x00051051;  // start, read, single block
        value[18] = 0x000D1052;  // start, read, multiple blocks
        value[24] = 0x00011058;  // start, write, single block
        value[25] = 0x00091059;  // start, write, multiple blocks
        value[55] = 0x00001077;
        value[58] = 0x0000107A;
        value[59] = 0x0000107B;
        value[64] = 0x00000900;  // initialisation clocks, open drain
        value[70] = 0x00001046;  // ACMD6
        value[105] = 0x00000069; // ACMD41, 48-bit, without the 64-cycle latency
        value[115] = 0x00001073; // ACMD51
    }
} CMD_TABLE;

uint32_t mci_reg(uint32_t reg) { return hw_read32(mci_host_record.base + reg); }
void mci_set(uint32_t reg, uint32_t value) { hw_write32(mci_host_record.base + reg, value); }

static bool has_blocks(const mci_command *c) { return c->block_size && c->block_count; }

int mci_start(mci_command *cmd) {
    if (cmd->index >= MCI_COMMANDS || CMD_TABLE.value[cmd->index] < 0)
        return -1;
    cmd->status = MCI_DONE;
    mci_set(MCI_PTCR, PTCR_RX_OFF | PTCR_TX_OFF);
    uint32_t mr = mci_reg(MCI_MR) & MR_CLOCKS;
    if (cmd->block_size)
        mr |= (uint32_t)cmd->block_size << 16 | MR_PDCMODE;
    mci_set(MCI_MR, mr);
    uint32_t words = ((uint32_t)cmd->block_size * cmd->block_count + 3) / 4;
    uint32_t mask = SR_ERRORS | SR_CMDRDY;
    if (has_blocks(cmd) && cmd->direction == MCI_READ) {
        mci_set(MCI_RPR, (uint32_t)(uintptr_t)cmd->data);
        mci_set(MCI_RCR, words);
        mci_set(MCI_PTCR, PTCR_RX_ON);
        mask = SR_ERRORS | SR_ENDRX;
    } else if (has_blocks(cmd)) {
        mci_set(MCI_TPR, (uint32_t)(uintptr_t)cmd->data);
        mci_set(MCI_TCR, words);
    } else if (cmd->index == CMD_STOP) {
        mask |= SR_NOTBUSY;
    }
    mci_set(MCI_CR, CR_MCIEN);
    mci_set(MCI_ARGR, cmd->argument);
    mci_set(MCI_CMDR, (uint32_t)CMD_TABLE.value[cmd->index]);
    if (has_blocks(cmd) && cmd->direction == MCI_WRITE)
        mci_set(MCI_PTCR, PTCR_TX_ON);
    mci_set(MCI_IER, mask);
    return 0;
}

static void finish() {
    mci_host_record.done = 1;
    mci_set(MCI_IDR, mci_reg(MCI_IMR));
}

// CMD12 after a multiple-block transfer, into the same block and response buffer; the data
// command's status is kept.
static void auto_stop(mci_command *cmd) {
    uint8_t status = cmd->status, index = (uint8_t)cmd->index;
    uint32_t *response = cmd->response;
    mci_set(MCI_PTCR, PTCR_RX_OFF | PTCR_TX_OFF);
    mci_set(MCI_IDR, mci_reg(MCI_IMR));
    *cmd = mci_command{};
    cmd->index = CMD_STOP;
    cmd->response_type = MCI_R1B;
    cmd->response = response;
    mci_start(cmd);
    mci_host_record.done = 0;
    mci_host_record.stopped = index;
    cmd->status = status;
}

// The status of the error bits of one interrupt (never MCI_DONE).
static uint8_t error_status(uint32_t errors) {
    if (errors & SR_RTOE)
        return MCI_RESPONSE_TIMEOUT;
    if (errors & SR_DTOE)
        return MCI_DATA_TIMEOUT;
    if (errors & (SR_RCRCE | SR_DCRCE))
        return MCI_CRC_ERROR;
    return MCI_CONTROLLER_ERROR;
}

static void on_error(mci_command *cmd, uint32_t errors) {
    cmd->status = error_status(errors);
    if (errors & (SR_OVRE | SR_UNRE | SR_DCRCE))
        mci_set(MCI_PTCR, PTCR_RX_OFF | PTCR_TX_OFF);
    if (errors & ~(SR_RCRCE | SR_DCRCE))
        cmd->response = nullptr;  // nothing worth copying
    finish();
    if ((errors & SR_DCRCE) && (cmd->index == 18 || cmd->index == 25))
        auto_stop(cmd);
}

static void on_command_ready(mci_command *cmd) {
    mci_host &h = mci_host_record;
    mci_set(MCI_IDR, mci_reg(MCI_IMR));
    if (has_blocks(cmd) && cmd->direction == MCI_WRITE) {
        mci_set(MCI_IER, SR_ERRORS | SR_TXBUFE | (cmd->block_count >= 2 ? SR_BLKE : 0));
        mci_set(MCI_PTCR, PTCR_TX_ON);
    } else if (h.stopped == 25 && cmd->index == CMD_STOP) {
        mci_set(MCI_IER, SR_NOTBUSY);
    } else {
        finish();
    }
}

uint32_t mci_service(cyg_vector_t vector, cyg_addrword_t) {
    cyg_interrupt_mask(vector);
    mci_command *cmd = mci_host_record.current;
    uint32_t pending = mci_reg(MCI_SR) & mci_reg(MCI_IMR);
    if (!cmd) {
        mci_set(MCI_IDR, pending);
    } else if (pending & SR_ERRORS) {
        on_error(cmd, pending & SR_ERRORS);
    } else {
        if (pending & SR_CMDRDY)
            on_command_ready(cmd);
        if (pending & SR_ENDRX) {
            mci_set(MCI_IDR, SR_ENDRX);
            mci_set(MCI_IER, SR_RXBUFF);
        }
        if (pending & SR_RXBUFF) {
            mci_set(MCI_PTCR, PTCR_RX_OFF);
            mci_set(MCI_IDR, SR_RXBUFF | SR_ENDRX);
            if (cmd->block_count < 2)
                finish();
            else
                auto_stop(cmd);
        }
        if (pending & SR_TXBUFE) {
            mci_set(MCI_PTCR, PTCR_TX_OFF);
            mci_set(MCI_IDR, SR_TXBUFE);
            mci_set(MCI_IER, cmd->block_count < 2 ? SR_NOTBUSY : SR_BLKE);
        }
        if (pending & SR_BLKE) {
            mci_set(MCI_IDR, SR_BLKE);
            auto_stop(cmd);
        }
        if (pending & SR_NOTBUSY) {
            mci_set(MCI_IDR, SR_NOTBUSY);
            if (cmd->index == 24 || mci_host_record.stopped == 25)
                finish();
        }
    }
    cyg_interrupt_acknowledge(vector);
    return DEV_ISR_DONE;
}

void mci_deferred(cyg_vector_t vector, cyg_uint32, cyg_addrword_t) {
    mci_host &h = mci_host_record;
    if (h.done && h.current) {
        mci_command *cmd = h.current;
        int words = cmd->response_type == MCI_R2 ? 4
                    : cmd->response_type == MCI_R_NONE || cmd->response_type == 5 ? 0 : 1;
        for (int i = 0; cmd->response && i < words; i++)
            cmd->response[i] = mci_reg(MCI_RSPR);
        h.done = 0;
        kernel_sem_post(&h.done_sem);
    }
    cyg_interrupt_unmask(vector);
}

}  // namespace korvex
