// io_stats.h - per-device transfer statistics, timed by timer/counter 1.
//
// One record per device_table index: operation counts, last sizes and durations, and average,
// maximum and minimum rates of reads (element 1) and writes (element 2). The direct device
// path accounts every driver read and write; the block drivers account their own transfers
// with the same rule. /dev/proc hands the records out whole, so their layout is a format.
//
// Timer/counter 1 counts the 32768 Hz slow clock from 0 to 0xFFFF and wraps; one count is
// taken as 31.25 us. The records are updated without a lock: two tasks may interleave.
#pragma once
#include <cstddef>
#include <cstdint>

namespace korvex {

struct device_desc;

struct io_stats_record {
    uint16_t duration[4];  // last duration in timer counts
    uint32_t count[4];     // operations
    uint16_t size[4];      // low 16 bits of the last result
    float average[4];      // bytes per second
    float maximum[4];
    float minimum[4];
    const char *name;      // name of the device last accounted here
};
static_assert(sizeof(io_stats_record) == 84 && offsetof(io_stats_record, count) == 8 &&
                  offsetof(io_stats_record, size) == 24 && offsetof(io_stats_record, average) == 32 &&
                  offsetof(io_stats_record, maximum) == 48 && offsetof(io_stats_record, minimum) == 64 &&
                  offsetof(io_stats_record, name) == 80,
              "the /dev/proc record");

constexpr int IO_READ = 1;
constexpr int IO_WRITE = 2;
constexpr uint32_t TC1_CV = 0xFFFA0050;
constexpr double IO_SECONDS_PER_COUNT = 3.125e-5;

// The records, one per device_table index, from the kernel heap; null before io_stats_init.
extern io_stats_record *io_stats;

// Start-up: allocates and clears the records and starts timer/counter 1 as a free-running
// slow-clock counter. 0, or -1 when the heap has no room (then nothing is accounted).
int io_stats_init();

// The 16-bit timer value; the count from stamp to now, wrapping (equal values give 65535).
uint16_t io_timer_now();
uint16_t io_elapsed(uint16_t stamp, uint16_t now);

// Accounts one transfer of device record `device` (nothing outside 0..30): result n, elapsed
// timer counts e. A failed write of a blocking character device is accounted with rate,
// size and duration 0 (io_stats_account_failed).
void io_stats_account(int32_t device, const device_desc *d, int op, int32_t n, uint16_t e);
void io_stats_account_failed(int32_t device, const device_desc *d, int op);

}  // namespace korvex
