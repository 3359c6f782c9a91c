// ktime.cpp - the wall clock: base plus uptime, setting it, and deadlines in milliseconds.
#include "kernel/ktime.h"
#include "rtos.h"

namespace korvex {

kernel_time_base kernel_boot_time;
timezone kernel_timezone;
const clock_device_ops *kernel_clock_device;

// The current time as normalised seconds and microseconds.
static void time_now(int64_t *sec, int64_t *usec) {
    uint64_t ms = cyg_current_time();
    int64_t s = (int64_t)kernel_boot_time.tv_sec + (int64_t)(ms / 1000);
    // Adds the uptime to a base whose microseconds may lie outside 0..999999: base {100, 999500}
    // at tick 1500 gives 101 s and 1499500 us, which normalises to 102 s and 499500 us.
    int64_t us = (int64_t)kernel_boot_time.tv_usec + (int64_t)(ms % 1000) * 1000;
    s += us / 1000000;
    us %= 1000000;
    // A negative base microsecond count leaves a negative remainder: -300000 becomes 700000 with
    // one second borrowed.
    if (us < 0) {
        us += 1000000;
        s -= 1;
    }
    *sec = s;
    *usec = us;
}

int kernel_gettimeofday(timeval *tv, timezone *tz) {
    if (tv) {
        int64_t s, us;
        time_now(&s, &us);
        tv->tv_sec = (int32_t)s;
        tv->tv_usec = (int32_t)us;
    }
    if (tz)
        *tz = kernel_timezone;
    return 0;
}

int kernel_settimeofday(const timeval *tv, const timezone *) {
    if (!tv)
        return 0;
    uint64_t ms = cyg_current_time();
    // The base moves before the device is checked, so the running time is set even when there is
    // no device or its store fails.
    kernel_boot_time.tv_sec = tv->tv_sec - (int32_t)(ms / 1000);
    kernel_boot_time.tv_usec = tv->tv_usec - (int32_t)(ms % 1000) * 1000;
    if (!kernel_clock_device || !kernel_clock_device->store)
        return -1;
    return kernel_clock_device->store(tv->tv_sec) < 0 ? -1 : 0;
}

int kernel_clock_init() {
    int32_t seconds;
    if (!kernel_clock_device || !kernel_clock_device->load || kernel_clock_device->load(&seconds) < 0)
        return -1;
    kernel_boot_time.tv_sec = seconds;
    kernel_boot_time.tv_usec = 0;
    return 0;
}

int64_t kernel_abstime_to_ms(int, const kernel_timespec *when) {
    int64_t s, us;
    time_now(&s, &us);
    // when {10, 500000000} against a current 10 s 0 us is 500000000 ns, so 500 ms; any difference
    // below 1000000 ns truncates to 0.
    int64_t ns = ((int64_t)when->tv_sec - s) * 1000000000 + ((int64_t)when->tv_nsec - us * 1000);
    return ns > 0 ? ns / 1000000 : 0;
}

}  // namespace korvex
