// flash_chip.cpp - the command sequences of the AMD command set and the wait for the chip.
//
// Commands are 16-bit writes with the command byte in both halves, at word offsets from the
// partition base (the chip decodes the unlock addresses 0x555 and 0x2AA by their low bits, so
// they work at any partition). After a program or erase command the chip answers reads with
// its status: DQ6 toggles while it works, DQ5 is set when it gave up, DQ2 toggles in an erase
// (and alone while an erase is suspended). Programming goes word by word, never through the
// chip's write buffer, so its abort status (DQ1) cannot occur. The wait polls without sleeping (each read is a bus
// access that lets the chip progress) and ends every failure with a reset, so the chip is back
// in read mode whatever happened; a time limit stands in for the chip's own, should it never
// answer at all.
#include "drivers/flash/dev_flash.h"
#include "bus.h"

namespace korvex {

constexpr uint16_t DQ2 = 0x04, DQ5 = 0x20, DQ6 = 0x40;
constexpr uint32_t UNLOCK1 = 0x555, UNLOCK2 = 0x2AA;
constexpr cyg_tick_count_t FLASH_WAIT_TICKS = 300000;  // 5 minutes: beyond any chip erase

static void cycle(const hde_partition *p, uint32_t word, uint16_t value) {
    hw_write16(p->base + 2 * word, value);
}

static uint16_t word_at(const hde_partition *p, uint32_t word) {
    return hw_read16(p->base + 2 * word);
}

static void unlock(const hde_partition *p) {
    cycle(p, UNLOCK1, 0xAAAA);
    cycle(p, UNLOCK2, 0x5555);
}

static void reset(const hde_partition *p) { cycle(p, 0, 0xF0F0); }

void flash_unlock_bypass(const hde_partition *p) {
    unlock(p);
    cycle(p, UNLOCK1, 0x2020);
}

void flash_leave_bypass(const hde_partition *p) {
    cycle(p, 0, 0x9090);
    cycle(p, 0, 0x0000);
}

// Two reads of the word: busy while DQ6 toggles, the chip's own time-out when DQ5 stays set
// with it, an erase suspended when only DQ2 toggles, else done.
static flash_status poll(const hde_partition *p, uint32_t word) {
    uint16_t a = word_at(p, word), b = word_at(p, word);
    if ((a ^ b) & DQ6) {
        if (!(b & DQ5))
            return flash_status::busy;
        a = word_at(p, word);
        b = word_at(p, word);
        return ((a ^ b) & DQ6) && (b & DQ5) ? flash_status::timed_out : flash_status::busy;
    }
    a = word_at(p, word);
    b = word_at(p, word);
    return (a ^ b) & DQ2 ? flash_status::erase_suspended : flash_status::done;
}

// Waits for the operation at `word` to end; `expected` is what the word must then hold.
static flash_status wait(const hde_partition *p, uint32_t word, uint16_t expected) {
    cyg_tick_count_t limit = cyg_current_time() + FLASH_WAIT_TICKS;
    flash_status s;
    do
        s = poll(p, word);
    while (s == flash_status::busy && cyg_current_time() < limit);
    uint16_t v = word_at(p, word);
    if (s == flash_status::done)
        return v == expected ? flash_status::done : flash_status::mismatch;
    reset(p);
    return s;
}

flash_status flash_program(const hde_partition *p, uint32_t word, uint16_t value) {
    cycle(p, UNLOCK1, 0xA0A0);
    cycle(p, word, value);
    return wait(p, word, value);
}

flash_status flash_erase_sector(const hde_partition *p, uint32_t offset) {
    unlock(p);
    cycle(p, UNLOCK1, 0x8080);
    unlock(p);
    cycle(p, offset / 2, 0x3030);
    return wait(p, offset / 2, 0xFFFF);
}

flash_status flash_erase_chip(const hde_partition *p) {
    unlock(p);
    cycle(p, UNLOCK1, 0x8080);
    unlock(p);
    cycle(p, UNLOCK1, 0x1010);
    flash_status s = wait(p, 0, 0xFFFF);
    if (s != flash_status::done)
        reset(p);
    return s;
}

}  // namespace korvex
