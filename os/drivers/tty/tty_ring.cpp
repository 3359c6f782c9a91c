// tty_ring.cpp - a USART port's receive ring: 64 segments of 2048 bytes that the PDC fills one
// after the other, each closed when full (ENDRX) or after 800 bit periods of silence
// (TIMEOUT), and the reader that empties them.
//
// The service routine closes segments (tty_segment_end); the reader (tty_read, under the port
// mutex) takes bytes from the read segment on and never touches the fill segment while the
// ring has room. When closing a segment leaves no empty one, the ring is full: the receiver is
// disabled and the transfer stays stopped. The segment interrupts (ENDRX, TIMEOUT) are then
// disabled too: ENDRX stays set while the count is 0, and serving it again would close the
// segment the reader is working on. The read that empties the ring restarts reception at the
// fill segment and enables them again. The received and consumed totals wrap at 2^32, not at
// the ring's size: a full ring then still differs from an empty one.
#include <algorithm>
#include <cstring>
#include "bus.h"
#include "drivers/tty/tty_port.h"
#include "kernel/sync.h"

namespace korvex {

static uint32_t reg(const tty_port *p, uint32_t off) { return hw_read32(p->base + off); }
static void set_reg(const tty_port *p, uint32_t off, uint32_t v) { hw_write32(p->base + off, v); }

int tty_ring_is_empty(const tty_port *p) { return p->received == p->consumed; }

// Points the PDC at the fill segment's start for a full segment.
static void tty_receive_into_fill(tty_port *p) {
    set_reg(p, US_RPR, (uint32_t)(uintptr_t)p->ring[p->fill]);
    set_reg(p, US_RCR, TTY_SEGMENT_SIZE);
}

// A ring stopped full takes bytes again: receiver on, segment interrupts back.
static void tty_receive_restart(tty_port *p) {
    if (!p->overflow)
        return;
    set_reg(p, US_CR, US_CR_RXEN);
    p->overflow = 0;
    if (tty_is_reading(p))
        set_reg(p, US_IER, US_SEGMENT_IRQS);
}

void tty_receive_reset(tty_port *p) {
    for (int i = 0; i < TTY_SEGMENTS; i++)
        p->segment[i] = {0, p->ring[i]};
    p->fill = p->read = 0;
    reg(p, US_RHR);  // a byte left from before is discarded, not taken by the PDC
    set_reg(p, US_RTOR, US_TIMEOUT_BITS);
    set_reg(p, US_CR, US_CR_STTTO);
    tty_receive_into_fill(p);
    set_reg(p, US_PTCR, 1);
    tty_receive_restart(p);
}

// From the service routine: the fill segment is full or the line went quiet.
void tty_segment_end(tty_port *p) {
    set_reg(p, US_CR, US_CR_STTTO);
    set_reg(p, US_RCR, 0);
    uint32_t closed = p->fill;
    uint32_t n = reg(p, US_RPR) - (uint32_t)(uintptr_t)p->segment[closed].next;
    if (n == 0 || n > TTY_SEGMENT_SIZE) {  // silence with nothing received: go on as before
        tty_receive_into_fill(p);
        p->countdown = p->settings.c_cc[TTY_VTIME];
        return;
    }
    p->fill = (closed + 1) % TTY_SEGMENTS;
    if (p->fill == p->read) {
        p->overflow = 1;
        set_reg(p, US_CR, US_CR_RXDIS);
        set_reg(p, US_IDR, US_SEGMENT_IRQS);
    } else {
        tty_receive_into_fill(p);
    }
    p->countdown = p->settings.c_cc[TTY_VTIME];
    p->segment[closed].unread = (uint16_t)n;
    if (p->reading >= 0 && tty_ring_is_empty(p))
        p->wake_reader = 1;
    p->received += n;
}

int32_t tty_read(int16_t e, void *buf, int32_t count) {
    tty_port *p = tty_port_of_entry(e);
    if (!p || count < 0 || !buf)
        return -1;
    if (kernel_mutex_lock(&p->mutex) < 0)
        return -1;
    cyg_interrupt_disable();
    uint32_t fill = p->fill;
    cyg_interrupt_enable();
    uint8_t *out = (uint8_t *)buf;
    int32_t got = 0;
    uint32_t r = p->read;
    while (got < count && p->segment[r].unread) {
        tty_segment &s = p->segment[r];
        uint32_t k = std::min<uint32_t>(s.unread, (uint32_t)(count - got));
        memcpy(out + got, s.next, k);
        s.unread = (uint16_t)(s.unread - k);
        s.next += k;
        got += (int32_t)k;
        if (!s.unread) {
            s.next = p->ring[r];
            r = (r + 1) % TTY_SEGMENTS;
            if (r == fill)
                break;
        }
    }
    cyg_interrupt_disable();
    p->consumed += (uint32_t)got;
    p->read = r;
    if (r == fill && !p->segment[r].unread && p->overflow) {  // emptied a full ring
        reg(p, US_RHR);  // a byte caught before the stop is stale: not into the ring
        tty_receive_into_fill(p);
        tty_receive_restart(p);
    }
    cyg_interrupt_enable();
    kernel_mutex_unlock(&p->mutex);
    return got;
}

}  // namespace korvex
