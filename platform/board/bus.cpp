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
// What an access costs the CPU's time. Virtual time: 1 us, a round figure that keeps every
// test's timing as it is. Real time: what the part takes, the bridge's access and the
// instructions around it (about eight master-clock cycles), since there the time follows the
// wall clock and the access cost only spaces out what a busy driver does between two waits: at
// 1 us a service routine's eight accesses between one byte's end and the next byte's THR write
// left the console line idle for 8 us of every 87 at 115200 bit/s.
constexpr uint32_t ACCESS_COST_NS = 1000, ACCESS_COST_REALTIME_NS = 100;
// The last access, to tell a poll (the register read just before, read again, with the same
// value), and how many reads in a row found its value unchanged. A read again may be a single
// check (a service routine's loop that looks once more) or the drain of a changing register,
// which cost their access time as any read; a read that has found the value unchanged
// BUS_POLL_SPINS times is a driver waiting for the part (cpu_poll_again). On a model whose
// registers change only at its timers, such a poll may put the host thread to sleep until the
// part's next event. A poll that never sees a change (a driver's bounded wait that times out)
// sleeps only until BUS_POLL_WAITS_MAX reads found it unchanged; then it spins, so that its
// loop's count of reads lasts about as long as on the part.
constexpr uint32_t BUS_POLL_SPINS = 4, BUS_POLL_WAITS_MAX = 200;
static uint32_t s_last_read, s_last_value, s_unchanged;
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

static uint32_t bus_access_cost() {
    return cpu_is_realtime() ? ACCESS_COST_REALTIME_NS : ACCESS_COST_NS;
}

static uint32_t bus_read(uint32_t addr, int width) {
    bool again = s_last_was_read && addr == s_last_read;
    const bus_model *m = decode(addr);
    if (again && s_unchanged >= BUS_POLL_SPINS)
        cpu_poll_again(bus_access_cost(),
                       m && m->changes_at_timers && s_unchanged < BUS_POLL_WAITS_MAX);
    else
        cpu_poll(bus_access_cost());
    s_last_read = addr;
    s_last_was_read = true;
    if (!m || !m->read) {
        unclaimed("read", addr);
        return 0;
    }
    uint32_t v = m->read(addr - m->base, width);
    s_unchanged = again && v == s_last_value ? s_unchanged + 1 : 0;
    s_last_value = v;
    return v;
}

static void bus_write(uint32_t addr, uint32_t value, int width) {
    s_last_was_read = false;
    cpu_poll(bus_access_cost());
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
