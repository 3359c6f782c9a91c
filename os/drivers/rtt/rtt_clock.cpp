// rtt_clock.cpp - the kernel's clock device: where the time is stored when it is set and
// found at start-up.
//
// Each store or load opens the first clock device that opens, uses it and closes it again,
// through the kernel's open path (the caller is the kernel: the start-up or a handler under
// the kernel_lock). "/dev/rtc0" and "/dev/rtc1" come first and are used through their extra
// operations as broken-down time; no row of this system's table has those names, so the time
// goes to "/dev/rtt0" as a 4-byte count of seconds.
#include "drivers/rtt/dev_rtt.h"
#include "fs/vfs.h"
#include "ulib/timelib.h"

namespace korvex {

static const char *const RTC_PATHS[] = {"/dev/rtc0", "/dev/rtc1"};
constexpr int32_t RTC_SET_LENGTH = 8, RTC_GET_LENGTH = 6;

// The first "/dev/rtcN" that opens with `flags`, or -1.
static int16_t clock_rtc_open(uint32_t flags) {
    for (const char *path : RTC_PATHS) {
        int16_t e = vfs_open(path, flags, 0);
        if (e >= 0)
            return e;
    }
    return -1;
}

static const rtc_extra *clock_rtc_extra(int16_t e) {
    open_file *f = vfs_entry(e);
    return f && f->dev ? (const rtc_extra *)f->dev->extra : nullptr;
}

// 0, or -1 when no clock device opens or rtt0 refuses the write. An rtc device without an
// extra table is opened and closed and takes nothing.
static int clock_store(int32_t seconds) {
    int16_t e = clock_rtc_open(OPEN_WRITE);
    if (e >= 0) {
        tm t;
        time_to_tm(&t, &seconds, 0);
        rtc_time r = {(uint8_t)t.tm_sec,  (uint8_t)t.tm_min, (uint8_t)t.tm_hour,
                      (uint8_t)t.tm_mday, (uint8_t)t.tm_mon, (uint8_t)t.tm_year, {0, 0}};
        const rtc_extra *x = clock_rtc_extra(e);
        if (x && x->set)
            x->set(e, &r, RTC_SET_LENGTH);
        vfs_close(e);
        return 0;
    }
    e = vfs_open("/dev/rtt0", OPEN_WRITE, 0);
    if (e < 0)
        return -1;
    int32_t n = vfs_write(e, &seconds, 4);
    vfs_close(e);
    return n == 4 ? 0 : -1;
}

// 0 with *seconds set, or -1 when no clock device opens or rtt0 gives no 4 bytes.
static int clock_load(int32_t *seconds) {
    int16_t e = clock_rtc_open(OPEN_READ);
    if (e >= 0) {
        rtc_time r{};
        const rtc_extra *x = clock_rtc_extra(e);
        if (x && x->get)
            x->get(e, &r, RTC_GET_LENGTH);
        tm t{};
        t.tm_sec = r.sec;
        t.tm_min = r.min;
        t.tm_hour = r.hour;
        t.tm_mday = r.mday;
        t.tm_mon = r.mon;
        t.tm_year = r.year;
        *seconds = mktime(&t);
        vfs_close(e);
        return 0;
    }
    e = vfs_open("/dev/rtt0", OPEN_READ, 0);
    if (e < 0)
        return -1;
    int32_t n = vfs_read(e, seconds, 4);
    vfs_close(e);
    return n == 4 ? 0 : -1;
}

constexpr clock_device_ops dev_clock_ops = {clock_store, clock_load};

}  // namespace korvex
