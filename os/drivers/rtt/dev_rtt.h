// dev_rtt.h - rtt0, the calendar clock, and the clock the kernel keeps its time in.
//
// rtt0 counts seconds since 1970 as the real-time timer's value plus an offset word in
// backup register 0, in unsigned 32-bit arithmetic; both live in the battery-backed domain,
// so the time goes on across restarts and power-off. The load never restarts the timer; only
// a write moves the time, by changing the offset. Transfers are exactly 4 bytes: one u32 in
// the processor's byte order.
//
// dev_clock_ops is what the device layer installs as kernel_clock_device: it stores and loads
// the time through the first real-time-clock device that opens, "/dev/rtc0", "/dev/rtc1" (a
// device offering the rtc_extra table), else "/dev/rtt0".
#pragma once
#include <cstdint>
#include "drivers/device.h"
#include "kernel/ktime.h"

namespace korvex {

extern const device_desc dev_rtt0_desc;
extern const clock_device_ops dev_clock_ops;

// The record a real-time-clock device exchanges: 6 bytes read, 8 written (the last two 0).
struct rtc_time {
    uint8_t sec, min, hour, mday, mon, year;  // month 0-11, years since 1900
    uint8_t zero[2];
};
static_assert(sizeof(rtc_time) == 8, "six fields and two zero bytes");

// The extra-operation table of a real-time-clock device (device_desc.extra): entry 0 sets the
// time (entry, record, 8), entry 1 reads it (entry, record, 6). Each answers 0 or more, or -1.
typedef int rtc_extra_op(int16_t e, rtc_time *t, int32_t length);
struct rtc_extra {
    rtc_extra_op *set;
    rtc_extra_op *get;
};

}  // namespace korvex
