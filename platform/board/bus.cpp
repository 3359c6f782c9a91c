// bus.cpp - address decoding of the register bus.
//
// The table is small and fixed; a linear search is cheaper than anything cleverer at this size.
// Runs on the CPU thread only.
#include "bus.h"
#include <cstdio>
#include <cstdlib>
#include "rtos.h"

static const bus_model *s_models[BUS_MODELS_MAX];
static int s_count;
static bool s_strict = true;
constexpr uint32_t ACCESS_COST_NS = 1000;
// The last access, to tell a poll (the register read just before, read again: cpu_poll_again).
static uint32_t s_last_read;
static bool s_last_was_read;

int bus_attach(const bus_model *m) {
    if (s_count == BUS_MODELS_MAX)
        return -1;
    uint64_t lo = m->base, hi = (uint64_t)m->base + m->size;
    for (int i = 0; i < s_count; i++) {
        uint64_t l2 = s_models[i]->base, h2 = (uint64_t)s_models[i]->base + s_models[i]->size;
        if (lo < h2 && l2 < hi)
            return -1;
    }
    s_models[s_count++] = m;
    return 0;
}

void bus_detach_all() {
    s_count = 0;
    s_last_was_read = false;
}

void bus_set_strict(bool on) { s_strict = on; }

static const bus_model *decode(uint32_t addr) {
    for (int i = 0; i < s_count; i++)
        if (addr - s_models[i]->base < s_models[i]->size)
            return s_models[i];
    return nullptr;
}

static void unclaimed(const char *what, uint32_t addr) {
    fprintf(stderr, "bus: %s of unclaimed address 0x%08x\n", what, addr);
    if (s_strict)
        abort();
}

void bus_bad_access(const char *model, const char *what, uint32_t off, int width) {
    fprintf(stderr, "bus: %s: %s (offset 0x%03x, %d-byte access)\n", model, what, off, width);
    if (s_strict)
        abort();
}

static uint32_t bus_read(uint32_t addr, int width) {
    if (s_last_was_read && addr == s_last_read)
        cpu_poll_again(ACCESS_COST_NS);
    else
        cpu_poll(ACCESS_COST_NS);
    s_last_read = addr;
    s_last_was_read = true;
    const bus_model *m = decode(addr);
    if (!m || !m->read) {
        unclaimed("read", addr);
        return 0;
    }
    return m->read(addr - m->base, width);
}

static void bus_write(uint32_t addr, uint32_t value, int width) {
    s_last_was_read = false;
    cpu_poll(ACCESS_COST_NS);
    const bus_model *m = decode(addr);
    if (!m || !m->write) {
        unclaimed("write", addr);
        return;
    }
    m->write(addr - m->base, value, width);
}

uint32_t hw_read32(uint32_t addr) { return bus_read(addr, 4); }
uint16_t hw_read16(uint32_t addr) { return (uint16_t)bus_read(addr, 2); }
uint8_t hw_read8(uint32_t addr) { return (uint8_t)bus_read(addr, 1); }
void hw_write32(uint32_t addr, uint32_t value) { bus_write(addr, value, 4); }
void hw_write16(uint32_t addr, uint16_t value) { bus_write(addr, value, 2); }
void hw_write8(uint32_t addr, uint8_t value) { bus_write(addr, value, 1); }
