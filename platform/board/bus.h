// bus.h - the register bus: drivers reach peripheral registers only through these calls, at
// the controller's real addresses. Each access is a preemption point and costs 1 us of virtual
// time, so a driver that polls a status bit always sees its model progress; in real time it
// costs what it takes on the part (0.1 us), since there a poll follows the wall clock.
//
// Models attach a window {base, size} with read and write operations. An access that no model
// claims is a programming error: it is reported on stderr and, unless bus_set_strict(false),
// ends the program, so tests notice it.
#pragma once
#include <cstdint>

struct bus_model {
    const char *name;
    uint32_t base;  // first address of the window
    uint32_t size;  // bytes
    // width is 1, 2 or 4; off is relative to base
    uint32_t (*read)(uint32_t off, int width);
    void (*write)(uint32_t off, uint32_t value, int width);
    // What a driver polls here changes only at the model's own timer events (or by host I/O),
    // so in real time a poll may sleep until the next one; a model whose registers follow the
    // clock as they are read (a counter) leaves it false.
    bool changes_at_timers = false;
};

constexpr int BUS_MODELS_MAX = 48;

// Attaches a model; returns 0, or -1 when its window overlaps another or the table is full.
int bus_attach(const bus_model *m);
void bus_detach_all();  // between tests
void bus_set_strict(bool on);
// For models: an access inside a model's window that the model does not implement (unknown
// offset, unsupported width, a register not modelled). Reported like an unclaimed address:
// on stderr, and the program ends unless bus_set_strict(false).
void bus_bad_access(const char *model, const char *what, uint32_t off, int width);

uint32_t hw_read32(uint32_t addr);
uint16_t hw_read16(uint32_t addr);
uint8_t hw_read8(uint32_t addr);
void hw_write32(uint32_t addr, uint32_t value);
void hw_write16(uint32_t addr, uint16_t value);
void hw_write8(uint32_t addr, uint8_t value);
