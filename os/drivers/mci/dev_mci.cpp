// dev_mci.cpp - the mci device: load, the two sides of its entry, and the control requests.
//
// The load sets the pins, the clock and the controller up and starts the host record afresh
// (the kernel loads it once per power-on). The interrupt object is made at the first open
// that has both sides, and stays. MCI_COMMAND takes one command from the card device (which
// calls it only under its own mutex or during its link) and waits for the deferred routine's
// post until the deadline. Before the command starts, with interrupts disabled, the
// controller's interrupt sources are cleared, the done flag reset and any stale post of an
// earlier command that timed out taken back, so that a late completion never ends this wait.
#include "drivers/mci/mci_internal.h"
#include "bus.h"
#include "kernel/ktime.h"
#include "kernel/sync.h"

namespace korvex {

constexpr uint32_t PIOA = 0xFFFFF400;
constexpr uint32_t PIO_PDR = 0x04, PIO_IDR = 0x44, PIO_PUDR = 0x60, PIO_PUER = 0x64,
                   PIO_BSR = 0x74;
constexpr uint32_t MCI_LINES = 0x77, MCI_CMD_LINE = 0x02;  // PA0-PA2, PA4-PA6; PA1 the command
constexpr uint32_t PMC_PCER = 0xFFFFFC10, PID_MCI_BIT = 1u << 9;
constexpr uint32_t MASTER_CLOCK_HZ = 86769230;
constexpr uint32_t IDENT_CLOCK_HZ = 800000;  // divided by two: about 400 kHz
constexpr uint32_t DATA_CLOCK_HZ = 15000000;
constexpr uint32_t CR_ON = 0x01, CR_OFF = 0x0A, CR_RESET = 0x80;
constexpr uint32_t MR_POWER_SAVE_DIV = 0x700;
constexpr uint32_t SDCR_SLOT_A_4BIT = 0x80;
constexpr uint32_t DTOR_LONGEST = 0x7F;
constexpr int32_t WAIT_US_PER_BLOCK = 300000;

static int mci_load(int) {
    hw_write32(PIOA + PIO_IDR, MCI_LINES);
    hw_write32(PIOA + PIO_BSR, MCI_LINES);
    hw_write32(PIOA + PIO_PDR, MCI_LINES);
    hw_write32(PIOA + PIO_PUDR, MCI_LINES & ~MCI_CMD_LINE);
    hw_write32(PIOA + PIO_PUER, MCI_CMD_LINE);
    hw_write32(PMC_PCER, PID_MCI_BIT);
    mci_host &h = mci_host_record;
    h = mci_host{};
    h.base = MCI_BASE;
    h.vector = MCI_VECTOR;
    h.priority = MCI_PRIORITY;
    h.write_side = h.read_side = -1;
    kernel_sem_init(&h.done_sem, 0, 0);
    mci_set(MCI_CR, CR_RESET);
    mci_set(MCI_CR, CR_OFF);
    mci_set(MCI_IDR, 0xFFFFFFFF);
    mci_set(MCI_DTOR, DTOR_LONGEST);
    mci_set(MCI_MR, (MASTER_CLOCK_HZ / IDENT_CLOCK_HZ - 1) | MR_POWER_SAVE_DIV);
    mci_set(MCI_SDCR, SDCR_SLOT_A_4BIT);
    mci_set(MCI_CR, CR_ON);
    return 0;
}

static int mci_open(int16_t e, uint32_t flags) {
    open_file *f = vfs_entry(e);
    mci_host &h = mci_host_record;
    if (!f || f->driver_word)
        return -1;
    if (flags & OPEN_WRITE)
        h.write_side = e;
    if (flags & OPEN_READ)
        h.read_side = e;
    if (h.write_side < 0 || h.read_side < 0)
        return 0;
    f->driver_word = (uintptr_t)&h;
    kernel_sem_init(&h.done_sem, 0, 0);
    h.done = 0;
    if (!h.irq_made) {
        cyg_interrupt_configure(h.vector, true, true);  // level: the line is SR AND IMR
        dev_interrupt_setup(&h.irq, h.vector, h.priority, (cyg_addrword_t)&h, mci_service,
                            mci_deferred, false);
        h.irq_made = true;
    }
    return 0;
}

static int mci_close(int16_t e) {
    open_file *f = vfs_entry(e);
    mci_host &h = mci_host_record;
    if (!f)
        return 0;
    if ((f->flags & OPEN_READ) && f->readers == 0 && h.read_side == e)
        h.read_side = -1;
    if ((f->flags & OPEN_WRITE) && f->writers == 0 && h.write_side == e)
        h.write_side = -1;
    if (h.read_side < 0 && h.write_side < 0) {
        mci_set(MCI_CR, CR_OFF);
        mci_set(MCI_IDR, 0xFFFFFFFF);
        f->driver_word = 0;
    }
    return 0;
}

static int32_t mci_read(int16_t, void *, int32_t) { return 0; }
static int32_t mci_write(int16_t, const void *, int32_t count) { return count; }
static int32_t mci_seek(int16_t, int32_t, int) { return -1; }

static int mci_command_run(mci_command *cmd) {
    mci_host &h = mci_host_record;
    if (!cmd)
        return -1;
    cyg_interrupt_disable();
    mci_set(MCI_IDR, 0xFFFFFFFF);
    h.current = cmd;
    h.stopped = 0;
    h.done = 0;
    while (cyg_semaphore_trywait(&h.done_sem)) {
    }
    int started = mci_start(cmd);
    cyg_interrupt_enable();
    if (started < 0)
        return -1;
    timeval now;
    kernel_gettimeofday(&now, nullptr);
    int64_t us = (int64_t)now.tv_usec + (int64_t)WAIT_US_PER_BLOCK *
                                            (cmd->block_count ? cmd->block_count : 1);
    kernel_timespec deadline = {(int32_t)(now.tv_sec + us / 1000000),
                                (int32_t)(us % 1000000 * 1000)};
    if (kernel_sem_timedwait(&h.done_sem, SEM_TIME_ABSOLUTE, &deadline) == 0)
        return 0;
    cyg_interrupt_disable();  // a late completion of this command finds nothing to end
    mci_set(MCI_IDR, 0xFFFFFFFF);
    h.current = nullptr;
    cyg_interrupt_enable();
    return -1;
}

// MCK / (2 x (CLKDIV + 1)) at most 15 MHz: CLKDIV 2 for the 86.77 MHz master clock.
static void mci_set_clock() {
    uint32_t d = (DATA_CLOCK_HZ + MASTER_CLOCK_HZ) / (2 * DATA_CLOCK_HZ);
    if (d)
        d--;
    mci_set(MCI_MR, (mci_reg(MCI_MR) & ~0xFFu) | d);
}

static int mci_ioctl(int16_t, uint32_t request, intptr_t *args) {
    switch (request) {
    case MCI_COMMAND: return mci_command_run(args ? (mci_command *)args[0] : nullptr);
    case MCI_GET_HOST: return 0;
    case MCI_SET_CLOCK: mci_set_clock(); return 0;
    default: return -1;
    }
}

constexpr device_desc dev_mci_desc = [] {
    device_desc d{};
    d.name = "mci\0";
    d.kind = NODE_BLOCK;
    d.load = mci_load;
    d.open = mci_open;
    d.close = mci_close;
    d.read = mci_read;
    d.write = mci_write;
    d.seek = mci_seek;
    d.ioctl = mci_ioctl;
    return d;
}();

}  // namespace korvex
