// sram.cpp - the internal SRAM words of the boot mailbox (0x00327000: marker, boot value).
//
// The words are sram.bin, mapped shared: what the firmware leaves there is still there when
// the next image starts after a restart, as the SRAM keeps its contents through a processor
// reset. When the core supply goes off the contents are lost: the board clears them when it
// powers itself off, and korvex-sim clears them on every other way into "off" (and consumes
// them when it takes the mailbox at a power-on). Only the mailbox words are modelled; the rest
// of the SRAM is no business of the drivers, and an access there is an unclaimed address.
// Any access width works, naturally aligned, little-endian as the processor.
#include <cstring>
#include <sys/mman.h>
#include "board_internal.h"
#include "bus.h"

constexpr uint32_t SRAM_MAILBOX_BASE = 0x00327000;
constexpr uint32_t SRAM_MAILBOX_SIZE = (uint32_t)STATE_MAILBOX_SIZE;

static uint8_t *s_words;

static uint32_t sram_read(uint32_t off, int width) {
    if (off % (uint32_t)width) {
        bus_bad_access("sram", "unaligned access", off, width);
        return 0;
    }
    uint32_t v = 0;
    memcpy(&v, s_words + off, (size_t)width);
    return v;
}

static void sram_write(uint32_t off, uint32_t value, int width) {
    if (off % (uint32_t)width) {
        bus_bad_access("sram", "unaligned access", off, width);
        return;
    }
    memcpy(s_words + off, &value, (size_t)width);
}

static const bus_model s_sram = {"sram", SRAM_MAILBOX_BASE, SRAM_MAILBOX_SIZE, sram_read,
                                 sram_write};

void sram_power_loss() { memset(s_words, 0, SRAM_MAILBOX_SIZE); }

int sram_attach() {
    if (s_words)
        munmap(s_words, SRAM_MAILBOX_SIZE);
    s_words = (uint8_t *)state_map(STATE_MAILBOX, SRAM_MAILBOX_SIZE, 0, nullptr, true, nullptr);
    if (!s_words)
        return -1;
    return bus_attach(&s_sram);
}
