// io_stats.cpp - the device statistics records and the timer that times them.
//
// The rates keep a true maximum and minimum: the first timed transfer of a record sets both,
// later ones raise the maximum or lower the minimum. (Collapsing both onto a rate that lies
// between them would lose the extremes the record is there to show.)
#include <cstring>
#include "drivers/device.h"
#include "bus.h"
#include "kernel/object.h"
#include "ulib/io_stats.h"

namespace korvex {

io_stats_record *io_stats;

// Timer/counter 1 and the registers of its start.
constexpr uint32_t PMC_PCER = 0xFFFFFC10, PID_TC1_BIT = 1u << 18;
constexpr uint32_t TC_BMR = 0xFFFA00C4, TC1_CCR = 0xFFFA0040, TC1_CMR = 0xFFFA0044,
                   TC1_RC = 0xFFFA005C;
constexpr uint32_t TC_CLKDIS = 2, TC_CLKEN = 1, TC_CLKEN_SWTRG = 5;
constexpr uint32_t TC_CMR_SLOW_RC_TRIGGER = 0x4004;  // TIMER_CLOCK5, trigger on RC compare

int io_stats_init() {
    io_stats = (io_stats_record *)kernel_calloc(DEVICE_COUNT, sizeof(io_stats_record));
    hw_write32(PMC_PCER, PID_TC1_BIT);
    hw_write32(TC_BMR, 1);
    hw_write32(TC1_CCR, TC_CLKDIS);
    hw_write32(TC1_CMR, TC_CMR_SLOW_RC_TRIGGER);
    hw_write32(TC1_RC, 0xFFFF);
    hw_write32(TC1_CCR, TC_CLKEN);
    hw_write32(TC1_CCR, TC_CLKEN_SWTRG);
    return io_stats ? 0 : -1;
}

uint16_t io_timer_now() { return (uint16_t)hw_read32(TC1_CV); }

uint16_t io_elapsed(uint16_t stamp, uint16_t now) {
    return now > stamp ? (uint16_t)(now - stamp) : (uint16_t)(now - stamp - 1);
}

static io_stats_record *record_of(int32_t device) {
    return io_stats && device >= 0 && device < DEVICE_COUNT ? &io_stats[device] : nullptr;
}

void io_stats_account(int32_t device, const device_desc *d, int op, int32_t n, uint16_t e) {
    io_stats_record *r = record_of(device);
    if (!r)
        return;
    float seconds = (float)(e * IO_SECONDS_PER_COUNT);
    float rate = 0;
    if (seconds != 0) {
        rate = (float)n / seconds;
        bool first = r->maximum[op] == 0 && r->minimum[op] == 0;
        if (first || r->maximum[op] < rate)
            r->maximum[op] = rate;
        if (first || r->minimum[op] > rate)
            r->minimum[op] = rate;
    }
    r->count[op]++;
    r->size[op] = (uint16_t)n;
    r->duration[op] = e;
    r->average[op] = (r->average[op] + rate) / 2;
    r->name = d ? d->name : nullptr;
}

void io_stats_account_failed(int32_t device, const device_desc *d, int op) {
    io_stats_record *r = record_of(device);
    if (!r)
        return;
    r->count[op]++;
    r->size[op] = 0;
    r->duration[op] = 0;
    r->average[op] = r->average[op] / 2;
    r->name = d ? d->name : nullptr;
}

}  // namespace korvex
