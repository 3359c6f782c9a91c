// ktime.h - the kernel's wall clock: a base plus the 1 ms tick count.
//
// kernel_boot_time is the wall-clock time of tick 0; reading adds the uptime, setting moves the
// base (and stores the new time in the clock device, when there is one). There is no clock
// thread. The uptime is the platform's 64-bit tick count, so the time stays right beyond the
// 24.8 days a signed 32-bit millisecond count would hold. Readers get normalised records
// (0 <= microseconds < 1000000). The zone is never set: local time is universal time.
#pragma once
#include <cstdint>
#include "kernel/sync.h"
#include "ulib/timelib.h"

namespace korvex {

struct kernel_time_base {
    int32_t tv_sec;
    int32_t tv_usec;  // may be negative or above 999999: what the last set computed
};
extern kernel_time_base kernel_boot_time;
extern timezone kernel_timezone;

// The clock device that keeps the time across power-off: it stores and reads seconds since
// 1970. Installed by the device layer at start-up; none means the time is kept only in RAM.
struct clock_device_ops {
    int (*store)(int32_t seconds);  // 0, or -1
    int (*load)(int32_t *seconds);  // 0, or -1
};
extern const clock_device_ops *kernel_clock_device;

// Fills what it is given with the current time and zone; 0.
int kernel_gettimeofday(timeval *tv, timezone *tz);
// Moves the base so the time reads tv now, then stores tv's seconds in the clock device.
// NULL tv changes nothing (0). 0, or -1 when there is no clock device or it fails; the
// running time is set either way. tz is not used.
int kernel_settimeofday(const timeval *tv, const timezone *tz);
// Sets the base from the clock device at start-up: 0, or -1 (no device: the base stays 0).
int kernel_clock_init();
// Milliseconds from now until the wall-clock time `when`, 0 when it is not in the future.
// The clock id is not looked at.
int64_t kernel_abstime_to_ms(int clock_id, const kernel_timespec *when);

}  // namespace korvex
