// tty_tx.cpp - a USART port's transmission: a write copies up to 2047 bytes into the port's
// transmit buffer and puts the first byte into THR; every further byte goes out from an
// interrupt, the USART's own TXRDY (ttys0) or the co-processor's pacing line (ttys1, ttys2),
// each after the previous one has left the shift register. After the last byte the writer is
// woken through the deferred routine of that interrupt.
#include <cstring>
#include "bus.h"
#include "drivers/tty/tty_port.h"
#include "kernel/sync.h"

namespace korvex {

// Status polls a wait may take: one frame at the slowest rate (50 bit/s, 200 ms) costs about
// 200 000 register reads.
constexpr int TTY_STATUS_POLLS = 250000;

bool tty_wait_status(const tty_port *p, uint32_t bit) {
    for (int i = 0; i < TTY_STATUS_POLLS; i++)
        if (hw_read32(p->base + US_CSR) & bit)
            return true;
    return false;
}

int32_t tty_write(int16_t e, const void *data, int32_t count) {
    tty_port *p = tty_port_of_entry(e);
    if (!p || count < 0 || !data)
        return -1;
    if (count == 0)
        return 0;
    if (kernel_mutex_lock(&p->mutex) < 0)
        return -1;
    if (count > TTY_WRITE_MAX)
        count = TTY_WRITE_MAX;
    memcpy(p->tx, data, (size_t)count);
    tty_wait_status(p, US_TXRDY);
    p->tx_pos = 0;
    p->tx_len = (uint32_t)count;
    cyg_interrupt_disable();
    p->busy = 1;
    hw_write32(p->base + US_THR, p->tx[0]);
    if (!p->paced)
        hw_write32(p->base + US_IER, US_TXRDY);
    cyg_interrupt_enable();
    kernel_mutex_unlock(&p->mutex);
    return count;
}

void tty_transmit_next(tty_port *p) {
    if (p->tx_pos < 0)
        return;  // idle
    if ((uint32_t)p->tx_pos < p->tx_len)
        p->tx_pos++;
    if ((uint32_t)p->tx_pos < p->tx_len) {
        tty_wait_status(p, US_TXEMPTY);
        hw_write32(p->base + US_THR, p->tx[p->tx_pos]);
        if (!p->paced)
            hw_write32(p->base + US_IER, US_TXRDY);
    } else if (p->busy && p->writing >= 0) {  // the last byte has gone: once per write
        tty_wait_status(p, US_TXEMPTY);
        p->wake_writer = 1;
        hw_write32(p->base + US_IDR, US_TXRDY);
        p->busy = 0;
    }
}

}  // namespace korvex
