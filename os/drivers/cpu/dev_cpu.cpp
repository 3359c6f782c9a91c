// dev_cpu.cpp - cpu: watchdog requests and the boot mailbox, each a few register stores.
//
// Nothing is locked: every request is one or two stores, and the mailbox marker is written
// before the value, as the loader expects; the driver never clears the marker.
#include "drivers/cpu/dev_cpu.h"
#include "bus.h"

namespace korvex {

constexpr uint32_t AIC_DCR = 0xFFFFF138;
constexpr uint32_t WDT_CR = 0xFFFFFD40, WDT_MR = 0xFFFFFD44;
constexpr uint32_t WDT_RESTART = 0xA5000001;  // key 0xA5, restart bit
constexpr uint32_t WDT_DISABLED = 0x8000;

// The interrupt controller's debug control off: no protect mode, no general mask.
static int cpu_load(int) {
    hw_write32(AIC_DCR, 0);
    return 0;
}

static int cpu_open(int16_t e, uint32_t) {
    if (open_file *f = vfs_entry(e))
        f->position = 0;
    return 0;
}

static int cpu_close(int16_t) { return 0; }
static int cpu_never_ready(int16_t, open_file *) { return -1; }
static int32_t cpu_read(int16_t, void *, int32_t) { return -1; }
static int32_t cpu_write(int16_t, const void *, int32_t) { return -1; }

// whence 0 sets, 1 moves forward, 2 moves back by the offset; any other leaves the position.
// Returns the position, or -1 for an entry that does not exist.
static int32_t cpu_seek(int16_t e, int32_t offset, int whence) {
    open_file *f = vfs_entry(e);
    if (!f)
        return -1;
    uint32_t pos = f->position;
    if (whence == 0)
        pos = (uint32_t)offset;
    else if (whence == 1)
        pos += (uint32_t)offset;
    else if (whence == 2)
        pos -= (uint32_t)offset;
    f->position = pos;
    return (int32_t)pos;
}

static int cpu_ioctl(int16_t, uint32_t request, intptr_t *args) {
    switch (request) {
    case CPU_SET_BOOT:
        hw_write32(CPU_MAILBOX, CPU_MAILBOX_MARKER);
        hw_write32(CPU_MAILBOX + 4, (uint32_t)args[0]);
        return 0;
    case CPU_WDT_KICK:
        hw_write32(WDT_CR, WDT_RESTART);
        return 0;
    case CPU_WDT_ON:
        hw_write32(WDT_MR, cpu_wdt_mode((uint32_t)args[0]));
        return 0;
    case CPU_WDT_OFF:
        hw_write32(WDT_MR, WDT_DISABLED);
        hw_write32(WDT_CR, WDT_RESTART);
        return 0;
    default:
        return -1;
    }
}

constexpr device_desc dev_cpu_desc = [] {
    device_desc d{};
    d.name = "cpu\0";
    d.kind = NODE_BLOCK;
    d.load = cpu_load;
    d.open = cpu_open;
    d.close = cpu_close;
    d.read_ready = cpu_never_ready;
    d.write_ready = cpu_never_ready;
    d.read = cpu_read;
    d.write = cpu_write;
    d.seek = cpu_seek;
    d.ioctl = cpu_ioctl;
    return d;
}();

}  // namespace korvex
